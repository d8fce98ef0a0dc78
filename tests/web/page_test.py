#!/usr/bin/python3
"""The browser edition in headless Chromium, judged by its pixels.

Every check compares the canvas (a screenshot clipped to it) with the rope that the native core
draws for the same pointer history (ropetrace), with a tolerance of 1.5 px for the software
rasteriser's end pixels. The page's requestAnimationFrame is replaced before its scripts run: by
a manual one (the test says when each frame comes, so the step count is known exactly) or by a
timer at a given display rate that passes real timestamps.

    page_test.py --page build/web/index.html --ropetrace build/web/native/tests/ropetrace \
                 --shots DIR [TestClass[.test_method] ...]
"""
import argparse
import base64
import functools
import http.server
import io
import math
import os
import subprocess
import sys
import threading
import time
import unittest

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ARGS = None
ORANGE = (255, 192, 64)
BLACK = (0, 0, 0)
SIZE = 512
TOLERANCE = 1.5
PAUSE = 8 / 60  # seconds: a longer gap between animation frames is a pause, not a slow display

# Replaces requestAnimationFrame before the page's own scripts. RATE 0: frames come only when the
# test calls __raf.step(n), 1/60 s of virtual time apart; otherwise a timer at RATE Hz passes
# performance.now(). While __raf.held, callbacks wait (what a hidden tab looks like to a page).
RAF_SCRIPT = """
(() => {
  const raf = { held: %(held)s, t: 0, frames: [], pending: [] };
  window.__raf = raf;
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
  // Where the last pointer event was: moves reach the page with its next frame, not at once.
  for (const type of ["pointerdown", "pointermove", "pointerup"])
    window.addEventListener(type, (e) => { window.__lastpointer = [e.clientX, e.clientY]; }, true);
  // After the canvas's own listener: was the context menu's default prevented?
  window.addEventListener("contextmenu", (e) => {
    window.__contextmenu = { prevented: e.defaultPrevented };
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


def segdist(px, py, s):
    x1, y1, x2, y2 = s
    dx, dy = x2 - x1, y2 - y1
    d = dx * dx + dy * dy
    t = 0.0 if d == 0 else max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / d))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))


def lit(img):
    """Pixels that are not black, as a set of (x, y)."""
    w, h = img.size
    data = img.load()
    return {(x, y) for y in range(h) for x in range(w) if data[x, y] != BLACK}


def mismatch(pixels, segments):
    """(worst distance of a lit pixel from the expected rope, number of expected points on the
    canvas with no lit pixel within the tolerance)."""
    worst = 0.0
    for px, py in pixels:
        worst = max(worst, min(segdist(px, py, s) for s in segments))
        if worst > 10:
            break
    missing = 0
    for x1, y1, x2, y2 in segments:
        n = max(1, int(math.hypot(x2 - x1, y2 - y1) * 2))
        for i in range(n + 1):
            x, y = x1 + (x2 - x1) * i / n, y1 + (y2 - y1) * i / n
            cx, cy = round(x), round(y)
            if not (0 <= cx < SIZE and 0 <= cy < SIZE):
                continue
            if not any((cx + a, cy + b) in pixels and math.hypot(cx + a - x, cy + b - y) <= TOLERANCE
                       for a in (-1, 0, 1) for b in (-1, 0, 1)):
                missing += 1
    return worst, missing


class Page:
    """One Chromium with the page loaded and its requestAnimationFrame replaced."""

    def __init__(self, test, rate=0, held=False, extra_args=(), replace_raf=True, url=None):
        self.test = test
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for a in ("--headless=new", "--no-sandbox", "--use-angle=swiftshader",
                  "--enable-unsafe-swiftshader", "--window-size=900,1000",
                  "--disable-gpu-vsync", *extra_args):
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        test.addCleanup(self.driver.quit)
        if replace_raf:
            self.cdp("Page.addScriptToEvaluateOnNewDocument",
                     source=RAF_SCRIPT % {"rate": rate, "held": "true" if held else "false"})
        self.driver.get(url or "file://" + os.path.abspath(ARGS.page))

    def cdp(self, command, **params):
        return self.driver.execute_cdp_cmd(command, params)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for_program(self):
        """Until the program asked for its first animation frame."""
        deadline = time.time() + 30
        while not self.js("return !!(window.__raf && window.__raf.pending.length)"):
            self.test.assertLess(time.time(), deadline, "the program never asked for a frame")
            time.sleep(0.05)

    def step(self, n):
        self.js("window.__raf.step(arguments[0])", n)

    def rect(self):
        return self.js("const r = document.getElementById('canvas').getBoundingClientRect();"
                       "return [r.left, r.top, r.width, r.height];")

    def at(self, x, y):
        """CSS viewport position of canvas pixel (x, y)'s centre."""
        left, top, w, h = self.rect()
        return left + (x + 0.5) * w / SIZE, top + (y + 0.5) * h / SIZE

    def reached(self, cx, cy):
        """Waits until the page has seen a pointer event at viewport position (cx, cy)."""
        deadline = time.time() + 10
        while True:
            last = self.js("return window.__lastpointer || null")
            if last and abs(last[0] - cx) < 1 and abs(last[1] - cy) < 1:
                return
            self.test.assertLess(time.time(), deadline, "no pointer event at %s" % ((cx, cy),))
            time.sleep(0.02)

    def mouse(self, kind, x, y, button="none", buttons=0):
        cx, cy = self.at(x, y)
        self.cdp("Input.dispatchMouseEvent", type=kind, x=cx, y=cy, button=button,
                 buttons=buttons, clickCount=1 if kind != "mouseMoved" else 0)
        self.reached(cx, cy)

    def click(self, x, y, button):
        mask = {"left": 1, "right": 2}[button]
        self.mouse("mousePressed", x, y, button, mask)
        self.mouse("mouseReleased", x, y, button, 0)

    def touch(self, kind, points):
        tp = []
        for i, (x, y) in enumerate(points):
            cx, cy = self.at(x, y)
            tp.append({"x": cx, "y": cy, "id": i})
        self.cdp("Input.dispatchTouchEvent", type=kind, touchPoints=tp)
        if kind == "touchMove":
            self.reached(tp[0]["x"], tp[0]["y"])

    def shot(self, name):
        left, top, w, h = self.rect()
        png = self.cdp("Page.captureScreenshot", format="png",
                       clip={"x": left, "y": top, "width": w, "height": h, "scale": 1})
        data = base64.b64decode(png["data"])
        os.makedirs(ARGS.shots, exist_ok=True)
        with open(os.path.join(ARGS.shots, name + ".png"), "wb") as f:
            f.write(data)
        img = Image.open(io.BytesIO(data)).convert("RGB")
        return img

    def console_errors(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]


class Case(unittest.TestCase):
    def assertColours(self, img):
        colours = {c for _, c in img.getcolors(1 << 20)}
        self.assertTrue(colours <= {BLACK, ORANGE}, "colours other than black and orange: %s"
                        % sorted(colours - {BLACK, ORANGE})[:5])

    def assertRope(self, img, segments, what):
        self.assertEqual(img.size, (SIZE, SIZE))
        self.assertColours(img)
        worst, missing = mismatch(lit(img), segments)
        self.assertLessEqual(worst, TOLERANCE, "%s: a pixel %.1f px off the native rope" % (what, worst))
        self.assertEqual(missing, 0, "%s: %d points of the native rope not drawn" % (what, missing))

    def replay(self, page):
        """Two functions that keep a page and the native core in step: run(frames, x, y,
        buttons) runs `frames` steps of the page and notes that the pointer was at (x, y) with
        `buttons` held for them; check(name) compares the canvas with the native rope after
        that whole history."""
        history = []

        def run(frames, x, y, buttons=0):
            page.step(frames)
            history.append((frames, x, y, buttons))

        def check(name):
            n = sum(h[0] for h in history)
            self.assertRope(page.shot(name), ropetrace(history, n)[0], name)

        return run, check

    def best_step(self, img, pointer, lo, hi):
        """The frame number in lo…hi, the pointer still at `pointer` (x, y, buttons) from the
        first frame on, whose native rope the canvas matches best, and its score."""
        pixels = lit(img)
        frames = ropetrace([(hi,) + tuple(pointer)], lo)
        scores = []
        for k, segments in enumerate(frames, start=lo):
            worst, missing = mismatch(pixels, segments)
            scores.append((missing + (worst > TOLERANCE) * 1000 + worst, k))
        return min(scores)


class PageTest(Case):
    def test_first_frame_in_exact_colours_with_the_anchor_at_the_origin(self):
        page = Page(self)
        page.wait_for_program()
        self.assertEqual(page.driver.title, "Danglewick")
        page.step(1)
        img = page.shot("first-frame")
        self.assertRope(img, ropetrace([(1, 0, 0, 0)], 1)[0], "first frame")
        self.assertIn((0, 0), lit(img))  # the rope starts at the canvas's corner
        self.assertEqual(page.console_errors(), [])
        self.assertTrue(page.js("return !document.getElementById('help').hidden"))

    def test_from_a_static_server(self):
        folder, name = os.path.split(os.path.abspath(ARGS.page))
        requests = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_request(self, code="-", size="-"):
                requests.append(self.path)

        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        page = Page(self, url="http://127.0.0.1:%d/%s" % (server.server_port, name))
        page.wait_for_program()
        page.step(1)
        self.assertRope(page.shot("served"), ropetrace([(1, 0, 0, 0)], 1)[0], "served")
        self.assertEqual(page.console_errors(), [])  # a missing favicon would show here
        self.assertEqual(requests, ["/" + name])

    def test_pixelated_at_device_scale_factor_two(self):
        page = Page(self)
        page.cdp("Emulation.setDeviceMetricsOverride", width=900, height=800, deviceScaleFactor=2,
                 mobile=False)
        page.wait_for_program()
        page.mouse("mouseMoved", 300, 100)
        page.step(200)
        big = page.shot("dpr2")
        self.assertEqual(big.size, (2 * SIZE, 2 * SIZE))
        self.assertColours(big)
        data = big.load()
        blurred = [(x, y) for y in range(0, 2 * SIZE, 2) for x in range(0, 2 * SIZE, 2)
                   if len({data[x, y], data[x + 1, y], data[x, y + 1], data[x + 1, y + 1]}) > 1]
        self.assertEqual(blurred, [], "canvas pixels not shown as crisp 2 x 2 blocks")
        small = big.resize((SIZE, SIZE), Image.NEAREST)
        self.assertRope(small, ropetrace([(200, 300, 100, 0)], 200)[0], "device scale 2")

    def test_narrow_screen_scales_down_and_maps_the_pointer(self):
        page = Page(self)
        page.cdp("Emulation.setDeviceMetricsOverride", width=360, height=700, deviceScaleFactor=1,
                 mobile=True)
        page.wait_for_program()
        left, top, w, h = page.rect()
        self.assertLessEqual(w, 360)
        self.assertAlmostEqual(w, h, delta=0.5)
        page.mouse("mouseMoved", 400, 150)  # canvas pixels, whatever the CSS size
        page.step(120)
        img = page.shot("narrow").resize((SIZE, SIZE), Image.NEAREST)
        # Scaled down, a pixel of the screenshot covers 512/360 canvas pixels: compare coarsely.
        pixels = lit(img)
        segments = ropetrace([(120, 400, 150, 0)], 120)[0]
        worst = max(min(segdist(px, py, s) for s in segments) for px, py in pixels)
        self.assertLess(worst, 3, "the rope does not hang from the mapped pointer")

    def test_lost_context_says_so_and_comes_back(self):
        page = Page(self)
        page.wait_for_program()
        page.mouse("mouseMoved", 200, 50)
        page.step(100)
        page.js("window.__lose = document.getElementById('canvas').getContext('webgl')"
                ".getExtension('WEBGL_lose_context'); window.__lose.loseContext();")
        message = lambda: page.js("const m = document.getElementById('message');"
                                  "return m.hidden ? '' : m.textContent")
        deadline = time.time() + 10
        while not message() and time.time() < deadline:
            time.sleep(0.05)
        self.assertIn("graphics context was lost", message())
        page.step(50)  # the rope goes on while nothing can be drawn
        page.js("window.__lose.restoreContext()")
        deadline = time.time() + 10
        while message() and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(message(), "")
        page.step(1)
        self.assertRope(page.shot("restored"), ropetrace([(151, 200, 50, 0)], 151)[0], "restored")
        self.assertEqual(page.console_errors(), [])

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
        deadline = time.time() + 30
        while page.js("return window.__firstframe === undefined") and time.time() < deadline:
            time.sleep(0.05)
        first = page.js("return window.__firstframe")
        self.assertIsNotNone(first, "no animation frame ran")
        img = page.shot("real-frames")
        self.assertColours(img)
        self.assertIn((0, 0), lit(img))  # no pointer yet: the rope hangs from the corner
        size = os.path.getsize(ARGS.page)
        print("\npage weight %d bytes; first frame drawn %.0f ms after navigation start"
              % (size, first), file=sys.stderr)
        self.assertLessEqual(size, 1 << 20)
        self.assertEqual(page.console_errors(), [])


class InputTest(Case):
    def test_rest_clicks_and_a_drag_outside(self):
        page = Page(self)
        page.wait_for_program()
        run, check = self.replay(page)

        page.mouse("mouseMoved", 300, 100)
        run(600, 300, 100)
        check("rest")  # hangs from the pointer
        img = page.shot("rest")
        top = min(lit(img), key=lambda p: p[1])
        self.assertLessEqual(math.hypot(top[0] - 300, top[1] - 100), 1.5)

        before = len(lit(img))
        page.click(300, 100, "left")
        run(1, 300, 100, 1)
        check("left-click")
        run(60, 300, 100)
        check("branch")
        self.assertGreater(len(lit(page.shot("branch"))), before + 10, "no branch to see")

        page.click(300, 100, "right")
        run(1, 300, 100, 2)
        self.assertEqual(page.js("return window.__contextmenu"), {"prevented": True})
        run(120, 300, 100)
        check("right-click")

        # Pressed over the canvas, dragged outside it and held: the rope keeps following. Above
        # the canvas, so that the rope hanging from the pointer shows on it.
        left, top, _, _ = page.rect()
        self.assertGreater(top, 120, "no room above the canvas")
        page.mouse("mousePressed", 300, 100, "left", 1)
        page.mouse("mouseMoved", 200, -100, "left", 1)
        run(200, 200, -100, 1)
        check("drag-outside")
        page.mouse("mouseMoved", 40, -60, "left", 1)
        run(100, 40, -60, 1)
        check("drag-outside-again")
        page.mouse("mouseReleased", 40, -60, "left", 0)
        self.assertGreater(len(lit(page.shot("drag-outside-again"))), 50)
        self.assertEqual(page.console_errors(), [])


class TouchTest(Case):
    def test_drag_and_taps(self):
        page = Page(self)
        page.cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        page.wait_for_program()
        run, check = self.replay(page)

        page.touch("touchStart", [(200, 200)])
        for i in range(1, 11):
            page.touch("touchMove", [(200 + 15 * i, 200 - 5 * i)])
        run(180, 350, 150)
        check("touch-drag")  # moved, no branch
        page.touch("touchEnd", [])
        run(10, 350, 150)

        page.touch("touchStart", [(350, 150)])
        page.touch("touchEnd", [])
        run(1, 350, 150, 1)
        run(60, 350, 150)
        check("tap")

        page.touch("touchStart", [(350, 150)])
        page.touch("touchStart", [(350, 150), (400, 150)])
        page.touch("touchEnd", [(350, 150)])
        page.touch("touchEnd", [])
        run(1, 350, 150, 2)
        run(60, 350, 150)
        check("two-finger-tap")
        self.assertEqual(page.console_errors(), [])


class RateTest(Case):
    """60 steps per second of wall time, judged by which native frame the canvas shows."""

    def run_at(self, rate, seconds, pause=0.0):
        page = Page(self, rate=rate, held=True)
        page.wait_for_program()
        page.mouse("mouseMoved", 256, 100)  # before the first step: a big swing to follow
        page.js("window.__raf.held = false")
        time.sleep(seconds / 2 if pause else seconds)
        if pause:
            page.js("window.__raf.held = true")
            time.sleep(pause)
            page.js("window.__raf.held = false")
            time.sleep(seconds / 2)
        page.js("window.__raf.held = true")
        time.sleep(0.2)
        frames = page.js("return window.__raf.frames")
        elapsed = (frames[-1] - frames[0]) / 1000.0
        img = page.shot("rate-%d%s" % (rate, "-paused" if pause else ""))
        # Wall time counts, except gaps long enough to be pauses (more than 8 steps owed): each
        # of those is one step, not a burst. A loaded machine makes a few such gaps by itself.
        gaps = [(b - a) / 1000.0 for a, b in zip(frames, frames[1:])]
        pauses = [g for g in gaps if g > PAUSE]
        played = sum(g for g in gaps if g <= PAUSE)
        expected = 1 + 60 * played + len(pauses)
        score, k = self.best_step(img, (256, 100, 0), max(1, int(expected) - 40),
                                  int(expected) + 40)
        self.assertLess(score, 1000, "the canvas matches no native frame near %d" % expected)
        print("\n%d Hz: %d frames over %.3f s%s, canvas shows step %d: %.2f steps/s" % (
            rate, len(frames), elapsed, " (%.1f s in pauses)" % sum(pauses) if pauses else "",
            k, (k - 1 - len(pauses)) / played), file=sys.stderr)
        return k, expected

    def test_144_hz(self):
        k, expected = self.run_at(144, 3)
        self.assertLessEqual(abs(k - expected), 2)

    def test_30_hz(self):
        k, expected = self.run_at(30, 3)
        self.assertLessEqual(abs(k - expected), 2)

    def test_60_hz(self):
        k, expected = self.run_at(60, 3)
        self.assertLessEqual(abs(k - expected), 2)

    def test_no_burst_after_three_seconds_without_frames(self):
        k, expected = self.run_at(60, 2, pause=3)
        # The held time is not made up: 180 steps owed, one taken.
        self.assertLessEqual(abs(k - expected), 2)


class NoWebGLTest(Case):
    def test_says_so_in_words(self):
        page = Page(self, extra_args=("--disable-webgl", "--disable-3d-apis"))
        deadline = time.time() + 30
        text = ""
        while time.time() < deadline and not text:
            text = page.js("const m = document.getElementById('message');"
                           "return m.hidden ? '' : m.textContent")
            time.sleep(0.1)
        self.assertIn("WebGL is not available", text)
        # In words instead of a blank canvas: the canvas is gone from the page.
        self.assertEqual(page.js("return getComputedStyle(document.getElementById('canvas'))"
                                 ".display"), "none")
        self.assertEqual(page.console_errors(), [])
        whole = page.cdp("Page.captureScreenshot", format="png")
        with open(os.path.join(ARGS.shots, "no-webgl.png"), "wb") as f:
            f.write(base64.b64decode(whole["data"]))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--ropetrace", required=True)
    parser.add_argument("--shots", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.shots, exist_ok=True)
    for path in (ARGS.page, ARGS.ropetrace):
        if not os.path.exists(path):
            sys.exit("missing %s: build the web preset first (make web)" % path)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
