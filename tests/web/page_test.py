#!/usr/bin/python3
"""The browser edition in Chromium, Firefox and WebKit, judged by its pixels.

Every check compares the canvas (a screenshot clipped to it) with the rope that the native core
draws for the same pointer history (ropetrace), scaled to the canvas's size on the screen, with
a tolerance of 1.5 frame pixels for the rasteriser's end pixels and the lines' width. The page's requestAnimationFrame is replaced before its scripts run: by
a manual one (the test says when each frame comes, so the step count is known exactly) or by a
timer at a given display rate that passes real timestamps.

Each test class starts one browser (testkit.browsers) and each test opens a new page in it.
Chromium runs headless; Firefox and WebKit run in a private Xvfb.

    page_test.py --page build/web/index.html --ropetrace build/web/native/tests/ropetrace \
                 --shots DIR [--node-modules DIR] [TestClass[.test_method] ...]
"""
import base64
import functools
import http.server
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from PIL import Image

from testkit import browsers, suite
from testkit.pixels import BLACK, ORANGE, colours, lit
from testkit.timing import wait_until
from testkit.xsession import XSession

ARGS = None
SIZE = 512  # the frame, in the pointer's units
TOLERANCE = 1.5  # frame pixels
# The browser's viewport for every class: a canvas narrower than the page is tall, with room
# above it for a drag outside.
VIEWPORT = (600, 1000)
PAUSE = 8 / 60  # seconds: a longer gap between animation frames is a pause, not a slow display

# Replaces requestAnimationFrame before the page's own scripts. RATE 0: frames come only when the
# test calls __raf.step(n), 1/60 s of virtual time apart; otherwise a timer at RATE Hz passes
# performance.now(). While __raf.held, callbacks wait (what a hidden tab looks like to a page).
# Also notes the last pointer event, whether the context menu was prevented, and every uncaught
# error and refusal of the page's policy, in any engine.
RAF_SCRIPT = """
(() => {
  const raf = { held: %(held)s, t: 0, frames: [], pending: [] };
  window.__raf = raf;
  // The browser's own, to wait until what was drawn has been shown.
  const real = window.requestAnimationFrame.bind(window);
  raf.shown = () => new Promise((done) => real(() => real(done)));
  window.requestAnimationFrame = (cb) => { raf.pending.push(cb); return raf.pending.length; };
  window.cancelAnimationFrame = () => {};
  raf.fire = (t) => {
    const callbacks = raf.pending;
    raf.pending = [];
    raf.frames.push(t);
    for (const cb of callbacks) cb(t);
  };
  raf.step = (n) => { for (let i = 0; i < n; ++i) { raf.t += 1000 / 60; raf.fire(raf.t); } };
  const rate = %(rate)s;
  if (rate > 0) {
    // On a fixed schedule, as a display's refresh is: a late timer drops frames, never drifts.
    const start = performance.now();
    let n = 0;
    const tick = () => {
      if (!raf.held && raf.pending.length) raf.fire(performance.now());
      n = Math.max(n + 1, Math.ceil((performance.now() - start) * rate / 1000));
      setTimeout(tick, Math.max(0, start + n * 1000 / rate - performance.now()));
    };
    setTimeout(tick, 1000 / rate);
  }
  // Where the last pointer event was, with its buttons: input reaches the page with its next
  // frame, not at once.
  for (const type of ["pointerdown", "pointermove", "pointerup"])
    window.addEventListener(type, (e) => {
      window.__lastpointer = [e.clientX, e.clientY, e.buttons];
    }, true);
  // After the canvas's own listener: was the context menu's default prevented?
  window.addEventListener("contextmenu", (e) => {
    window.__contextmenu = { prevented: e.defaultPrevented };
  });
  window.__errors = [];
  window.addEventListener("error", (e) => { window.__errors.push(String(e.message)); });
  window.addEventListener("unhandledrejection", (e) => {
    window.__errors.push("unhandled rejection: " + e.reason);
  });
  // The page's own Content-Security-Policy: anything it refuses is an error too.
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__errors.push("policy refused " + e.blockedURI + " (" + e.violatedDirective + ")");
  });
})();
"""


def ropetrace(history, first):
    """Segments of frames `first`… (1-based) for a history of (frames, x, y, buttons)."""
    args = [ARGS.ropetrace, "--from", str(first)] + ["%d:%d,%d,%d" % h for h in history]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    frames = []
    for line in out.splitlines():
        v = [float(t) for t in line.split()]
        frames.append([tuple(v[i:i + 4]) for i in range(0, len(v), 4)])
    return frames


def mask(*held):
    """The DOM's `buttons` bits (and ropetrace's) for the buttons named."""
    return sum(browsers.BUTTONS[name] for name in set(held))


def segdist(px, py, s):
    x1, y1, x2, y2 = s
    dx, dy = x2 - x1, y2 - y1
    d = dx * dx + dy * dy
    t = 0.0 if d == 0 else max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / d))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))


def to_image(x, y, scale):
    """The image pixel whose centre is at frame position (x, y) on a canvas shown `scale` image
    pixels per frame pixel (frame pixel centres are whole numbers in both)."""
    return (x + 0.5) * scale - 0.5, (y + 0.5) * scale - 0.5


def mismatch(pixels, segments, size=SIZE, scale=1.0):
    """(worst distance of a lit pixel from the expected rope, number of expected points on the
    canvas with no lit pixel within the tolerance), on a canvas of size × size image pixels that
    shows `scale` of them per frame pixel; the distance in frame pixels."""
    segments = [to_image(x1, y1, scale) + to_image(x2, y2, scale) for x1, y1, x2, y2 in segments]
    tolerance = TOLERANCE * max(1.0, scale)
    worst = 0.0
    for px, py in pixels:
        worst = max(worst, min(segdist(px, py, s) for s in segments))
        if worst > 10 * tolerance:
            break
    missing = 0
    near = range(-math.ceil(tolerance), math.ceil(tolerance) + 1)
    for x1, y1, x2, y2 in segments:
        n = max(1, int(math.hypot(x2 - x1, y2 - y1) * 2))
        for i in range(n + 1):
            x, y = x1 + (x2 - x1) * i / n, y1 + (y2 - y1) * i / n
            cx, cy = round(x), round(y)
            if not (0 <= cx < size and 0 <= cy < size):
                continue
            if not any((cx + a, cy + b) in pixels and math.hypot(cx + a - x, cy + b - y) <= tolerance
                       for a in near for b in near):
                missing += 1
    return worst / max(1.0, scale), missing


class Page:
    """One page of the test's browser, with the program's page loaded and its
    requestAnimationFrame replaced; `engine` is the kit's page (ChromiumPage has cdp())."""

    def __init__(self, test, rate=0, held=False, replace_raf=True, url=None):
        self.test = test
        self.engine = test.browser.new_page()
        preload = RAF_SCRIPT % {"rate": rate, "held": "true" if held else "false"}
        url = url or "file://" + os.path.abspath(ARGS.page)
        self.held = set()  # the buttons held, by name
        self.engine.open(url, preload if replace_raf else None)

    def cdp(self, command, **params):
        return self.engine.cdp(command, **params)

    def js(self, script, *args):
        return self.engine.js(script, *args)

    def viewport(self, width, height):
        """Resizes the page's viewport (any engine) and waits until the page has taken it."""
        self.engine.viewport(width, height)
        wait_until(lambda: self.js("return [innerWidth, innerHeight]") == [width, height], 10,
                   what="a viewport of %d x %d" % (width, height))

    def emulate(self, width, height, scale, mobile):
        """Shows the page in a device's viewport (Chromium) and waits until it has taken it."""
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height,
                 deviceScaleFactor=scale, mobile=mobile)
        wait_until(lambda: self.js("return innerWidth") == width, 10, what="the new viewport")

    def wait_for_program(self):
        """Until the program asked for its first animation frame."""
        wait_until(lambda: self.js("return !!(window.__raf && window.__raf.pending.length)"), 30,
                   what="the program to ask for a frame")

    def step(self, n):
        self.js("window.__raf.step(arguments[0])", n)

    def rect(self):
        return self.js("const r = document.getElementById('canvas').getBoundingClientRect();"
                       "return [r.left, r.top, r.width, r.height];")

    def at(self, x, y):
        """A CSS viewport position inside canvas pixel (x, y): a whole number where the pixel
        spans one (WebDriver's input takes only those), else the pixel's centre."""
        left, top, w, h = self.rect()

        def inside(origin, size, p):
            lo, hi = origin + p * size / SIZE, origin + (p + 1) * size / SIZE
            return math.ceil(lo) if math.ceil(lo) < hi else (lo + hi) / 2

        return inside(left, w, x), inside(top, h, y)

    def reached(self, cx, cy, held):
        """Waits until the page has seen a pointer event at viewport position (cx, cy) with the
        buttons named in `held` down."""
        buttons = mask(*held)

        def seen():
            last = self.js("return window.__lastpointer || null")
            return (last and abs(last[0] - cx) < 1 and abs(last[1] - cy) < 1
                    and last[2] == buttons)
        wait_until(seen, 10, interval=0.02, what="a pointer event at %s" % ((cx, cy),))

    def mouse(self, kind, x, y, button="left"):
        """kind "move", "down" or "up" (of `button`) at canvas pixel (x, y)."""
        if kind == "down":
            self.held.add(button)
        elif kind == "up":
            self.held.discard(button)
        cx, cy = self.at(x, y)
        self.engine.mouse(kind, cx, cy, button)
        self.reached(cx, cy, self.held)

    def click(self, x, y, button):
        self.mouse("down", x, y, button)
        self.mouse("up", x, y, button)

    def touch(self, kind, points):
        tp = []
        for i, (x, y) in enumerate(points):
            cx, cy = self.at(x, y)
            tp.append({"x": cx, "y": cy, "id": i})
        self.cdp("Input.dispatchTouchEvent", type=kind, touchPoints=tp)
        if kind == "touchMove":
            self.reached(tp[0]["x"], tp[0]["y"], {"left"})  # a touch is a held left button

    def shot(self, name):
        self.js("return window.__raf && window.__raf.shown()")
        img = self.engine.shot(*self.rect())
        img.save(os.path.join(ARGS.shots, "%s-%s.png" % (self.test.browser.name, name)))
        return img

    def errors(self):
        """Errors the browser logged and uncaught ones the page saw."""
        return self.engine.console_errors() + (self.js("return window.__errors || []") or [])


def serve(test, folder):
    """A static server of `folder` on 127.0.0.1 for the test's life; returns (base URL, the list
    of paths it was asked for, the server)."""
    requests = []

    class Handler(http.server.SimpleHTTPRequestHandler):
        # Every answer is the file as it is now: file times are whole seconds here, so a file
        # rewritten within the second of its copy would otherwise be "not modified" (304).
        def send_head(self):
            del self.headers["If-Modified-Since"]
            return super().send_head()

        def log_request(self, code="-", size="-"):
            requests.append((self.path, int(code) if str(code).isdigit() else code))

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return "http://127.0.0.1:%d/" % server.server_port, requests, server


def web_copy(test):
    """A copy of the page and the files served beside it, in a folder of the test's own."""
    folder = tempfile.mkdtemp(prefix="danglewick-web-")
    test.addCleanup(shutil.rmtree, folder, True)
    build = os.path.dirname(os.path.abspath(ARGS.page))
    for name in ("index.html", "manifest.webmanifest", "serviceworker.js", "icons"):
        source = os.path.join(build, name)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(folder, name))
        else:
            shutil.copy(source, folder)
    return folder


class Case(unittest.TestCase):
    """One browser for the class (`engine`: "chromium", "firefox" or "webkit"; `chromium_args`
    for Chromium's command line)."""

    engine = "chromium"
    chromium_args = ()

    @classmethod
    def setUpClass(cls):
        if cls.engine == "chromium":
            cls.browser = browsers.Chromium(cls.chromium_args, window=VIEWPORT)
        else:
            # Room for a 1920 x 1080 viewport and the browser's own bars.
            cls.xsession = XSession(os.path.join(ARGS.shots, cls.engine), screen=(1940, 1240))
            cls.addClassCleanup(cls.xsession.close)
            cls.browser = (browsers.Firefox(cls.xsession, ARGS.node_modules, viewport=VIEWPORT)
                           if cls.engine == "firefox"
                           else browsers.WebKit(cls.xsession, window=VIEWPORT))
        cls.addClassCleanup(cls.browser.close)
        print("\n%s %s" % (cls.browser.name, cls.browser.version), file=sys.stderr)

    def assertColours(self, img):
        seen = colours(img)
        self.assertTrue(seen <= {BLACK, ORANGE}, "colours other than black and orange: %s"
                        % sorted(seen - {BLACK, ORANGE})[:5])

    def assertRope(self, img, segments, what):
        """The canvas's screenshot `img` shows the native rope `segments` at its scale, in exact
        colours."""
        self.assertEqual(img.width, img.height, "%s: the canvas is not square" % what)
        self.assertColours(img)
        worst, missing = mismatch(lit(img), segments, img.width, img.width / SIZE)
        self.assertLessEqual(worst, TOLERANCE,
                             "%s: a pixel %.1f frame px off the native rope" % (what, worst))
        self.assertEqual(missing, 0, "%s: %d points of the native rope not drawn" % (what, missing))

    def assertTopAt(self, img, x, y):
        """The rope's top row in `img` is at frame pixel (x, y): where the pointer holds it."""
        scale = img.width / SIZE
        top = min(lit(img), key=lambda p: (p[1], p[0]))
        row = sorted(p[0] for p in lit(img) if p[1] == top[1])
        middle = (row[0] + row[-1]) / 2, top[1] + (max(1, round(scale)) - 1) / 2
        ex, ey = to_image(x, y, scale)
        self.assertLessEqual(math.hypot(middle[0] - ex, middle[1] - ey), TOLERANCE * max(1, scale),
                             "the rope's top at %s, the pointer at %s" % (middle, (ex, ey)))

    def replay(self, page):
        """Two functions that keep a page and the native core in step: step(frames, x, y,
        *held) runs `frames` steps of the page and notes that the pointer was at (x, y) with the
        buttons named in `held` down for them; check(name) compares the canvas with the native
        rope after that whole history."""
        history = []

        def step(frames, x, y, *held):
            page.step(frames)
            history.append((frames, x, y, mask(*held)))

        def check(name):
            n = sum(h[0] for h in history)
            self.assertRope(page.shot(name), ropetrace(history, n)[0], name)

        return step, check

    def best_step(self, img, pointer, lo, hi):
        """The frame number in lo…hi, the pointer still at `pointer` (x, y, buttons) from the
        first frame on, whose native rope the canvas matches best, and its score."""
        pixels = lit(img)
        frames = ropetrace([(hi,) + tuple(pointer)], lo)
        scores = []
        for k, segments in enumerate(frames, start=lo):
            worst, missing = mismatch(pixels, segments, img.width, img.width / SIZE)
            scores.append((missing + (worst > TOLERANCE) * 1000 + worst, k))
        return min(scores)


class EngineTest(Case):
    """What every engine must do alike, through what its driver offers: here in Chromium, in
    the subclasses in Firefox and WebKit."""

    def test_first_frame_in_exact_colours_with_the_anchor_at_the_origin(self):
        page = Page(self)
        page.wait_for_program()
        self.assertEqual(page.js("return document.title"), "Danglewick")
        page.step(1)
        img = page.shot("first-frame")
        self.assertRope(img, ropetrace([(1, 0, 0, 0)], 1)[0], "first frame")
        self.assertIn((0, 0), lit(img))  # the rope starts at the canvas's corner
        self.assertTrue(page.js("return !document.getElementById('help').hidden"))
        self.assertEqual(page.errors(), [])
        if self.engine != "chromium":  # the whole screen, browser and all, as a user sees it
            self.xsession.screenshot(self.xsession.root,
                                     os.path.join(ARGS.shots, "%s-screen.png" % self.engine))

    def test_rest_clicks_and_a_drag_outside(self):
        page = Page(self)
        page.wait_for_program()
        step, check = self.replay(page)

        page.mouse("move", 300, 100)
        step(600, 300, 100)
        check("rest")  # hangs from the pointer
        img = page.shot("rest")
        self.assertTopAt(img, 300, 100)

        before = len(lit(img))
        page.click(300, 100, "left")
        step(1, 300, 100, "left")
        check("left-click")
        step(60, 300, 100)
        check("branch")
        self.assertGreater(len(lit(page.shot("branch"))), before + 10, "no branch to see")

        page.click(300, 100, "right")
        step(1, 300, 100, "right")
        self.assertEqual(page.js("return window.__contextmenu"), {"prevented": True})
        step(120, 300, 100)
        check("right-click")

        # Pressed over the canvas, dragged outside it and held: the rope keeps following. Above
        # the canvas, so that the rope hanging from the pointer shows on it.
        left, top, w, _ = page.rect()
        self.assertGreater(top, 50 * w / SIZE, "no room above the canvas")
        page.mouse("down", 300, 100, "left")
        page.mouse("move", 200, -50, "left")
        step(200, 200, -50, "left")
        check("drag-outside")
        page.mouse("move", 40, -30, "left")
        step(100, 40, -30, "left")
        check("drag-outside-again")
        page.mouse("up", 40, -30, "left")
        self.assertGreater(len(lit(page.shot("drag-outside-again"))), 50)
        self.assertEqual(page.errors(), [])

    def test_a_large_window_shows_a_large_rope_at_its_own_resolution(self):
        # A maximised 1920 x 1080 browser: the canvas takes most of its height, its drawing
        # buffer the canvas's own pixels; the rope in exact colours, scaled, under the pointer.
        page = Page(self)
        page.wait_for_program()
        page.viewport(1920, 1080)
        left, top, w, h = page.rect()
        self.assertGreaterEqual(h, 0.8 * 1080, "a small canvas in a large window")
        wait_until(lambda: page.js("const c = document.getElementById('canvas');"
                                   "return [c.width, c.height]") == [round(w), round(h)], 10,
                   what="the drawing buffer to take the canvas's size")
        step, check = self.replay(page)
        page.mouse("move", 300, 100)
        step(200, 300, 100)
        check("large-window")
        self.assertTopAt(page.shot("large-window"), 300, 100)
        whole = os.path.join(ARGS.shots, "%s-1920x1080.png" % self.engine)
        if self.engine == "chromium":
            with open(whole, "wb") as f:
                f.write(base64.b64decode(page.cdp("Page.captureScreenshot", format="png")["data"]))
        else:  # the whole screen, browser and all
            self.xsession.screenshot(self.xsession.root, whole)
        self.assertEqual(page.errors(), [])

    def test_a_press_counts_even_when_capture_fails(self):
        # Capture throws for a pointer that is not active, as for this made-up one: the press
        # still reaches the program, and nothing goes uncaught.
        page = Page(self)
        page.wait_for_program()
        step, check = self.replay(page)
        step(10, 0, 0)
        cx, cy = page.at(300, 100)
        page.js("document.getElementById('canvas').dispatchEvent(new PointerEvent('pointerdown',"
                "{pointerId: 4242, pointerType: 'mouse', isPrimary: true, button: 0, buttons: 1,"
                " clientX: arguments[0], clientY: arguments[1], bubbles: true}))", cx, cy)
        step(1, 300, 100, "left")
        check("press-without-capture")
        self.assertEqual(page.errors(), [])


class FirefoxTest(EngineTest):
    engine = "firefox"

    def test_a_short_window(self):
        page = Page(self)
        page.wait_for_program()
        page.engine.call("viewport", width=1024, height=305)
        wait_until(lambda: page.js("return innerHeight") == 305, 10, what="the new viewport")
        check_layout(self, page, 1024, 305, True)
        page.mouse("move", 256, 100)
        page.step(60)
        page.js("return window.__raf.shown()")
        self.xsession.screenshot(self.xsession.root,
                                 os.path.join(ARGS.shots, "firefox-viewport-1024x305.png"))


class WebKitTest(EngineTest):
    engine = "webkit"


class PageTest(Case):
    """Chromium: the page from disk and from a server, at a high device scale, and through lost
    contexts."""

    def test_from_disk_it_stands_alone(self):
        page = Page(self)
        page.wait_for_program()
        page.step(1)
        self.assertRope(page.shot("from-disk"), ropetrace([(1, 0, 0, 0)], 1)[0], "from disk")
        # No manifest, no service worker: nothing to fetch beside the file.
        self.assertIsNone(page.js("return document.querySelector('link[rel=manifest]')"))
        self.assertEqual(page.js("return navigator.serviceWorker ? "
                                 "navigator.serviceWorker.getRegistrations()"
                                 ".then((r) => r.length, () => 0) : 0"), 0)
        self.assertTrue(page.js("return document.querySelector('link[rel=icon]').href"
                                ".startsWith('data:image/svg+xml,')"))
        self.assertEqual(page.errors(), [])

    def test_accessible_name_and_description(self):
        page = Page(self)
        page.wait_for_program()
        page.cdp("Accessibility.enable")
        nodes = page.cdp("Accessibility.getFullAXTree")["nodes"]
        # The canvas is a control, named for the rope (access_test.py looks further).
        controls = [n for n in nodes if n.get("role", {}).get("value") == "slider"]
        self.assertEqual(len(controls), 1, "one control: the canvas")
        self.assertIn("rope", controls[0]["name"]["value"])
        self.assertTrue(page.js("return document.querySelector('meta[name=description]')"
                                ".content.length > 40"))
        help = page.js("return document.getElementById('help').textContent")
        for words in ("mouse", "drag", "click", "tap", "right"):
            self.assertIn(words, help)

    def test_lost_contexts_say_so_come_back_and_leave_nothing_behind(self):
        page = Page(self)
        page.wait_for_program()
        page.mouse("move", 200, 50)
        page.step(100)
        page.js("window.__lose = document.getElementById('canvas').getContext('webgl')"
                ".getExtension('WEBGL_lose_context');")
        message = lambda: page.js("const m = document.getElementById('message');"
                                  "return m.hidden ? '' : m.textContent")
        # The GL layer's tables of live objects by name: one buffer and one program in use.
        live = lambda: page.js("return [GL.buffers.filter(Boolean).length,"
                               "GL.programs.filter(Boolean).length]")
        self.assertEqual(live(), [1, 1])
        cycles = 20
        for i in range(cycles):
            page.js("window.__lose.loseContext()")
            wait_until(lambda: "graphics context was lost" in message(), 10,
                       what="the lost context's message")
            page.step(5 if i < cycles - 1 else 50)  # the rope goes on while nothing is drawn
            page.js("window.__lose.restoreContext()")
            wait_until(lambda: message() == "", 10, what="the message to go")
            self.assertEqual(live(), [1, 1], "after %d losses" % (i + 1))
        page.step(1)
        steps = 100 + 5 * (cycles - 1) + 50 + 1
        self.assertRope(page.shot("restored"), ropetrace([(steps, 200, 50, 0)], steps)[0],
                        "restored")
        self.assertEqual(page.errors(), [])

    def test_time_to_first_frame(self):
        page = Page(self, replace_raf=False)
        # The browser's own animation frames, only timed: when did the first one that drew end?
        page.cdp("Page.addScriptToEvaluateOnNewDocument", source="""
            const real = window.requestAnimationFrame.bind(window);
            window.requestAnimationFrame = (cb) => real((t) => {
              cb(t);
              if (window.__firstframe === undefined) window.__firstframe = performance.now();
            });""")
        page.cdp("Page.reload", ignoreCache=True)
        first = wait_until(lambda: page.js("return window.__firstframe"), 30,
                           what="an animation frame")
        img = page.shot("real-frames")
        self.assertColours(img)
        self.assertIn((0, 0), lit(img))  # no pointer yet: the rope hangs from the corner
        size = os.path.getsize(ARGS.page)
        print("\npage weight %d bytes; first frame drawn %.0f ms after navigation start"
              % (size, first), file=sys.stderr)
        self.assertLessEqual(size, 1 << 20)
        self.assertEqual(page.errors(), [])


class HighDensityTest(Case):
    """Chromium on a screen of two device pixels per CSS pixel: a real one, as emulation leaves
    the device-pixel sizes that the page follows at one."""

    chromium_args = ("--force-device-scale-factor=2",)

    def test_drawn_at_the_screens_resolution(self):
        page = Page(self)
        page.wait_for_program()
        left, top, w, h = page.rect()
        wait_until(lambda: page.js("const c = document.getElementById('canvas');"
                                   "return [c.width, c.height]") == [2 * w, 2 * h], 10,
                   what="a drawing buffer of the canvas's device pixels")
        page.mouse("move", 300, 100)
        page.step(200)
        img = page.shot("dpr2")
        self.assertEqual(img.size, (2 * w, 2 * h))
        self.assertRope(img, ropetrace([(200, 300, 100, 0)], 200)[0], "device scale 2")
        self.assertTopAt(img, 300, 100)


# WCAG's text-spacing styles, on every element, as a reader's own style sheet would set them:
# lines 1.5 × the font size apart, paragraphs 2 × after, letters 0.12 em and words 0.16 em.
TEXT_SPACING = """
const on = arguments[0];
const styles = {"line-height": "1.5", "letter-spacing": "0.12em", "word-spacing": "0.16em"};
for (const e of document.querySelectorAll("*")) {
  for (const [name, value] of Object.entries(styles)) {
    if (on) e.style.setProperty(name, value, "important"); else e.style.removeProperty(name);
  }
  if (e.tagName === "P") {
    if (on) e.style.setProperty("margin-bottom", "2em", "important");
    else e.style.removeProperty("margin-bottom");
  }
}
"""

# Each control's box, and how far the page scrolls.
LAYOUT_SCRIPT = """
const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                      return [r.left, r.top, r.right, r.bottom]; };
const d = document.documentElement;
return {controls: Object.fromEntries(["canvas", "hang", "takeaway", "help"].map(
          (id) => [id, box(id)])),
        scroll: [d.scrollWidth, d.scrollHeight]};
"""


def check_layout(test, page, width, height, fits):
    """Every control inside the page's scrollable area and never past its top or left edge,
    none over the canvas, the canvas whole in view; where the table says the page `fits`,
    everything in view without scrolling. Returns the layout."""
    layout = page.js(LAYOUT_SCRIPT)
    sw, sh = layout["scroll"]
    left, top, right, bottom = layout["controls"]["canvas"]
    test.assertTrue(left >= 0 and top >= 0 and right <= width + 0.5 and bottom <= height + 0.5,
                    "the canvas is not whole in view: %s" % layout["controls"]["canvas"])
    test.assertGreaterEqual(right - left, min(512, width, height) - 90, "the canvas gave way")
    for name, (l, t, r, b) in layout["controls"].items():
        if b <= t:  # the help line gives way in the shortest windows
            test.assertEqual(name, "help")
            test.assertLess(height, 260, "the help line gave way with room to spare")
            continue
        test.assertTrue(l >= 0 and t >= 0 and r <= sw + 0.5 and b <= sh + 0.5,
                        "%s out of reach: %s in a scrollable %s" % (name, (l, t, r, b), (sw, sh)))
        if fits:
            test.assertTrue(r <= width + 0.5 and b <= height + 0.5, "%s cut off" % name)
        if name != "canvas":
            test.assertTrue(l >= right - 0.5 or t >= bottom - 0.5 or r <= left + 0.5,
                            "%s covers the canvas" % name)
    if fits:
        test.assertEqual([sw, sh], [width, height], "the page scrolls")
    return layout


class ViewportTest(Case):
    """Chromium at the sizes of phones held either way, of short windows and of zoomed pages:
    the whole canvas in view, square, at most 512 CSS px as before large windows had more,
    pixelated; the buttons and the help
    beside or under it, in view where the table says that everything fits and otherwise
    reachable by scrolling, never above or left of the page."""

    SIZES = [  # name, CSS width, height, device scale, mobile, text-spacing styles, fits
        ("phone-portrait", 390, 844, 3, True, False, True),
        ("phone-landscape", 844, 390, 3, True, False, True),
        ("short-laptop", 1280, 560, 1, False, False, True),
        ("small-window", 600, 420, 1, False, False, True),
        ("narrow", 360, 700, 1, True, False, True),
        ("tiny", 300, 200, 1, False, False, True),
        # 1920 × 1080 and 1280 × 900 screens at 300 % zoom, less the browser's own bars.
        ("zoom-300-1080", 639, 312, 3, False, False, True),
        ("zoom-300-900", 427, 300, 3, False, False, False),
        ("small-phone-sideways", 568, 320, 2, True, False, True),
        ("phone-landscape-text-spacing", 844, 390, 3, True, True, True),
    ]

    def test_the_canvas_fits_every_viewport(self):
        page = Page(self)
        page.wait_for_program()
        page.mouse("move", 256, 100)
        for name, width, height, scale, mobile, spacing, fits in self.SIZES:
            with self.subTest(name):
                page.emulate(width, height, scale, mobile)
                page.js(TEXT_SPACING, spacing)
                try:
                    check_layout(self, page, width, height, fits)
                    left, top, w, h = page.rect()
                    self.assertAlmostEqual(w, h, delta=0.5)
                    self.assertLessEqual(w, 512)
                    style = page.js("const s = getComputedStyle(document.getElementById('canvas'));"
                                    "return [s.touchAction, s.imageRendering]")
                    self.assertEqual(style, ["none", "pixelated"])
                finally:
                    page.step(60)  # the rope, for whoever looks at the screenshot
                    whole = page.cdp("Page.captureScreenshot", format="png",
                                     captureBeyondViewport=True)["data"]
                    with open(os.path.join(ARGS.shots, "chromium-viewport-%s.png" % name),
                              "wb") as f:
                        f.write(base64.b64decode(whole))
                    page.js(TEXT_SPACING, False)

    def test_a_scaled_down_canvas_maps_the_pointer(self):
        page = Page(self)
        page.cdp("Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=3,
                 mobile=True)
        page.wait_for_program()
        left, top, w, h = page.rect()
        self.assertLess(w, 400)
        page.mouse("move", 400, 150)  # canvas pixels, whatever the CSS size
        page.step(120)
        img = page.shot("landscape").resize((SIZE, SIZE), Image.NEAREST)
        # Scaled down, a pixel of the screenshot covers more than one canvas pixel: coarsely.
        segments = ropetrace([(120, 400, 150, 0)], 120)[0]
        worst = max(min(segdist(px, py, s) for s in segments) for px, py in lit(img))
        self.assertLess(worst, 3, "the rope does not hang from the mapped pointer")


# Asks the registration to update and answers the new worker's last state: "activated", or what
# it got to ("no new worker" when the browser saw the same script) within 20 s.
UPDATE_SCRIPT = """
return navigator.serviceWorker.getRegistration().then((r) => r.update().then(() => {
  const worker = r.installing || r.waiting;
  if (!worker) return "no new worker";
  return new Promise((done) => {
    const settled = () => {
      if (worker.state === "activated" || worker.state === "redundant") done(worker.state);
    };
    worker.addEventListener("statechange", settled);
    settled();
    setTimeout(() => done(worker.state + " after 20 s"), 20000);
  });
}));
"""


class OfflineTest(Case):
    """Chromium with the page served over http: installable, working offline after one visit,
    a new build replacing the old one."""

    def visit(self, url):
        page = Page(self, url=url)
        page.wait_for_program()
        # Controlled by the worker (it claims the page once it has cached the build).
        wait_until(lambda: page.js("return !!navigator.serviceWorker.controller"), 30,
                   what="the service worker to take the page")
        return page

    def caches(self, page):
        return page.js("return caches.keys()")

    def test_installable_and_loads_with_the_server_gone_and_the_network_off(self):
        base, requests, server = serve(self, web_copy(self))
        page = self.visit(base + "index.html")
        errors = page.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
        print("\ninstallability errors: %s" % errors, file=sys.stderr)
        self.assertEqual(errors, [])
        manifest = page.cdp("Page.getAppManifest")
        self.assertEqual(manifest["errors"], [])
        self.assertEqual(len(self.caches(page)), 1)
        self.assertTrue(all(code == 200 for _, code in requests), requests)
        self.assertLessEqual({p for p, _ in requests},
                             {"/index.html", "/manifest.webmanifest", "/serviceworker.js",
                              "/icons/192x192/danglewick.png", "/icons/512x512/danglewick.png",
                              "/icons/maskable/512x512/danglewick.png"})

        server.shutdown()
        server.server_close()
        page.cdp("Network.enable")
        page.cdp("Network.emulateNetworkConditions", offline=True, latency=0,
                 downloadThroughput=-1, uploadThroughput=-1)
        for url in (base + "index.html", base):  # the page, and the app's start address
            with self.subTest(url):
                page.engine.open(url)  # the tab keeps its replaced requestAnimationFrame
                page.wait_for_program()
                page.step(1)
                self.assertRope(page.shot("offline"), ropetrace([(1, 0, 0, 0)], 1)[0], "offline")
                self.assertEqual(page.errors(), [])
        print("offline reload: drawn from the cache with the server gone and the network off",
              file=sys.stderr)

    def test_a_new_build_replaces_the_old_one(self):
        folder = web_copy(self)
        base, _, _ = serve(self, folder)
        page = self.visit(base + "index.html")
        old = self.caches(page)
        self.assertEqual(len(old), 1)

        # A new build: another page and so another worker, as `make web` would write them.
        def rewrite(name, change):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(change(text))

        rewrite("index.html", lambda t: t.replace("<title>Danglewick</title>",
                                                  "<title>Danglewick, rebuilt</title>"))
        rewrite("serviceworker.js", lambda t: re.sub(r'const build = "(\w+)"',
                                                     r'const build = "\1-new"', t))
        # What the browser does on its own when the installed app is opened again; then the new
        # worker's own states until it is active (its activation drops the old build's cache).
        state = page.js(UPDATE_SCRIPT)
        self.assertEqual(state, "activated")
        new = self.caches(page)
        self.assertEqual(len(new), 1, new)
        self.assertNotEqual(new, old)
        self.assertTrue(new[0].endswith("-new"), new)
        page.engine.open(base + "index.html")
        self.assertEqual(page.js("return document.title"), "Danglewick, rebuilt")


class TouchTest(Case):
    def test_drag_and_taps(self):
        page = Page(self)
        page.cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        page.wait_for_program()
        step, check = self.replay(page)

        page.touch("touchStart", [(200, 200)])
        for i in range(1, 11):
            page.touch("touchMove", [(200 + 15 * i, 200 - 5 * i)])
        step(180, 350, 150)
        check("touch-drag")  # moved, no branch
        page.touch("touchEnd", [])
        step(10, 350, 150)

        page.touch("touchStart", [(350, 150)])
        page.touch("touchEnd", [])
        step(1, 350, 150, "left")
        step(60, 350, 150)
        check("tap")

        page.touch("touchStart", [(350, 150)])
        page.touch("touchStart", [(350, 150), (400, 150)])
        page.touch("touchEnd", [(350, 150)])
        page.touch("touchEnd", [])
        step(1, 350, 150, "right")
        step(60, 350, 150)
        check("two-finger-tap")
        self.assertEqual(page.errors(), [])


class RateTest(Case):
    """60 steps per second of wall time, judged by which native frame the canvas shows."""

    def run_at(self, rate, seconds, pause=0.0):
        page = Page(self, rate=rate, held=True)
        page.wait_for_program()
        page.mouse("move", 256, 100)  # before the first step: a big swing to follow
        def play(seconds):
            # The display's frames for `seconds` of wall time: the test judges how the program
            # keeps time over them, however many the timer managed to fire.
            page.js("window.__raf.held = false")
            time.sleep(seconds)
            page.js("window.__raf.held = true")  # no frame fires once this has returned

        play(seconds / 2 if pause else seconds)
        if pause:
            time.sleep(pause)  # a hidden tab: no frames at all for this long
            play(seconds / 2)
        frames = page.js("return window.__raf.frames")
        elapsed = (frames[-1] - frames[0]) / 1000.0
        img = page.shot("rate-%d%s" % (rate, "-paused" if pause else ""))
        # Wall time counts, except gaps long enough to be pauses (more than 8 steps owed): each
        # of those is one step, not a burst. A loaded machine makes a few such gaps by itself.
        # Whether a gap of 8 to 9 steps owes more than 8 depends on the part of a step left over
        # from the frames before it, so such a gap may count either way.
        gaps = [(b - a) / 1000.0 for a, b in zip(frames, frames[1:])]
        pauses = [g for g in gaps if g > PAUSE + 1 / 60]
        either = [g for g in gaps if PAUSE < g <= PAUSE + 1 / 60]
        played = sum(g for g in gaps if g <= PAUSE)
        low = 1 + 60 * played + len(pauses) + len(either)
        high = low + sum(60 * g - 1 for g in either)
        score, k = self.best_step(img, (256, 100, 0), max(1, int(low) - 40), int(high) + 40)
        self.assertLess(score, 1000, "the canvas matches no native frame near %d" % low)
        print("\n%d Hz: %d frames over %.3f s%s, canvas shows step %d: %.2f steps/s" % (
            rate, len(frames), elapsed, " (%.1f s in pauses)" % sum(pauses) if pauses else "",
            k, (k - 1 - len(pauses)) / played), file=sys.stderr)
        return k, (low, high)

    def assertSteps(self, k, expected):
        """k within 2 steps of what the wall time owes (a range where a gap may count either way)."""
        low, high = expected
        self.assertTrue(low - 2 <= k <= high + 2,
                        "step %d where %.1f to %.1f are owed" % (k, low, high))

    def test_144_hz(self):
        k, expected = self.run_at(144, 3)
        self.assertSteps(k, expected)

    def test_30_hz(self):
        k, expected = self.run_at(30, 3)
        self.assertSteps(k, expected)

    def test_60_hz(self):
        k, expected = self.run_at(60, 3)
        self.assertSteps(k, expected)

    def test_no_burst_after_three_seconds_without_frames(self):
        k, expected = self.run_at(60, 2, pause=3)
        # The held time is not made up: 180 steps owed, one taken.
        self.assertSteps(k, expected)


# The failure page: its plain words (an alert, first), the detail after them, and whether the
# rope's canvas, its key help and both buttons can still be seen or reached.
FAILURE_SCRIPT = """
const failed = document.getElementById('failed');
if (document.getElementById('failure').hidden) return null;
const shown = (id) => { const e = document.getElementById(id); return !!e && e.checkVisibility(); };
return {alert: failed.getAttribute('role'), plain: failed.textContent,
        detail: document.getElementById('detail').textContent,
        first: document.querySelector('main > :not(.unseen):not([hidden])').id,
        shown: ['canvas', 'help', 'hang', 'takeaway'].filter(shown),
        focusable: [...document.querySelectorAll('[tabindex], button')].filter(
          (e) => e.checkVisibility()).map((e) => e.id)};
"""


def assert_failure_page(test, page, name, plain, detail):
    """Waits for the failure page and checks it: `plain` and `detail` are words it must say
    (lists of them), the plain message first and as an alert; saves a screenshot of it."""
    found = wait_until(lambda: page.js(FAILURE_SCRIPT), 30, what="the failure page")
    test.assertEqual(found["alert"], "alert")
    test.assertEqual(found["first"], "failure")
    for words in plain:
        test.assertIn(words, found["plain"])
    test.assertTrue(found["detail"].startswith("Technical detail: "), found["detail"])
    for words in detail:
        test.assertIn(words, found["detail"])
    test.assertNotIn("emscripten", found["plain"], "technical words in the plain message")
    test.assertEqual(found["shown"], [], "still shown after the failure")
    test.assertEqual(found["focusable"], [], "still reachable with Tab after the failure")
    whole = page.cdp("Page.captureScreenshot", format="png")
    with open(os.path.join(ARGS.shots, "chromium-failure-%s.png" % name), "wb") as f:
        f.write(base64.b64decode(whole["data"]))


class NoWebGLTest(Case):
    chromium_args = ("--disable-webgl", "--disable-3d-apis")

    def test_says_so_in_words(self):
        page = Page(self)
        page.emulate(800, 600, 1, False)
        assert_failure_page(self, page, "no-webgl",
                            ["cannot run here", "WebGL", "graphics acceleration",
                             "another browser"],
                            ["WebGL is not available", "emscripten_webgl_create_context"])
        # In view at once, not below the fold.
        top, bottom = page.js("const r = document.getElementById('failed')"
                              ".getBoundingClientRect(); return [r.top, r.bottom]")
        self.assertTrue(0 <= top and bottom <= 600, (top, bottom))
        self.assertEqual(page.errors(), [])


def configure(args):
    global ARGS
    ARGS = args
    ARGS.node_modules = ARGS.node_modules or os.path.join(
        os.path.dirname(os.path.abspath(ARGS.page)), "tests", "web", "npm", "node_modules")
    for path in (ARGS.page, ARGS.ropetrace):
        if not os.path.exists(path):
            sys.exit("missing %s: build the web preset first (make web)" % path)


# The command line, shared with the other files of page tests (access_test.py, idle_test.py).
OPTIONS = [
    ("--page", "the page, build/web/index.html"),
    ("--ropetrace", "the native build's ropetrace"),
    ("--shots", "folder for screenshots", suite.FOLDER),
    ("--node-modules", "where npm ci put puppeteer-core (default: the web build's "
                       "tests/web/npm/node_modules, beside --page)", None),
]


def main():
    """Runs the tests of the __main__ module with this file's options: this file's, or those of
    another file of page tests that builds on it."""
    suite.main(__doc__, configure, OPTIONS)


if __name__ == "__main__":
    main()
