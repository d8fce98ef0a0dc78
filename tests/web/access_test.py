#!/usr/bin/python3
"""The page for a keyboard, a screen reader and one finger, and the page as a user publishes it,
in Chromium, Firefox and WebKit.

    access_test.py --site build/site (and page_test.py's arguments) [TestClass[.test] ...]

Each step is checked against the native core's rope (page_test's replay), the branches by the
segments the page draws (counted at WebGL's drawArrays, two triangles each: 37 for the rope, 4 a
branch).
"""
import json
import os
import re
import shutil
import sys
import tempfile

import page_test
from page_test import Page
from testkit import suite
from testkit.timing import wait_until

SITE = None
ROPE = 37
BRANCH = 4

# After the page has loaded: the line segments of the last frame drawn, the clicks on buttons,
# and every key event that reached the window with whether its default was prevented.
HOOKS = """
(() => {
  const gl = WebGLRenderingContext.prototype;
  const clear = gl.clear, draw = gl.drawArrays;
  window.__segments = 0;
  gl.clear = function (mask) { window.__segments = 0; return clear.call(this, mask); };
  gl.drawArrays = function (mode, first, count) {
    if (mode === this.TRIANGLES) window.__segments += count / 6;
    return draw.call(this, mode, first, count);
  };
  window.__clicks = 0;
  document.addEventListener("click", (e) => {
    if (e.target.tagName === "BUTTON") window.__clicks += 1;
  }, true);
  window.__keys = [];
  for (const type of ["keydown", "keyup"])
    addEventListener(type, (e) => { window.__keys.push([type, e.key, e.defaultPrevented]); });
})();
"""

# First in a served copy's head, before the page's policy applies to anything: what the policy
# refuses, and the animation frames that come.
SERVED_HOOKS = """<script>
window.__refused = [];
document.addEventListener("securitypolicyviolation", (e) => {
  window.__refused.push(e.violatedDirective + " " + e.blockedURI);
});
window.__frames = 0;
const raf = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (cb) => raf((t) => { window.__frames += 1; cb(t); });
</script>"""


class AccessTest(page_test.Case):
    """Chromium; the subclasses run the same in Firefox and WebKit."""

    def key(self, page, key):
        """Presses and releases a key, and waits until the page has seen both."""
        page.engine.key("down", key)
        page.engine.key("up", key)
        wait_until(lambda: (page.js("return window.__keys.at(-1) || null") or [None])[:2]
                   == ["keyup", key], 10, interval=0.02, what="the key %r" % key)
        return page.js("return window.__keys.filter((k) => k[0] == 'keydown').at(-1)[2]")

    def press_button(self, page, name):
        """A click, with the pointer, on one of the page's buttons."""
        x, y = page.js("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2]", name)
        clicks = page.js("return window.__clicks")
        page.engine.mouse("move", round(x), round(y))
        page.engine.mouse("down", round(x), round(y))
        page.engine.mouse("up", round(x), round(y))
        # Real X input (WebKit) arrives when it arrives: wait for the page to have the click.
        wait_until(lambda: page.js("return window.__clicks") == clicks + 1, 10,
                   what="a click on the button %r" % name)

    def branches(self, page):
        segments = page.js("return window.__segments")
        self.assertEqual((segments - ROPE) % BRANCH, 0, "%d segments" % segments)
        return (segments - ROPE) // BRANCH

    def said(self, page):
        """The live region's words (every other message ends in a no-break space)."""
        return page.js("return document.getElementById('count').textContent").strip()

    def value(self, page):
        """The rope's value as a screen reader says it while the rope has the focus."""
        return page.js("return document.getElementById('canvas').getAttribute('aria-valuetext')")

    def test_tab_keys_buttons_and_what_a_screen_reader_hears(self):
        page = Page(self)
        page.wait_for_program()
        page.viewport(1000, 800)  # wider than the canvas, which fills its height
        page.js(HOOKS)
        run, check = self.replay(page)
        page.mouse("move", 300, 100)
        run(1, 300, 100)

        # From the start of the document, Tab: the canvas, with its focus ring. A browser
        # window that does not have the keyboard yet gets it by a click beside the canvas.
        if not page.js("return document.hasFocus()"):
            page.engine.mouse("move", 2, 2)
            page.engine.mouse("down", 2, 2)
            page.engine.mouse("up", 2, 2)
        self.key(page, "Tab")
        self.assertEqual(page.js("return document.activeElement.id"), "canvas")
        self.assertEqual(page.js("const s = getComputedStyle(document.activeElement);"
                                 "return [s.outlineStyle, s.outlineWidth]"), ["solid", "3px"])
        # The ring shows at the browser's next rendering, which a screenshot taken at once can
        # precede (WebKit's did): wait for it on the screen, whole on every side, in the page
        # (its outer pixels 6 px out).
        left, top, w, h = page.rect()
        self.assertGreaterEqual(min(left, top), 6, "no room for the focus ring")
        shots = []

        def ring():
            shots.append(page.engine.shot(left - 6, top - 6, w + 12, h + 12))
            sides = [(1, 6 + h // 2), (w + 10, 6 + h // 2), (6 + w // 2, 1), (6 + w // 2, h + 10)]
            return all(shots[-1].getpixel(p) == page_test.ORANGE for p in sides)
        try:
            wait_until(ring, 5, what="the focus ring around the canvas")
        finally:
            shots[-1].save(os.path.join(page_test.ARGS.shots,
                                        "%s-focus-ring.png" % self.browser.name))

        # Arrows: a step of 8 from where the pointer left the rope; no scrolling.
        self.assertTrue(self.key(page, "ArrowRight"))
        run(1, 308, 100)
        self.assertTrue(self.key(page, "ArrowDown"))
        run(1, 308, 108)
        check("arrows")
        self.assertEqual(page.js("return [scrollX, scrollY]"), [0, 0])
        self.assertEqual(self.branches(page), 0)

        # Space and Enter hang a branch, Backspace and Delete take the oldest away; each key
        # goes down and up before the frame that sees it.
        for key, button, count, words in ((" ", "left", 1, "1 branch"),
                                          ("Enter", "left", 2, "2 branches"),
                                          ("Backspace", "right", 1, "1 branch"),
                                          ("Delete", "right", 0, "No branches")):
            self.assertTrue(self.key(page, key), "the page kept %r's default" % key)
            run(1, 308, 108, button)
            run(1, 308, 108)
            self.assertEqual(self.branches(page), count, repr(key))
            self.assertEqual(self.value(page), words, repr(key))
        # A press that changes nothing is answered too, in the live region.
        self.assertTrue(self.key(page, "Delete"))
        run(1, 308, 108, "right")
        run(1, 308, 108)
        self.assertEqual(self.said(page), "No branches")
        check("keys")

        # The buttons: two clicks before a frame hang two branches, one a frame.
        self.press_button(page, "hang")
        self.press_button(page, "hang")
        run(1, 308, 108, "left")
        run(1, 308, 108)
        run(1, 308, 108, "left")
        run(1, 308, 108)
        self.assertEqual(self.branches(page), 2)
        self.assertEqual(self.said(page), "2 branches")
        self.press_button(page, "takeaway")
        run(1, 308, 108, "right")
        run(1, 308, 108)
        self.assertEqual(self.branches(page), 1)
        self.assertEqual(self.said(page), "1 branch")
        check("buttons")

        # The pointer takes over again.
        page.mouse("move", 200, 150)
        run(30, 200, 150)
        check("pointer-again")
        self.assertEqual(page.errors(), [])

    def test_a_button_before_any_pointer_brings_the_rope_into_view(self):
        # No pointer on the canvas yet: the rope hangs from its corner until the first press of
        # a key or a button of the page brings its top to the middle of the canvas's width, a
        # quarter of its height down, where it hangs whole with its branches. The button is
        # pressed as assistive technology presses it, with no pointer: WebKit's driver would
        # first move the real pointer to the window's centre, over the canvas, to find where
        # the page lies on the screen.
        page = Page(self)
        page.wait_for_program()
        page.js(HOOKS)
        run, check = self.replay(page)
        run(2, 0, 0)
        check("corner-before-any-press")
        page.js("document.getElementById('hang').click()")
        run(1, 256, 128, "left")
        run(120, 256, 128)
        check("button-first")
        self.assertEqual(self.branches(page), 1)
        self.assertEqual(page.errors(), [])

    def test_served_the_policy_refuses_nothing(self):
        folder = tempfile.mkdtemp(prefix="danglewick-site-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(SITE, folder, dirs_exist_ok=True)
        path = os.path.join(folder, "index.html")
        with open(path, encoding="utf-8") as f:
            html = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(html.replace("<head>", "<head>\n" + SERVED_HOOKS, 1))
        base, _, _ = page_test.serve(self, folder)
        page = Page(self, replace_raf=False, url=base + "index.html")
        wait_until(lambda: page.js("return window.__frames") >= 10, 30, what="ten frames")
        if self.engine != "webkit":  # WebKitGTK's MiniBrowser keeps no service worker
            wait_until(lambda: page.js("return navigator.serviceWorker.getRegistration()"
                                       ".then((r) => !!(r && r.active))"), 30,
                       what="the service worker")
        self.assertEqual(page.js("return window.__refused"), [])
        self.assertEqual(page.errors(), [])


class FirefoxAccessTest(AccessTest):
    engine = "firefox"


class WebKitAccessTest(AccessTest):
    engine = "webkit"


class PublishTest(page_test.Case):
    """Chromium: what `make web` leaves to publish, the policy, the screen reader's view, the
    buttons on every screen."""

    def test_the_site_folder_holds_the_page_and_nothing_else(self):
        found = set()
        for root, _, files in os.walk(SITE):
            found |= {os.path.relpath(os.path.join(root, f), SITE) for f in files}
        self.assertEqual(found, {"index.html", "manifest.webmanifest", "serviceworker.js",
                                 "icons/192x192/danglewick.png", "icons/512x512/danglewick.png",
                                 "icons/maskable/512x512/danglewick.png"})
        with open(os.path.join(SITE, "manifest.webmanifest"), encoding="utf-8") as f:
            manifest = json.load(f)
        self.assertIn("id", manifest)
        self.assertIn("maskable", [i.get("purpose") for i in manifest["icons"]])

        page = Page(self)
        page.wait_for_program()
        policy = page.js("return document.querySelector("
                         "'meta[http-equiv=Content-Security-Policy]').content")
        directives = dict((d.strip().split(" ", 1) + [""])[:2] for d in policy.split(";"))
        for word in ("'unsafe-inline'", "'unsafe-eval'", "data:application"):
            self.assertNotIn(word, directives["script-src"])
        self.assertIn("'wasm-unsafe-eval'", directives["script-src"])
        self.assertEqual(directives["object-src"], "'none'")
        self.assertEqual(directives["base-uri"], "'none'")
        self.assertTrue(directives["style-src"].startswith("'sha256-"))

    def test_what_assistive_technology_finds(self):
        page = Page(self)
        page.wait_for_program()
        page.cdp("Accessibility.enable")
        nodes = page.cdp("Accessibility.getFullAXTree")["nodes"]
        roles = [(n.get("role", {}).get("value"), n.get("name", {}).get("value")) for n in nodes]
        self.assertIn(("heading", "Danglewick"), roles)
        self.assertIn("main", [r for r, _ in roles])
        self.assertNotIn("image", [r for r, _ in roles])
        rope = [name for role, name in roles if role == "slider"]
        self.assertEqual(len(rope), 1)
        self.assertIn("rope", rope[0])
        for name in ("Hang a branch", "Take a branch away"):
            self.assertIn(("button", name), roles)
        # Not atomic: Orca 48 in Chromium says nothing for the region read as a whole (this
        # machine's Orca may be older, and say it either way).
        self.assertEqual(page.js("const c = document.getElementById('count');"
                                 "return [c.getAttribute('role'), c.getAttribute('aria-live'),"
                                 "        c.getAttribute('aria-atomic')]"),
                         ["status", "polite", "false"])

    def test_every_failure_says_what_to_do(self):
        with open(page_test.ARGS.page, encoding="utf-8") as f:
            html = f.read()
        policy = re.search(r"script-src [^;]*", html).group(0)
        cases = [  # name, the page changed, words of the plain message, words of the detail
            # No canvas of the program's name: the first set-up call fails.
            ("no-canvas", html.replace('<canvas id="canvas"', '<canvas id="elsewhere"', 1),
             ["stopped", "could not run", "another browser"],
             ["the canvas cannot be sized", "emscripten_set_canvas_element_size"]),
            # A policy that forbids compiling WebAssembly, as a stricter server header would:
            # the program stops before it starts.
            ("no-wasm", html.replace(policy, policy.replace(" 'wasm-unsafe-eval'", "")),
             ["stopped", "could not run", "another browser"], ["CompileError"]),
        ]
        for name, broken, plain, detail in cases:
            with self.subTest(name):
                self.assertNotEqual(broken, html)
                folder = tempfile.mkdtemp(prefix="danglewick-broken-")
                self.addCleanup(shutil.rmtree, folder, True)
                with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as f:
                    f.write(broken)
                page = Page(self, url="file://" + os.path.join(folder, "index.html"))
                page.emulate(800, 600, 1, False)
                page_test.assert_failure_page(self, page, name, plain, detail)


def configure(args):
    global SITE
    SITE = os.path.abspath(args.site)
    if not os.path.isdir(SITE):
        sys.exit("missing %s: build the web preset first (make web)" % SITE)
    page_test.configure(args)


if __name__ == "__main__":
    suite.main(__doc__, configure,
               [("--site", "the folder to publish, build/site")] + page_test.OPTIONS)
