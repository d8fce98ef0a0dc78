#!/usr/bin/python3
"""End to end: the program in windows of other sizes and on desktops of other scales.

    /usr/bin/python3 scale_test.py (the options of program_test.py) [TestClass[.test_method] ...]

Each picture is checked as a user sees it: only black and the rope's orange, the rope's top at
the pointer, and the rope as long as the frame's scale makes it.
"""

import sys
import time
import unittest

import program_test as e2e
from program_test import ProgramTest
from testkit import target
from testkit.pixels import BLACK, ORANGE, colours
from testkit.timing import wait_until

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
        self.launch()
        self.assertEqual(self.x.size(self.win), (side, side))
        width, height = screen or self.SESSION["screen"]
        self.assertEqual(self.origin, ((width - side) // 2, (height - side) // 2))
        scale = side / FRAME
        rope = self.hang_at(int(150 * scale) + 1, int(100 * scale) + 1, scale, f"{dpi}dpi")
        if scale == int(scale):
            # Whole scales keep the frame's pixels as crisp blocks.
            n = int(scale)
            pixels = rope.image.load()
            mixed = [(bx, by) for by in range(0, side, n) for bx in range(0, side, n)
                     if len({pixels[bx + i, by + j] for i in range(n) for j in range(n)}) > 1]
            self.assertEqual(mixed[:5], [], "blocks that are not one colour")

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


class ResizeTest(ScaledRopeTest):
    """Another client (a window manager's maximise, a fullscreen request) gives the window
    another size: the frame at the largest scale that fits, centred, black around it, and the
    rope still hanging from the pointer."""

    SESSION = {"screen": (1600, 1200)}

    def test_resized_by_another_client(self):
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


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *e2e.configure()])
