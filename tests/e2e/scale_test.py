#!/usr/bin/python3
"""End to end: the program in windows of other sizes and on desktops of other scales.

    /usr/bin/python3 scale_test.py (the options of program_test.py) [TestClass[.test_method] ...]

Each picture is checked as a user sees it: only black and the rope's orange, the rope's top at
the pointer, and the rope as long as the frame's scale makes it.
"""

import collections
import math
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import program_test as e2e
from program_test import ProgramTest
from PIL import Image, ImageChops
from Xlib import X, Xatom
from Xlib import error as xerror
from Xlib.protocol import event as xevent

from testkit import target
from testkit.pixels import BLACK, ORANGE, Rope, colour_mask, colours, mixed_blocks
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


class DesktopScaleTest(ScaledRopeTest):  # ctest: one entry per test; not for Windows
    """A desktop whose X resources say Xft.dpi (as xrdb sets it at scale 2 on GNOME, KDE and
    Xfce): a window dpi / 96 times the frame's 512 x 512 pixels (never smaller), centred within
    the work area, with the rope drawn crisp at the window's own resolution (whole scales show
    each frame pixel as an N x N block)."""

    SESSION = {"screen": (1600, 1600)}

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest(target.NO_XFT_DPI)
        super().setUp()

    def test_no_scale_at_or_below_96_dpi(self):
        for dpi in (None, 96, 72):
            with self.subTest(dpi=dpi):
                self.x.set_xft_dpi(dpi)
                self.launch()
                self.assertEqual(self.x.size(self.win), (FRAME, FRAME))
                self.assertEqual(self.origin, ((1600 - FRAME) // 2, (1600 - FRAME) // 2))
                self.program.kill()
                wait_until(lambda: e2e.CAPTION not in self.x.captions(), 5,
                           what="the window gone")

    def check_scale(self, dpi, side, screen=None):
        if e2e.EMULATED:
            self.skipTest(target.TOO_SLOW_EMULATED)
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

    def test_125_percent(self):  # ctest: not emulated
        self.check_scale(120, 640)

    def test_150_percent(self):  # ctest: not emulated
        self.check_scale(144, 768)

    def test_200_percent(self):  # ctest: not emulated; smoke
        self.check_scale(192, 1024)

    def test_300_percent(self):  # ctest: not emulated
        self.check_scale(288, 1536)

    def test_200_percent_on_a_screen_too_small_for_it(self):  # ctest: not emulated
        # 1024 x 768: the largest scale whose window fits, 1.5.
        self.check_scale(192, 768, screen=(1024, 768))


class NoFramebufferTest(ScaledRopeTest):  # ctest: not for Windows; smoke
    """An OpenGL driver without framebuffer objects (Windows' own OpenGL 1.1; here Mesa told to
    hide them) draws every scale straight into the window: at 200 % the window opens at twice
    the frame's size and the rope is as large, in the margins too, with nothing to say."""

    SESSION = {"screen": (1600, 1600)}

    def test_200_percent_drawn_straight(self):
        if e2e.WINDOWS:
            self.skipTest(target.NO_XFT_DPI)
        if e2e.EMULATED:
            self.skipTest(target.TOO_SLOW_EMULATED)
        self.x.set_xft_dpi(192)
        self.launch(env=self.x.env(
            MESA_GL_VERSION_OVERRIDE="2.1",
            MESA_EXTENSION_OVERRIDE="-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"),
            size=(2 * FRAME, 2 * FRAME))
        self.hang_at(401, 281, 2, "no-framebuffers")
        # Wider: the frame in the middle at the same scale, the rope in the margin beside it.
        self.win.configure(x=0, y=0, width=1600)
        self.x.dpy.sync()
        wait_until(lambda: self.x.size(self.win) == (1600, 1024), 5,
                   what="the window to take its new size")
        self.origin = self.x.origin(self.win)
        rope = self.hang_at(100, 200, 2, "no-framebuffers-margin")
        self.assertLess(rope.right, (1600 - 1024) // 2, "the rope beside the frame")
        self.assertEqual(self.program.stderr(), "")


class ResizeTest(ScaledRopeTest):  # ctest: one entry per test; not for Windows; not emulated
    """Another client (a window manager's maximise, a fullscreen request) gives the window
    another size: the frame at the largest scale that fits, whole or fractional, centred, and
    the rope hanging from the pointer anywhere in the window, in the black margins beside the
    frame too."""

    SESSION = {"screen": (1600, 1200)}

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("a Windows program's window is sized through Windows (under wine, "
                          "wine's), which does not follow another X client's configure request")
        if e2e.EMULATED:
            self.skipTest(target.TOO_SLOW_EMULATED)
        super().setUp()

    def resize(self, width, height):
        """The window at width x height, as another client asks; returns the frame's scale and
        its top-left corner in the window."""
        self.win.configure(x=0, y=0, width=width, height=height)
        self.x.dpy.sync()
        wait_until(lambda: self.x.size(self.win) == (width, height), 5,
                   what="the window to take its new size")
        self.origin = self.x.origin(self.win)
        scale = min(width, height) / FRAME
        return scale, (width - round(FRAME * scale)) // 2, (height - round(FRAME * scale)) // 2

    def test_resized_by_another_client(self):
        self.launch()
        for i, (width, height) in enumerate(((1600, 1200), (700, 900), (400, 300))):
            with self.subTest(size=(width, height)):
                scale, left, top = self.resize(width, height)
                # A frame pixel the rope has not hung from yet.
                x, y = left + int((100 + 80 * i) * scale), top + int(40 * scale)
                self.hang_at(x, y, scale, f"{width}x{height}")

    def test_pointer_in_the_margin(self):
        self.launch()
        # A fractional scale, then a whole one (2, crisp blocks), the frame in the middle.
        for width, height in ((1600, 1200), (1600, 1024)):
            scale, left, top = self.resize(width, height)
            self.assertEqual(top, 0)
            # Just past the frame's left edge, far from it, and beyond its right edge.
            for x in (left - 8, 60, width - 1 - 60):
                with self.subTest(size=(width, height), x=x):
                    rope = self.hang_at(x, 300, scale, f"{width}x{height}-margin-{x}")
                    beside = rope.right < left or rope.left >= width - left
                    self.assertTrue(beside, f"the rope in the margin: {rope}")
                    if scale == int(scale):
                        self.assertEqual(mixed_blocks(rope.image, int(scale))[:5], [],
                                         "blocks that are not one colour")


# The window managers a desktop runs the program under, as a session starts them: Xfce's (its
# compositor on, its settings read through the session's D-Bus) and Openbox (LXDE's and LXQt's).
WINDOW_MANAGERS = {"xfwm4": ("dbus-run-session", "--", "xfwm4", "--replace"),
                   "openbox": ("openbox", "--sm-disable")}


class DesktopTest(ScaledRopeTest):
    """Helpers: a real window manager and a panel that reserves the bottom 44 pixels of the
    screen, as a desktop starts them, and the program's window maximised in what is left."""

    PANEL = 44

    def atom(self, name):
        return self.x.dpy.intern_atom(name)

    def start_desktop(self, manager):
        """The window manager and a panel at the bottom that reserves its height, as a desktop
        starts them; returns the work area (x, y, width, height) that the manager made of it."""
        if not shutil.which(manager):
            self.fail(f"{manager} is not installed (scripts/bootstrap test installs it)")
        root = self.x.root
        width, height = self.SESSION["screen"]
        panel = root.create_window(0, height - self.PANEL, width, self.PANEL, 0, X.CopyFromParent,
                                   X.InputOutput, X.CopyFromParent,
                                   background_pixel=self.x.dpy.screen().white_pixel)
        panel.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                              [self.atom("_NET_WM_WINDOW_TYPE_DOCK")])
        panel.change_property(self.atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32,
                              [0, 0, 0, self.PANEL])
        panel.change_property(self.atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                              [0, 0, 0, self.PANEL, 0, 0, 0, 0, 0, 0, 0, width - 1])
        panel.set_wm_name("panel")
        panel.map()
        self.x.dpy.sync()
        # Started after the panel, the manager finds it among the windows already there: one
        # mapped while it starts may slip between its look at them and its taking over.
        wm = self.x.start(*WINDOW_MANAGERS[manager], name=manager, native=True)

        area = (0, 0, width, height - self.PANEL)
        seen = [None]

        def reserved():
            if not wm.running():
                self.fail(f"{manager} ended: {wm.stderr()!r}")
            found = root.get_full_property(self.atom("_NET_WORKAREA"), Xatom.CARDINAL)
            seen[0] = found and tuple(found.value[:4])
            return seen[0] == area
        try:
            wait_until(reserved, 30, what=f"{manager} to leave the panel out of the work area")
        except TimeoutError as e:
            self.fail(f"{e}: {seen[0]} instead of {area}")
        return area

    def client(self):
        """The program's window, below the frame the window manager put it in."""
        def look(win):
            try:
                for child in win.query_tree().children:
                    if child.get_wm_name() == e2e.CAPTION and \
                            child.get_attributes().map_state == X.IsViewable:
                        return child
                    found = look(child)
                    if found:
                        return found
            except xerror.XError:
                pass  # a window the manager destroyed while we looked
            return None

        def shown():
            if not self.program.running():
                self.fail(f"the program ended: {self.program.stderr()!r}")
            return look(self.x.root)
        return wait_until(shown, 30, what="the program's window in its frame")

    def outer(self):
        """(x, y, width, height) of the window with its frame: the window manager's window
        that holds it, on the root."""
        win = self.win
        while True:
            parent = win.query_tree().parent
            if parent == self.x.root:
                break
            win = parent
        g = win.get_geometry()
        border = 2 * g.border_width
        return g.x, g.y, g.width + border, g.height + border

    def drawn_again(self):
        """Waits for the program to draw its window at the size the manager gave it: until then
        the new part holds whatever the server left there."""
        self.wait_rope(lambda rope: not colours(rope.image) - {BLACK, ORANGE},
                       "the window drawn again at its new size")

    def maximise(self, area, state=1):
        """Maximises the window (`state` 0: back to normal) as the title bar's button or a
        double click asks the window manager, and waits until it is so."""
        net_wm_state = self.atom("_NET_WM_STATE")
        self.x.root.send_event(xevent.ClientMessage(
            window=self.win, client_type=net_wm_state,
            data=(32, [state, self.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                       self.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0])),
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.dpy.flush()

        def maximised():
            x, y, width, height = self.outer()
            return (width, height) == area[2:]
        if state:
            wait_until(maximised, 30, what="the window maximised to the work area")
        else:
            wait_until(lambda: not maximised(), 30, what="the window restored")
        self.origin = self.x.origin(self.win)

    def maximised_rope(self, label):
        """The maximised window's frame at the largest scale that fits, nearly as tall as the
        window; the rope hanging from the pointer in it. Returns (scale, left, top)."""
        self.drawn_again()
        width, height = self.x.size(self.win)
        scale = min(width, height) / FRAME
        left, top = (width - round(FRAME * scale)) // 2, (height - round(FRAME * scale)) // 2
        rope = self.hang_at(left + int(200 * scale), top + int(50 * scale), scale, label)
        self.x.screenshot(self.x.root, os.path.join(self.dir, f"{label}-screen.png"))
        # The frame's size as the user sees it: the rope's length, in frame pixels.
        seen = (rope.bottom - rope.top) / ROPE_DROP * FRAME
        self.assertGreaterEqual(seen, 0.95 * min(width, height),
                                f"the frame {seen:.0f} pixels high in {width} x {height}")
        return scale, left, top

class WindowManagerTest(DesktopTest):  # ctest: one entry per test; not for Windows; not emulated
    """A real window manager frames the window, and a panel reserves the bottom of a 1920 x 1080
    screen at 192 dpi: the window with its frame fits the rest, as large as it can,
    centred there; maximised and resized by the user, the frame fills it at the largest scale
    that fits, the rope at the pointer."""

    SESSION = {"screen": (1920, 1080)}

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("a Windows program's window is framed by wine, not the X window manager")
        if e2e.EMULATED:
            self.skipTest(target.TOO_SLOW_EMULATED)
        super().setUp()

    def launch_framed(self, manager, label, dpi=192):
        area = self.start_desktop(manager)
        self.x.set_xft_dpi(dpi)
        self.program = self.x.start(e2e.PROGRAM)
        self.win = self.client()
        self.frames = self.x.watch(self.win)
        self.origin = self.x.origin(self.win)
        self.wait_rope(lambda r: r.count > 0, "the first frame", timeout=60)
        self.x.screenshot(self.x.root, os.path.join(self.dir, f"{label}.png"))
        return area

    def fits(self, manager):
        ax, ay, aw, ah = self.launch_framed(manager, f"{manager}-panel-192dpi")
        x, y, width, height = self.outer()
        side = self.x.size(self.win)
        print(f"{manager}: window {side} in a frame at ({x}, {y}), {width} x {height}; work "
              f"area {aw} x {ah}", file=sys.stderr)
        self.assertGreaterEqual(x, ax)
        self.assertGreaterEqual(y, ay)
        self.assertLessEqual(x + width, ax + aw, "the frame's right edge off the work area")
        self.assertLessEqual(y + height, ay + ah, "the frame's bottom edge under the panel")
        # As large as fits: 1024 would not; the frame's height more would.
        self.assertEqual(side[0], side[1])
        self.assertEqual(side[1], ah - (height - side[1]), "as tall as the work area allows")
        self.assertLessEqual(abs((x - ax) - (ax + aw - x - width)), 1, "centred across")
        scale = side[0] / FRAME
        self.hang_at(int(150 * scale) + 1, int(100 * scale) + 1, scale, f"{manager}-rope")

    def test_xfwm4_with_a_panel(self):
        self.fits("xfwm4")

    def test_openbox_with_a_panel(self):
        self.fits("openbox")

    def test_maximised_at_96_dpi_and_the_pointer_in_the_margin(self):
        area = self.launch_framed("xfwm4", "xfwm4-96dpi-opened", dpi=96)
        self.maximise(area)
        scale, left, top = self.maximised_rope("maximised-96dpi")
        self.assertGreater(left, 60, "margins beside the frame")
        # In the black beside the frame, just past its edge and far from it: the rope hangs
        # there, whole, from the pointer.
        for x in (left - 8, 60):
            with self.subTest(x=x):
                rope = self.hang_at(x, top + int(50 * scale), scale, f"margin-{x}")
                self.assertLess(rope.right, left, f"the rope beside the frame: {rope}")
        self.x.screenshot(self.x.root, os.path.join(self.dir, "margin-screen.png"))

    def test_maximised_and_resized(self):
        area = self.launch_framed("xfwm4", "xfwm4-opened")
        self.maximise(area)
        self.maximised_rope("maximised-192dpi")
        # Back to a normal window, then made smaller by the user (as dragging its corner does):
        # below the frame's own size, the frame shrinks to fit.
        self.maximise(area, state=0)
        moveresize = xevent.ClientMessage(
            window=self.win, client_type=self.atom("_NET_MOVERESIZE_WINDOW"),
            data=(32, [(1 << 10) | (1 << 11) | 1, 0, 0, 600, 400]))
        self.x.root.send_event(moveresize, event_mask=(X.SubstructureRedirectMask
                                                       | X.SubstructureNotifyMask))
        self.x.dpy.flush()
        wait_until(lambda: self.x.size(self.win) == (600, 400), 30,
                   what="the window resized to 600 x 400")
        self.origin = self.x.origin(self.win)
        self.drawn_again()
        scale = 400 / FRAME
        left = (600 - 400) // 2
        rope = self.hang_at(left + int(300 * scale), int(60 * scale), scale, "resized")
        self.x.screenshot(self.x.root, os.path.join(self.dir, "resized-screen.png"))
        self.assertGreaterEqual(rope.left, left)


class WindowsTest(DesktopTest):  # ctest: one entry per test; Windows build only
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

    def test_maximised_under_a_window_manager(self):
        # Openbox frames wine's window and maximises it into the work area beside a panel, as
        # the title bar's button does; wine passes the new size on to the program.
        area = self.start_desktop("openbox")
        self.program = self.x.start(e2e.PROGRAM, env=self.x.env(WINEPREFIX=self.prefix()))
        self.win = self.client()
        self.frames = self.x.watch(self.win)
        self.origin = self.x.origin(self.win)
        self.wait_rope(lambda r: r.count > 0, "the first frame", timeout=60)
        self.maximise(area)
        scale, left, top = self.maximised_rope("wine-maximised")
        rope = self.hang_at(60, top + int(50 * scale), scale, "wine-margin-60")
        self.assertLess(rope.right, left, f"the rope beside the frame: {rope}")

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
    is at least `least` long (of two as long, the later)."""
    ours = ImageChops.lighter(colour_mask(image, BLACK), colour_mask(image, ORANGE)).tobytes()
    runs = {}
    for y in range(image.height):
        row = ours[y * image.width:(y + 1) * image.width]
        best = max(((m.end() - m.start(), m.start()) for m in re.finditer(b"\xff+", row)),
                   default=(0, 0))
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


class WaylandTest(unittest.TestCase):  # ctest: one entry per test; not for Windows; not emulated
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

    def run_on(self, scale, xwayland, session=False, socket=None, size=None, **extra):
        """Weston, and the program on it: natively, through its XWayland, or (`session`) as a
        Wayland desktop starts it, with both displays and no driver named, its Wayland display
        `socket` when given (one where no compositor answers)."""
        weston = Weston(self.x, scale=scale, xwayland=xwayland or session)
        self.addCleanup(weston.close)
        if session:
            env = weston.xwayland_env(WAYLAND_DISPLAY=socket or weston.socket, **extra)
        else:
            env = weston.xwayland_env() if xwayland else weston.env()
        program = self.x.start(e2e.PROGRAM, env=env, name="program")
        seen = [None]

        def shown():
            if not program.running():
                self.fail(f"the program ended: {program.stderr()!r}")
            seen[0] = black_window(weston.screenshot())
            # A client-decorated window's first pictures may still lack its title bar and
            # shadow, leaving black around it: wait for the window at the size it asked for.
            return seen[0] if seen[0] and (size is None or seen[0][2:] == size) else None
        try:
            area = wait_until(shown, 30, what="the program's window in weston's picture")
        except TimeoutError as e:
            self.fail(f"{e}: last seen {seen[0]}, expected a window of {size}")
        return weston, program, area

    def point(self, weston, px, py):
        """Brings the pointer to output pixel (px, py) from outside weston's window, as a hand
        does. Weston's x11 backend places its pointer where X's enters its window and follows
        X's motion from there; moved only inside, where the pointer sat since before weston
        started, weston's pointer stayed in the output's corner once in a while on a loaded
        machine, and the program never saw it."""
        ox, oy = weston.origin()
        self.x.move(*(n - 1 for n in self.x.size(self.x.root)))
        self.x.move(ox + px, oy + py)

    def hang(self, weston, program, window, px, py, scale, label):
        """Points at output pixel (px, py) in the program's `window` (x, y, width, height) and
        waits until the rope hangs straight from it, as long as `scale` makes it; checks the
        colours in the window, less the pointer's sprite. Returns the window's picture."""
        wx, wy, width, height = window
        self.point(weston, px, py)
        # Weston draws its pointer's sprite over the window below and right of the hot spot.
        sprite = (px - 4, py - 4, px + math.ceil(32 * scale), py + math.ceil(40 * scale))
        block = max(1, int(scale))
        last = [None, None]

        def straight():
            if not program.running():
                self.fail(f"the program ended: {program.stderr()!r}")
            image = weston.screenshot()
            rope = Rope(image.crop((wx, wy, wx + width, wy + height)))
            last[:] = image, rope
            if not rope.count:
                return None
            top, bottom = wy + rope.top, wy + rope.bottom
            done = (wx + rope.left >= px - scale - 1 and wx + rope.right <= px + scale + 1
                    and top <= py + 40 * scale and bottom - py > 200 * scale)
            return (image, top, bottom) if done else None
        try:
            image, top, bottom = wait_until(straight, 60,
                                            what="the rope to hang straight from the pointer")
        except TimeoutError as e:
            last[0].save(f"{self.dir}/{label}-failed.png")
            self.fail(f"{e} at ({px}, {py}) in weston's picture, the window at ({wx}, {wy}): "
                      f"last seen {last[1]}; X's pointer at {self.x.pointer()}, weston's "
                      f"output from ({ox}, {oy})")
        image.save(f"{self.dir}/{label}.png")
        # The window without the sprite, blacked out over whole blocks.
        inside = image.crop((wx, wy, wx + width, wy + height))
        left, upper = (sprite[0] - wx) // block * block, (sprite[1] - wy) // block * block
        inside.paste(BLACK, (left, upper, -(-(sprite[2] - wx + 1) // block) * block,
                             -(-(sprite[3] - wy + 1) // block) * block))
        print(f"{label}: window at ({wx}, {wy}), {width} x {height}", file=sys.stderr)
        self.assertEqual(colours(inside) - {BLACK, ORANGE}, set(),
                         "colours other than black and the rope's orange")
        self.assertGreaterEqual(top, py - 1, "nothing of the rope above the pointer")
        self.assertAlmostEqual((bottom - py) / scale, ROPE_DROP, delta=4,
                               msg="the rope's length, scaled")
        return image, inside

    def check(self, scale, xwayland=False, label="", session=False, **extra):
        # 512 logical pixels, in the output's pixels.
        weston, program, window = self.run_on(
            scale, xwayland, session, size=(512 * scale, 512 * scale), **extra)
        wx, wy = window[:2]
        # A window pixel inside a block, well inside the window.
        px, py = wx + 150 * scale + scale - 1, wy + 60 * scale + scale - 1
        image, inside = self.hang(weston, program, window, px, py, scale,
                                  label or "at-rest")
        self.shown = (weston, program, window, image)
        if scale > 1:
            self.assertEqual(mixed_blocks(inside, scale)[:5], [], "blocks that are not one colour")

    def session_extra(self):
        """The environment of a program that ends with SDL's Wayland backend still holding
        what it leaves behind at exit."""
        # SDL 2.26's Wayland backend and libdecor's plugin (its font caches) leave blocks
        # behind at exit that LeakSanitizer would report against the status, so these runs
        # leave the leak check to the X11 tests, which end the same code normally.
        if e2e.address_sanitized():
            return {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
        return {}

    def test_maximised_by_its_title_bar_button(self):
        # A Wayland session's window, with its title bar; maximised into weston's output below
        # its panel, the frame at the largest scale that fits, the rope at the pointer in the
        # frame and in the black beside it.
        weston, program, (wx, wy, width, height) = self.run_on(
            1, False, session=True, size=(512, 512), **self.session_extra())
        # The title bar's middle button of three, right of the caption, once the desktop has
        # faded in (weston 14 drops clicks before) and the button is lit under the pointer, as a
        # user clicks it.
        weston.faded_in()
        bx, by = wx + width - 48, wy - 12
        corner = (bx - 14, by - 10)  # inside the button, clear of its sign and the sprite
        unlit = weston.screenshot().getpixel(corner)
        self.point(weston, bx, by)
        wait_until(lambda: weston.screenshot().getpixel(corner) != unlit, 30,
                   what="the title bar's maximise button lit under the pointer")
        self.x.click("left", hold=0.1)
        across = weston.screenshot().width

        def maximised():
            found = black_window(weston.screenshot())
            return found if found and found[2] == across else None
        window = wait_until(maximised, 30, what="the window maximised across weston's output")
        weston.screenshot(f"{self.dir}/maximised.png")
        wx, wy, width, height = window
        scale = min(width, height) / FRAME
        left = (width - round(FRAME * scale)) // 2
        self.assertGreater(left, 20, f"margins beside the frame in {width} x {height}")
        self.hang(weston, program, window, wx + left + int(200 * scale), wy + 40, scale,
                  "maximised-rope")
        image, inside = self.hang(weston, program, window, wx + left // 2, wy + 40, scale,
                                  "maximised-margin")
        rope = Rope(inside)
        self.assertLess(rope.right, left, f"the rope beside the frame: {rope}")

    def test_native_at_scale_1(self):
        self.check(1, label="wayland-scale-1")

    def test_native_at_scale_2(self):
        self.check(2, label="wayland-scale-2")

    def test_through_xwayland(self):
        self.check(1, xwayland=True, label="xwayland-scale-1")

    def test_a_wayland_session_gets_the_native_window_with_its_title_bar(self):
        # Both displays, as in a GNOME or KDE session: Wayland's crisp window, not XWayland's
        # scaled one.
        # Closed, it ends (see session_extra).
        self.check(2, session=True, label="wayland-session-scale-2", **self.session_extra())
        weston, program, (wx, wy, width, height), image = self.shown
        ox, oy = weston.origin()
        pixels = image.load()
        # The title bar, drawn by libdecor's plugin (weston leaves it to the client): a band
        # of one colour above the window, not weston's background, within the output.
        # Its left part, clear of the caption and the buttons.
        band = [y for y in range(wy - 1, -1, -1)
                if len({pixels[x, y] for x in range(wx + 8, wx + width // 8)}) == 1
                and pixels[wx + 8, y] not in (BLACK, pixels[2, y])]
        self.assertGreaterEqual(len(band), 16 * 2, "a title bar above the window")
        self.assertEqual(band, list(range(wy - 1, wy - 1 - len(band), -1)),
                         "the title bar right above the window")
        title = (wx + width // 3, band[len(band) // 2])
        # Moved with the mouse by its title bar: weston takes the pointer over once the
        # program has asked it to, so the pointer goes on moving until the window follows. It
        # moves as far down as across, by whole logical pixels (two output pixels at scale 2):
        # however many steps pass before weston takes over, the window moves both ways at once.
        self.x.move(ox + title[0], oy + title[1])
        self.x.down("left")
        steps = iter(range(2, 200, 2))

        def moved():
            step = next(steps, 200)
            self.x.move(ox + title[0] + step, oy + title[1] + step)
            area = black_window(weston.screenshot())
            return area and area[:2] != (wx, wy) and area
        nx, ny, _, _ = wait_until(moved, 30, what="the window to follow its title bar")
        self.x.up("left")
        weston.screenshot(f"{self.dir}/moved-by-its-title-bar.png")
        self.assertTrue(nx > wx and ny > wy, "moved right and down, with the pointer")
        # Closed with the mouse: the title bar's rightmost button.
        close = (nx + width - 16 * 2, ny - (wy - title[1]))
        self.x.move(ox + close[0], oy + close[1])
        self.x.click("left", hold=0.1)
        try:
            self.assertEqual(program.wait(e2e.HUNG), 0)
        except subprocess.TimeoutExpired:
            self.fail("still running after its close button was clicked")

    def test_a_wayland_session_without_its_compositor_falls_back_to_x11_saying_so(self):
        # The session's Wayland display answers no more; its XWayland still does.
        weston, program, area = self.run_on(1, xwayland=False, session=True, socket="wayland-gone")
        weston.screenshot(f"{self.dir}/through-xwayland.png")
        lines = program.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^danglewick: Wayland did not start \(.+\); using X11 "
                                   r"\(XWayland on a Wayland desktop\) instead$")

    def test_through_xwayland_at_scale_2_scaled_once(self):
        # Weston doubles an X window itself, smoothing its edge by a pixel; the program, seeing
        # no Xft.dpi, leaves it at 512.
        weston, program, (wx, wy, width, height) = self.run_on(2, xwayland=True)
        weston.screenshot(f"{self.dir}/xwayland-scale-2.png")
        self.assertTrue(1020 <= width <= 1024 and 1020 <= height <= 1024, (width, height))


if __name__ == "__main__":
    e2e.main()
