#!/usr/bin/python3
"""End to end: the program in windows of other sizes and on desktops of other scales.

    /usr/bin/python3 scale_test.py (the options of program_test.py) [TestClass[.test_method] ...]

Each picture is checked as a user sees it: only black and the rope's orange, the rope's top at
the pointer, and the rope as long as the frame's scale makes it.
"""

import collections
import os
import shutil
import subprocess
import sys
import time
import unittest

import program_test as e2e
from program_test import ProgramTest
from PIL import Image

from testkit import target
from testkit.pixels import BLACK, ORANGE, colours, mixed_blocks
from testkit.programs import run
from testkit.timing import wait_until
from testkit.weston import Weston


ROPE_DROP = e2e.ROPE_DROP
FRAME = 512


class ScaledRopeTest(ProgramTest):
    """Helpers: the rope at rest below a pointer in a window whose frame has some scale."""

    def hang_at(self, x, y, scale, label):
        """Points at window pixel (x, y), waits until the rope hangs straight from it, and checks that picture: only the two colours, the top at the pointer, the
        length scaled. Every frame seen on the way is checked for stray colours."""
        self.point_at(x, y)
        strays = set()
        # Lines as thick as the scale rounds to, centred on the scaled position.
        side = max(1, round(scale)) + 1

        def straight(rope):
            strays.update(colours(rope.image) - {BLACK, ORANGE})
            return (rope.count and abs(rope.top - y) <= 1 and rope.left >= x - side
                    and rope.right <= x + side)

        started = time.monotonic()
        self.wait_rope(straight, f"the rope to hang straight below ({x}, {y}) at scale {scale:g}",
                       timeout=60)
        print(f"scale {scale:g}: rope at rest {time.monotonic() - started:.1f} s after the "
              "pointer moved", file=sys.stderr)
        rope = self.shot(label)
        self.assertEqual(strays, set(), "colours other than black and the rope's orange")
        self.assertLessEqual(abs(rope.top - y), 1, f"the rope starts at the pointer: {rope}")
        self.assertAlmostEqual((rope.bottom - rope.top) / scale, ROPE_DROP, delta=4,
                               msg=f"the rope's length is the frame's, scaled: {rope}")
        return rope


class DesktopScaleTest(ScaledRopeTest):  # ctest: one entry per test
    """Xft.dpi at 125 %, 150 %, 200 % and 300 %: a window dpi / 96 times the frame, within the
    work area, with the rope drawn crisp at the window's own resolution."""

    SESSION = {"screen": (1600, 1600)}

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest(target.NO_XFT_DPI)
        if e2e.EMULATED:
            self.skipTest(target.TOO_SLOW_EMULATED)
        super().setUp()

    def check_scale(self, dpi, side, screen=None):
        if screen:
            self.new_session(self.dir, screen=screen)
        self.x.set_xft_dpi(dpi)
        # Up to 1536 x 1536 pixels under a software renderer: on this machine loaded by parallel
        # suites, the first frame took 7-15 s, before and after the scaling changes alike.
        self.launch(first_frame=60)
        self.assertEqual(self.x.size(self.win), (side, side))
        width, height = screen or self.SESSION["screen"]
        self.assertEqual(self.origin, ((width - side) // 2, (height - side) // 2))
        scale = side / FRAME
        rope = self.hang_at(int(150 * scale) + 1, int(100 * scale) + 1, scale, f"{dpi}dpi")
        if scale == int(scale):
            # Whole scales keep the frame's pixels as crisp blocks.
            self.assertEqual(mixed_blocks(rope.image, int(scale))[:5], [],
                             "blocks that are not one colour")

    def test_125_percent(self):
        self.check_scale(120, 640)

    def test_150_percent(self):
        self.check_scale(144, 768)

    def test_200_percent(self):
        self.check_scale(192, 1024)

    def test_300_percent(self):
        self.check_scale(288, 1536)

    def test_200_percent_on_a_screen_too_small_for_it(self):
        # 1024 x 768: the largest scale whose window fits, 1.5.
        self.check_scale(192, 768, screen=(1024, 768))


class NoFramebufferTest(ScaledRopeTest):
    """An OpenGL driver without framebuffer objects (Windows' own OpenGL 1.1; here Mesa told to
    hide them) cannot scale: at 200 % the program says so in one line and shows the frame at
    its own size."""

    SESSION = {"screen": (1600, 1600)}

    def test_200_percent_at_its_own_size(self):
        if e2e.WINDOWS:
            self.skipTest(target.NO_XFT_DPI)
        self.x.set_xft_dpi(192)
        # The window opens at 200 % and shrinks to the frame's own size once the program finds
        # no framebuffer objects.
        self.launch(env=self.x.env(
            MESA_GL_VERSION_OVERRIDE="2.1",
            MESA_EXTENSION_OVERRIDE="-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"),
            size=(FRAME, FRAME))
        self.hang_at(200, 140, 1, "no-framebuffers")
        self.assertEqual(self.program.stderr(),
                         "danglewick: the OpenGL driver has no framebuffer objects to scale the "
                         "picture with; showing it at its own size\n")


class ResizeTest(ScaledRopeTest):
    """Another client (a window manager's maximise, a fullscreen request) gives the window
    another size: the frame at the largest scale that fits, centred, black around it, and the
    rope still hanging from the pointer."""

    SESSION = {"screen": (1600, 1200)}

    def test_resized_by_another_client(self):
        if e2e.WINDOWS:
            self.skipTest("a Windows program's window is sized through Windows (under wine, "
                          "wine's), which does not follow another X client's configure request")
        if e2e.EMULATED:
            self.skipTest(target.TOO_SLOW_EMULATED)
        self.launch()
        for i, (width, height, scale) in enumerate(((1600, 1200, 2), (700, 900, 1),
                                                    (400, 300, 300 / FRAME))):
            with self.subTest(size=(width, height)):
                self.win.configure(x=0, y=0, width=width, height=height)
                self.x.dpy.sync()
                wait_until(lambda: self.x.size(self.win) == (width, height), 5,
                               what="the window to take its new size")
                self.origin = self.x.origin(self.win)
                left = (width - round(FRAME * scale)) // 2
                top = (height - round(FRAME * scale)) // 2
                # A frame pixel the rope has not hung from yet, and its block.
                x, y = left + int((100 + 80 * i) * scale), top + int(40 * scale)
                rope = self.hang_at(x, y, scale, f"{width}x{height}")
                # Black around the frame: nothing of the rope above or beside it.
                self.assertGreaterEqual(rope.left, left)
                self.assertGreaterEqual(rope.top, top)


class WindowsTest(ScaledRopeTest):  # ctest: one entry per test
    """The Windows build under wine, each test in a wine prefix of its own (a twin of the
    build's, sharing its drive_c), with its own display settings and server."""

    SESSION = {"screen": (1280, 1024)}

    def setUp(self):
        if not e2e.WINDOWS:
            self.skipTest("for the Windows build")
        super().setUp()

    def prefix(self, logpixels=None):
        """A twin of the build's wine prefix, at `logpixels` dpi when given."""
        here = os.path.dirname(os.path.abspath(__file__))
        base = os.environ.get("WINEPREFIX") or os.path.join(here, "..", "..", "build", "wine")
        twin = os.path.join(self.dir, "wine")
        os.makedirs(twin)
        for name in ("system.reg", "user.reg", "userdef.reg", ".update-timestamp"):
            shutil.copy2(os.path.join(base, name), twin)
        shutil.copytree(os.path.join(base, "dosdevices"), os.path.join(twin, "dosdevices"),
                        symlinks=True)
        os.symlink(os.path.abspath(os.path.join(base, "drive_c")), os.path.join(twin, "drive_c"))
        if logpixels:
            # As the display settings write it: the user's Desktop key.
            path = os.path.join(twin, "user.reg")
            with open(path, encoding="utf-8") as f:
                lines = f.read().split("\n")
            at = next(i for i, line in enumerate(lines)
                      if line.startswith("[Control Panel\\\\Desktop]"))
            at += 2 if lines[at + 1].startswith("#time=") else 1
            lines.insert(at, f'"LogPixels"=dword:{logpixels:08x}')
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
        return twin

    def test_150_percent_display_scale(self):
        env = self.x.env(WINEPREFIX=self.prefix(logpixels=144))
        self.launch(env=env)
        self.assertEqual(self.x.size(self.win), (768, 768))
        self.hang_at(151, 101, 1.5, "windows-150-percent")

    def test_start_up_failure_in_a_message_box(self):
        # The line on stderr, where it is read.
        env = self.x.env(WINEPREFIX=self.prefix(), SDL_VIDEODRIVER="dummy")
        said = run(e2e.PROGRAM, env=env, timeout=e2e.HUNG)
        self.assertEqual(said.returncode, 1)
        line = said.stderr.strip()
        self.assertTrue(line.startswith("danglewick: "), line)
        # Started as Explorer starts it, with no standard handles: the same line in a box.
        program = self.x.start("start", "/wait", "/unix", e2e.PROGRAM, env=env)
        box = self.x.find_window("Danglewick", timeout=e2e.HUNG, program=program)
        # The line's text is drawn in the box (message-box.png); that it is there is checked
        # by its caption and by the program waiting for it.
        self.x.screenshot(box, os.path.join(self.dir, "message-box.png"))
        self.assertTrue(program.running(), "the program waits for the box to be closed")
        self.x.delete_window(box)
        try:
            self.assertEqual(program.wait(e2e.HUNG), 1)
        except subprocess.TimeoutExpired:
            self.fail("still running after the box was closed")


def longest_runs(image, least):
    """Per row of `image`: (start, length) of its longest run of black and orange, where that
    is at least `least` long."""
    pixels = image.load()
    runs = {}
    for y in range(image.height):
        best, start = (0, 0), None
        for x in range(image.width + 1):
            ours = x < image.width and pixels[x, y] in (BLACK, ORANGE)
            if ours and start is None:
                start = x
            elif not ours and start is not None:
                best = max(best, (x - start, start))
                start = None
        if best[0] >= least:
            runs[y] = (best[1], best[0])
    return runs


def black_window(image, least=200):
    """(x, y, width, height) of the program's window in a compositor's picture: across and
    down, the most common longest run of black and orange; None before it shows. The
    pointer's sprite breaks the runs of the rows and columns it covers, not the most common."""
    found = []
    for picture in (image, image.transpose(Image.Transpose.TRANSPOSE)):
        runs = longest_runs(picture, least)
        if not runs:
            return None
        found.append(collections.Counter(runs.values()).most_common(1)[0][0])
    (x, width), (y, height) = found
    return x, y, width, height


class WaylandTest(unittest.TestCase):  # ctest: one entry per test
    """Under weston (nested in Xvfb): natively on Wayland the output's scale comes from SDL, the
    window is 512 logical pixels and the frame fills its device pixels, crisp; through XWayland
    the X window is never scaled a second time."""

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("a Windows program does not run on Wayland")
        if e2e.EMULATED:
            self.skipTest(target.TOO_SLOW_EMULATED)
        if not shutil.which("weston"):
            self.fail("weston is not installed (scripts/bootstrap test installs it)")
        self.dir = f"{e2e.SHOTS}/{self.id().split('.', 1)[1]}"
        shutil.rmtree(self.dir, ignore_errors=True)
        self.x = e2e.XSession(self.dir, screen=(1600, 1400))
        self.addCleanup(self.x.close)

    def run_on(self, scale, xwayland):
        weston = Weston(self.x, scale=scale, xwayland=xwayland)
        self.addCleanup(weston.close)
        env = weston.xwayland_env() if xwayland else weston.env()
        program = self.x.start(e2e.PROGRAM, env=env, name="program")

        def shown():
            if not program.running():
                self.fail(f"the program ended: {program.stderr()!r}")
            return black_window(weston.screenshot())
        area = wait_until(shown, 30, what="the program's window in weston's picture")
        return weston, program, area

    def check(self, scale, xwayland=False, label=""):
        weston, program, (wx, wy, width, height) = self.run_on(scale, xwayland)
        self.assertEqual((width, height), (512 * scale, 512 * scale),
                         "512 logical pixels, in the output's pixels")
        # A window pixel inside a block, well inside the window.
        px, py = wx + 150 * scale + scale - 1, wy + 60 * scale + scale - 1
        ox, oy = weston.origin()
        self.x.move(ox + px, oy + py)
        # Weston draws its pointer's sprite over the window below and right of the hot spot.
        sprite = (px - 4, py - 4, px + 32 * scale, py + 40 * scale)

        def hidden(x, y):
            return sprite[0] <= x <= sprite[2] and sprite[1] <= y <= sprite[3]

        def straight():
            if not program.running():
                self.fail(f"the program ended: {program.stderr()!r}")
            image = weston.screenshot()
            inside = image.crop((wx, wy, wx + width, wy + height))
            pixels = inside.load()
            points = [(wx + x, wy + y) for y in range(height) for x in range(width)
                      if pixels[x, y] == ORANGE]
            if not points:
                return None
            xs = [p[0] for p in points]
            ys = [p[1] for p in points]
            done = (min(xs) >= px - scale - 1 and max(xs) <= px + scale + 1
                    and min(ys) <= py + 40 * scale and max(ys) - py > 200 * scale)
            return (image, ys) if done else None
        image, ys = wait_until(straight, 60, what="the rope to hang straight from the pointer")
        pixels = image.load()
        strays = {pixels[x, y] for y in range(wy, wy + height) for x in range(wx, wx + width)
                  if not hidden(x, y)} - {BLACK, ORANGE}
        image.save(f"{self.dir}/{label or 'at-rest'}.png")
        print(f"{label}: window at ({wx}, {wy}), {width} x {height}", file=sys.stderr)
        self.assertEqual(strays, set(), "colours other than black and the rope's orange")
        self.assertGreaterEqual(min(ys), py - 1, "nothing of the rope above the pointer")
        self.assertAlmostEqual((max(ys) - py) / scale, ROPE_DROP, delta=4,
                               msg="the rope's length, scaled")
        if scale > 1:
            pixels = image.load()
            mixed = [(bx, by) for by in range(wy, wy + height, scale)
                     for bx in range(wx, wx + width, scale)
                     if not hidden(bx, by) and not hidden(bx + scale - 1, by + scale - 1)
                     and len({pixels[bx + i, by + j] for i in range(scale)
                              for j in range(scale)}) > 1]
            self.assertEqual(mixed[:5], [], "blocks that are not one colour")

    def test_native_at_scale_1(self):
        self.check(1, label="wayland-scale-1")

    def test_native_at_scale_2(self):
        self.check(2, label="wayland-scale-2")

    def test_through_xwayland(self):
        self.check(1, xwayland=True, label="xwayland-scale-1")

    def test_through_xwayland_at_scale_2_scaled_once(self):
        # Weston doubles an X window itself, smoothing its edge by a pixel; the program, seeing
        # no Xft.dpi, leaves it at 512.
        weston, program, (wx, wy, width, height) = self.run_on(2, xwayland=True)
        weston.screenshot(f"{self.dir}/xwayland-scale-2.png")
        self.assertTrue(1020 <= width <= 1024 and 1020 <= height <= 1024, (width, height))


if __name__ == "__main__":
    e2e.main()
