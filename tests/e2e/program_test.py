#!/usr/bin/python3
"""End to end: the real program in a private Xvfb, driven the way a user drives it.

    /usr/bin/python3 program_test.py --program PATH --version X.Y.Z --shots DIR [--sanitizers S]
                                     [TestClass[.test_method] ...]

Every test starts its own X server (1024 x 768, no window manager), so tests can run in
parallel. Screenshots, the server's log and the program's stderr go to DIR/<Class>.<method>/.
Timings are deadlines on polled conditions, never fixed waits, so slow builds (AddressSanitizer)
pass too.
"""

import functools
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, Xatom

from testkit import suite, target
from testkit.cli import check_command_line
from testkit.pixels import BLACK, ORANGE, Rope, colours
from testkit.programs import describe, run, without_display
from testkit.timing import wait_until
from testkit.xsession import XSession, unused_display_number

PROGRAM = None
VERSION = None
SHOTS = None
SANITIZERS = set()  # those the program is built with, as -fsanitize= names them
NOMEMORY = ""  # tests/e2e/nomemory.cpp, built as a library to preload ("": not built)

CAPTION = "Danglewick"
CLIENT = (512, 512)
# No window manager: the centred window's client area starts at ((1024 - 512) / 2, (768 - 512) / 2).
CENTRED = (256, 128)
# The rope is the same in every run; its 37 rest lengths add up to 233 px.
ROPE_DROP = 233
# A branch is 4 segments of 4.8 to 7.5 px each.
BRANCH_DROP = (19, 31)
# Where the tests hang the rope, in window pixels: away from the start-up pointer (256, 256),
# and with room below for the rope and a branch.
HANG = (200, 140)

# Ending (or failing to start) takes well under a second on an idle machine, but a loaded one
# stretches it past any bound that would catch a mere wait (2.01-2.77 s seen under parallel
# suites): the tests assert how the program ends, and fail on a hang alone.
PROMPT = 2.0
PROMPT_SANITIZED = 5.0
# How long a program that should end gets before it counts as hung.
HUNG = 10
# Under wine, starting and ending a process are wine's work (its server, its own libraries),
# up to 20 s on a loaded machine when its server starts cold, and a window's destruction waits
# 2 s for a window manager to withdraw it, which Xvfb lacks. There the bounds only catch a hang
# (set in main()).
WINDOWS = False
EMULATED = False  # a program for another CPU, under qemu-user
WINE_PROMPT = 25.0
WINE_HUNG = 60

# Mesa without its OpenGL driver: Mesa 22 looks for the driver in LIBGL_DRIVERS_PATH alone;
# Mesa 25 no longer reads that, and GALLIUM_DRIVER naming no driver takes it away there.
NO_DRIVER = {"LIBGL_DRIVERS_PATH": "/nonexistent", "GALLIUM_DRIVER": "nonexistent"}

# Signals that dump core: a program killed by one of these crashed.
CRASH_SIGNALS = {signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGILL, signal.SIGFPE,
                 signal.SIGQUIT, signal.SIGTRAP, signal.SIGSYS}


def address_sanitized():
    """Whether the program is built with AddressSanitizer, which reserves terabytes of address
    space and needs file descriptors of its own at exit."""
    return "address" in SANITIZERS


def x_display_only(test):
    """For a test of what the program does with its X display: a Windows build has none of its
    own (under wine, the display is wine's), so there the test is skipped."""
    @functools.wraps(test)
    def guarded(self):
        if WINDOWS:
            self.skipTest(target.NO_X_DISPLAY)
        return test(self)
    return guarded


class ProgramTest(unittest.TestCase):
    """A fresh X server per test; the program started in it by launch()."""

    SESSION = {}  # XSession's options for this class's servers

    def setUp(self):
        self.dir = os.path.join(SHOTS, self.id().split(".", 1)[1])
        shutil.rmtree(self.dir, ignore_errors=True)
        self.x = None
        self.new_session(self.dir)

    def new_session(self, workdir, **options):
        """A new X server, in place of the previous one (closed with its programs)."""
        if self.x is not None:
            self.x.close()
        self.x = XSession(workdir, **{**self.SESSION, **options})
        self.addCleanup(self.x.close)
        self.shots = 0

    def launch(self, env=None, preexec=None, first_frame=20, size=None):
        """Starts the program and waits for its first frame; with `size`, for its window to take
        that size first (no picture is taken before: one taken as the window shrinks asks for
        more than it has, which X refuses with BadMatch)."""
        started = time.monotonic()
        self.program = self.x.start(PROGRAM, env=env, preexec=preexec)
        self.win = self.x.find_window(CAPTION, timeout=20, program=self.program)
        if size:
            wait_until(lambda: self.x.size(self.win) == size, 20, what=f"the window at {size}")
        self.origin = self.x.origin(self.win)
        self.frames = self.x.watch(self.win)
        self.wait_rope(lambda r: r.count > 0, "the first frame", timeout=first_frame)
        self.first_frame = time.monotonic() - started
        self.shot("first-frame")

    def screen(self, x, y):
        """Window pixel (x, y) in screen pixels."""
        return self.origin[0] + x, self.origin[1] + y

    def point_at(self, x, y):
        self.x.move(*self.screen(x, y))

    def shot(self, label=None):
        """A screenshot of the window (saved when labelled), summarised as a Rope."""
        path = None
        if label:
            self.shots += 1
            path = os.path.join(self.x.workdir, f"{self.shots:02d}-{label}.png")
        image = self.x.screenshot(self.win, path)
        rope = Rope(image)
        rope.image = image
        return rope

    def wait_rope(self, predicate, what, timeout=10):
        last = [None]

        def check():
            if not self.program.running():
                self.fail(f"the program ended while waiting for {what}: "
                          f"{describe(self.program.proc.returncode)}, "
                          f"stderr {self.program.stderr()!r}")
            last[0] = self.shot()
            return last[0] if predicate(last[0]) else None
        try:
            return wait_until(check, timeout, interval=0.05, what=what)
        except TimeoutError as e:
            self.shot("timeout")
            self.fail(f"{e}; last frame: {last[0]}")

    def assert_clean_stderr(self, text):
        for marker in ("Sanitizer", "runtime error:"):
            self.assertNotIn(marker, text, "sanitizer report on stderr")

    def rest(self, x, y, timeout=40):
        """Points at window pixel (x, y) and waits until the rope hangs straight below it.

        The rope starts as a vertical chain hanging from (0, 0) and swings towards the pointer;
        it is heavily damped and comes to rest in about six seconds at 60 frames a second. Every
        frame seen on the way is checked for stray colours.
        """
        self.point_at(x, y)
        started = time.monotonic()
        strays = set()
        swinging = []

        def straight(rope):
            strays.update(colours(rope.image) - {BLACK, ORANGE})
            if not swinging and time.monotonic() - started > 0.5:
                swinging.append(self.shot("swinging"))
            return (rope.count and rope.top == y and rope.left >= x - 1 and rope.right <= x + 1)

        self.wait_rope(straight, f"the rope to hang straight below ({x}, {y})", timeout)
        rope = self.shot("at-rest")
        print(f"rope at rest {time.monotonic() - started:.1f} s after the pointer moved",
              file=sys.stderr)
        self.assertEqual(strays, set(), "colours other than black and the rope's orange")
        return rope


class WindowTest(ProgramTest):  # ctest: smoke
    def test_caption_size_resizable_and_centred(self):
        self.launch()
        print(f"first frame {self.first_frame:.2f} s after start", file=sys.stderr)
        dpy = self.x.dpy
        self.assertEqual(self.x.captions().count(CAPTION), 1)
        self.assertEqual(self.win.get_wm_name(), CAPTION)
        self.assertEqual(self.win.get_full_text_property(dpy.intern_atom("_NET_WM_NAME")),
                         CAPTION)
        self.assertEqual(self.x.size(self.win), CLIENT)
        # Offered to be resized and maximised: no largest size, and a least one (wine keeps
        # a Windows program's to itself).
        hints = self.win.get_wm_normal_hints()
        P_MIN_SIZE, P_MAX_SIZE = 16, 32
        self.assertFalse(hints.flags & P_MAX_SIZE, "a largest size keeps it from maximising")
        if not WINDOWS:
            self.assertTrue(hints.flags & P_MIN_SIZE, f"no least size: flags {hints.flags:#x}")
            self.assertEqual((hints.min_width, hints.min_height), (128, 128))
        if WINDOWS:
            # Windows centres the window with its frame, whose title bar makes it taller
            # above the client area than below (wine reports the frame of the style even where
            # no X window manager draws one).
            self.assertEqual(self.origin[0], CENTRED[0])
            self.assertTrue(CENTRED[1] < self.origin[1] <= CENTRED[1] + 20, self.origin)
        else:
            self.assertEqual(self.origin, CENTRED)
        # Without it in WM_PROTOCOLS a window manager kills the client instead of asking it.
        self.assertTrue(self.x.supports_delete(self.win), "WM_DELETE_WINDOW not in WM_PROTOCOLS")

    def test_leaves_the_compositor_on_and_shows_its_icon(self):
        self.launch()
        dpy = self.x.dpy
        bypass = self.win.get_full_property(dpy.intern_atom("_NET_WM_BYPASS_COMPOSITOR"),
                                            X.AnyPropertyType)
        self.assertIn(bypass.value[0] if bypass else 0, (0, 2),
                      "the window asks the compositor to step aside")
        icon = self.win.get_full_property(dpy.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
        self.assertIsNotNone(icon, "no _NET_WM_ICON")
        width, height, *argb = icon.value
        # Under wine the X icon is wine's rendering of the Windows one, at wine's icon size.
        self.assertEqual((width, height), (32, 32) if WINDOWS else (64, 64))
        self.assertEqual(len(argb), width * height)
        # The icon: a black rounded square (transparent corners), the orange rope on it.
        opaque = [p & 0xFFFFFF for p in argb if p >> 24 == 0xFF]
        area = width * height / (64 * 64)
        self.assertEqual(argb[0] >> 24, 0, "the corner is transparent")
        self.assertGreater(opaque.count(0xFFC040), 200 * area, "orange rope")
        self.assertGreater(opaque.count(0x000000), 1000 * area, "black ground")


class RopeTest(ProgramTest):  # ctest: smoke
    def test_hangs_straight_below_the_pointer_in_orange_on_black(self):
        self.launch()
        x, y = HANG
        rope = self.rest(x, y)
        self.assertEqual(rope.image.getpixel((x, y)), ORANGE, "the rope starts at the pointer")
        self.assertEqual(rope.top, y, "nothing above the pointer")
        self.assertAlmostEqual(rope.bottom - y, ROPE_DROP, delta=6,
                               msg=f"37 segments should hang about {ROPE_DROP} px: {rope}")
        rows = {py for _, py in rope.points}
        self.assertEqual(set(range(y, rope.bottom + 1)) - rows, set(), "gaps in the rope")


class BranchTest(ProgramTest):
    """Branches hang below the tail: with the rope at rest, one branch makes it 4 segments longer.

    Branches all hang from the same point and overlap, so the screen tells "none" from "some";
    the sequences below are chosen so that each step turns one into the other.
    """

    def hang_at_rest(self):
        self.launch()
        self.x0, self.y0 = HANG
        self.base = self.rest(self.x0, self.y0).bottom

    def expect(self, branch, label, hold=0.5):
        """Waits until the rope shows a branch below its tail (or none), then checks that it
        stays so in every frame it presents in the next `hold` seconds, and at their end."""
        def shows(rope):
            if not rope.count or rope.left < self.x0 - 1 or rope.right > self.x0 + 1:
                return False  # not hanging straight from the pointer any more
            extra = rope.bottom - self.base
            return (BRANCH_DROP[0] <= extra <= BRANCH_DROP[1]) if branch else abs(extra) <= 2
        what = f"{'a' if branch else 'no'} branch below the tail ({label})"
        self.wait_rope(shows, what, timeout=5)
        # A still rope presents nothing: the span ends with one more look either way.
        for _ in self.frames.during(hold):
            rope = self.shot()
            self.assertTrue(shows(rope), f"changed on its own after {label}: {rope}, "
                            f"bottom {self.base} without a branch")
        self.shot(label)


class ClickTest(BranchTest):  # ctest: smoke
    def test_left_adds_a_branch_right_removes_it_others_do_nothing(self):
        self.hang_at_rest()
        x = self.x
        x.click("left")
        self.expect(True, "left-press")
        x.click("middle")  # no command
        x.wheel(3)
        x.wheel(-2)
        self.expect(True, "middle-and-wheel")
        x.click("right")
        self.expect(False, "right-press")
        x.click("right")  # nothing left to remove
        self.expect(False, "right-press-on-none")
        x.down("left")
        self.expect(True, "left-held", hold=1.0)
        x.up("left")
        # Held for a second, it made one branch: one right press leaves none.
        x.click("right")
        self.expect(False, "right-press-after-hold")


class QuickClickTest(BranchTest):
    def test_three_clicks_with_no_hold_hang_three_branches(self):
        # Press and release back to back, as a touchpad's tap delivers them: each falls within
        # one frame. Two frames apart, a frame that sampled the input comes between two taps.
        self.hang_at_rest()
        for n in range(3):
            self.x.click("left", hold=0)
            self.frames.wait(2, what=f"two frames after tap {n + 1}")
        self.expect(True, "three-quick-clicks")
        for n in (1, 2):
            self.x.click("right")
            self.expect(True, f"right-press-{n}-of-3")
        self.x.click("right")
        self.expect(False, "right-press-3-of-3")


class FocusTest(BranchTest):  # ctest: one entry per test
    """The focus goes to another client's window while the left button is held over ours.

    The button state resets, and afterwards no branch appears or vanishes on its own, and the
    buttons work as before.
    """

    def focus_away_while_held(self, other_under_pointer):
        self.hang_at_rest()
        x = self.x
        x.down("left")
        self.expect(True, "left-held")
        if other_under_pointer:
            # Popping up under the pointer, the other window gets the release.
            px, py = self.screen(*HANG)
            other = x.make_window(px - 4, py - 4, 8, 8)
        else:
            other = x.make_window(0, 0, 200, 100)  # beside ours: the release comes to us
        x.focus(other)
        self.assertEqual(x.focused(), other)
        self.expect(True, "focus-elsewhere")
        x.up("left")
        self.expect(True, "released", hold=1.0)
        other.destroy()
        x.focus(self.win)
        self.expect(True, "focus-back", hold=1.0)
        # Exactly one branch hangs: one right press leaves none.
        x.click("right")
        self.expect(False, "right-press")
        # The left button still works.
        x.click("left")
        self.expect(True, "left-press")
        x.click("right")
        self.expect(False, "right-press-again")

    def test_button_released_over_our_window(self):
        self.focus_away_while_held(other_under_pointer=False)

    # SDL never learns of a release that goes to another window and would swallow the next
    # press of that button: the first click after this must still add a branch.
    def test_button_released_over_the_other_window(self):
        self.focus_away_while_held(other_under_pointer=True)


class ExitTest(ProgramTest):  # ctest: smoke
    def test_close_request_and_signals_end_with_status_0(self):
        def delete_window():
            self.x.delete_window(self.win)

        def keys(combo):
            def press():
                self.x.focus(self.win)
                self.x.key(combo)
            return press

        cases = [
            ("WM_DELETE_WINDOW", delete_window),
            ("Ctrl+Q", keys("ctrl+q")),
            ("Ctrl+W", keys("ctrl+w")),
            ("SIGTERM", lambda: os.kill(self.program.pid, signal.SIGTERM)),
            ("SIGINT", lambda: os.kill(self.program.pid, signal.SIGINT)),
        ]
        for name, ask in cases:
            with self.subTest(name):
                if WINDOWS and name.startswith("SIG"):
                    self.skipTest(target.NO_SIGNALS)
                self.new_session(os.path.join(self.dir, name))
                self.launch()
                self.shot(f"before-{name}")
                asked = time.monotonic()
                ask()
                try:
                    status = self.program.wait(HUNG)
                except subprocess.TimeoutExpired:
                    self.fail(f"still running {HUNG} s after {name}")
                took = time.monotonic() - asked
                print(f"{name}: {describe(status)} after {took:.2f} s", file=sys.stderr)
                self.assertEqual(status, 0, describe(status))
                err = self.program.stderr()
                self.assert_clean_stderr(err)
                self.assertEqual(err, "")


class DisplayFaultTest(ProgramTest):  # ctest: smoke
    def test_no_usable_display_gives_one_line_and_status_1(self):
        base = without_display()
        # Short: a Wayland socket path must fit in 108 bytes.
        runtime = tempfile.mkdtemp(prefix="xdg-")
        self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
        cases = [
            ("DISPLAY unset", {}),
            ("DISPLAY empty", {"DISPLAY": ""}),
            ("no server behind DISPLAY", {"DISPLAY": f":{unused_display_number()}"}),
            # SDL would otherwise run on a driver that shows nothing: a program no one can see.
            ("dummy video driver", {"SDL_VIDEODRIVER": "dummy"}),
            ("offscreen video driver", {"SDL_VIDEODRIVER": "offscreen"}),
            ("Wayland session without a compositor",
             {"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": "wayland-93"}),
            ("Wayland display without XDG_RUNTIME_DIR",
             {"XDG_RUNTIME_DIR": None, "WAYLAND_DISPLAY": "wayland-93"}),
            ("a server that refuses our cookie",
             {"DISPLAY": f":{self.guarded_server()}", "XAUTHORITY": os.devnull}),
        ]
        if not address_sanitized():  # LeakSanitizer needs descriptors of its own at exit
            cases.append(("the server answers, but four open files at most",
                          {"DISPLAY": self.x.name, "RLIMIT_NOFILE": 4}))
        for name, extra in cases:
            with self.subTest(name):
                if WINDOWS and "SDL_VIDEODRIVER" not in extra:
                    self.skipTest(target.NO_X_DISPLAY)
                env = {k: v for k, v in {**base, **extra}.items()
                       if v is not None and k != "RLIMIT_NOFILE"}
                limit = extra.get("RLIMIT_NOFILE")

                def prepare():
                    if limit:
                        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
                started = time.monotonic()
                try:
                    result = run(PROGRAM, env=env, timeout=HUNG, preexec=prepare)
                except subprocess.TimeoutExpired:
                    self.fail(f"still running after {HUNG} s")
                took = time.monotonic() - started
                err = result.stderr
                print(f"{name}: {describe(result.returncode)} after {took:.2f} s",
                      file=sys.stderr)
                self.assertEqual(result.returncode, 1, describe(result.returncode) + f": {err!r}")
                self.assertEqual(result.stdout, "")
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, f"expected one line: {err!r}")
                self.assertTrue(lines[0].startswith("danglewick: SDL_Init(SDL_INIT_VIDEO): "),
                                lines[0])
                # The real cause, not "no display reachable".
                for words, cause in (("cookie", "Authorization"), ("four", "Too many open files"),
                                     ("XDG", "XDG_RUNTIME_DIR is not"),
                                     ("compositor", "no Wayland compositor")):
                    if words in name:
                        self.assertIn(cause, lines[0])

    def guarded_server(self):
        """The number of a new X server that lets in only clients with its cookie."""
        server = XSession(os.path.join(self.dir, "guarded"), guarded=True)
        self.addCleanup(server.close)
        return server.number

    def ours(self, err, start="danglewick: "):
        """Checks that stderr ends in one line of ours, with no report of Xlib's before it."""
        self.assertNotIn("X Error of failed request", err)
        self.assertTrue(err.endswith("\n"), repr(err))
        last = err.splitlines()[-1]
        self.assertTrue(last.startswith(start), repr(err))
        return last

    @x_display_only
    def test_faults_end_in_one_line_of_ours(self):
        """Each fault ends the program promptly, status 1, its last line ours and naming the
        call; the libraries' own lines (Mesa's reason for a missing driver) may come first."""
        cases = [
            ("indirect rendering refused", {"LIBGL_ALWAYS_INDIRECT": "1"}, None,
             f'danglewick: the display "{self.x.name}" refused X_GLXCreateContext: '),
            ("missing OpenGL driver", NO_DRIVER, None,
             f'danglewick: the display "{self.x.name}" refused '),
        ]
        # Memory running out as the rope is built. A limit on the address space (ulimit -v)
        # meets it only in a narrow band: just below, the GL driver, which does not check its
        # allocations, crashes first; so the program is made to fail the pool's first chunk.
        # (AddressSanitizer's runtime must be the first library loaded, before any preload.)
        if NOMEMORY and not address_sanitized():
            cases.append(("memory running out", {"LD_PRELOAD": NOMEMORY}, None,
                          "danglewick: Scene::Build: out of memory"))
        for name, extra, preexec, start in cases:
            with self.subTest(name):
                program = self.x.start(PROGRAM, env=self.x.env(**extra), preexec=preexec,
                                       name=name.replace(" ", "-"))
                try:
                    status = program.wait(PROMPT * 5)
                except subprocess.TimeoutExpired:
                    self.fail("still running")
                err = program.stderr()
                print(f"{name}: {describe(status)}, stderr {err!r}", file=sys.stderr)
                self.assertEqual(status, 1, describe(status))
                self.assertNotIn("\n", self.ours(err, start)[:-1])
                if "driver" not in name:
                    self.assertEqual(len(err.splitlines()), 1, err)

    @x_display_only
    def test_closed_standard_streams_do_not_hang_it(self):
        # The X connection must not take stderr's number: what libGL says would go into it.
        for name, extra, closes in (("missing driver", NO_DRIVER, 1),
                                    ("verbose libGL", {"LIBGL_DEBUG": "verbose"}, 0)):
            with self.subTest(name):
                program = self.x.start(PROGRAM, env=self.x.env(**extra),
                                       preexec=lambda: os.close(2), name=name.replace(" ", "-"))
                try:
                    if closes == 0:
                        self.win = self.x.find_window(CAPTION, timeout=20)
                        self.x.delete_window(self.win)
                    status = program.wait(PROMPT * 5)
                except subprocess.TimeoutExpired:
                    program.kill()
                    self.fail("hangs with stderr closed")
                self.assertEqual(status, closes, describe(status))
                wait_until(lambda: CAPTION not in self.x.captions(), 5, what="the window gone")

    @x_display_only
    def test_an_8_bit_display_says_so(self):
        self.new_session(os.path.join(self.dir, "depth8"), depth=8)
        program = self.x.start(PROGRAM)
        try:
            status = program.wait(PROMPT * 5)
        except subprocess.TimeoutExpired:
            self.fail("still running on an 8-bit display")
        err = program.stderr()
        self.assertEqual(status, 1, describe(status))
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertTrue(err.startswith("danglewick: SDL_CreateWindow: "), err)
        self.assertIn("no OpenGL visual at its colour depth of 8 bits", err)

    @x_display_only
    def test_window_destroyed_by_another_client(self):
        self.launch()
        self.win.destroy()  # by the test's own connection: another client
        self.x.dpy.sync()
        try:
            status = self.program.wait(PROMPT * 5)
        except subprocess.TimeoutExpired:
            self.fail("still running without its window")
        err = self.program.stderr()
        self.assertEqual(status, 1, describe(status))
        self.assertEqual(len(err.splitlines()), 1, err)
        self.ours(err, f'danglewick: the display "{self.x.name}" refused ')

    @x_display_only
    def test_server_killed_while_running_ends_the_program(self):
        self.launch()
        self.x.down("left")  # mid-click, with the pointer grabbed
        self.wait_rope(lambda r: r.count > 0, "a frame with the button held")
        killed = time.monotonic()
        self.x.kill_server()
        try:
            status = self.program.wait(HUNG)
        except subprocess.TimeoutExpired:
            self.fail("the program hangs after its X server died")
        took = time.monotonic() - killed
        err = self.program.stderr()
        print(f"server killed: {describe(status)} after {took:.2f} s, stderr {err!r}",
              file=sys.stderr)
        self.assertFalse(status < 0 and -status in CRASH_SIGNALS, f"crashed: {describe(status)}")
        self.assertNotEqual(status, 0, "a lost display is a failure")
        self.assert_clean_stderr(err)
        # One line in our words, not Xlib's.
        self.assertEqual(err, f'danglewick: lost the connection to the display "{self.x.name}"\n')


class CommandLineTest(unittest.TestCase):  # ctest: smoke
    def test_answers_before_opening_a_window(self):
        check_command_line(self, PROGRAM, VERSION, timeout=HUNG)

    def test_an_answer_that_cannot_be_written_says_why(self):
        with open("/dev/full", "w") as full:
            result = run(PROGRAM, "--help", stdout=full, timeout=HUNG)
        self.assertEqual(result.returncode, 1, describe(result.returncode))
        self.assertEqual(result.stderr,
                         "danglewick: cannot write the help: No space left on device\n")


def configure(args):
    global PROGRAM, VERSION, SHOTS, SANITIZERS, NOMEMORY, WINDOWS, EMULATED, PROMPT, HUNG
    PROGRAM = os.path.abspath(args.program)
    VERSION = args.version
    SHOTS = args.shots
    SANITIZERS = set(filter(None, args.sanitizers.split(",")))
    NOMEMORY = os.path.abspath(args.nomemory) if args.nomemory else ""
    if SANITIZERS:
        PROMPT = PROMPT_SANITIZED
    WINDOWS = target.is_windows(PROGRAM)
    EMULATED = target.is_emulated(PROGRAM)
    if WINDOWS:
        PROMPT, HUNG = WINE_PROMPT, WINE_HUNG


# The command line, shared with the other files of window tests (input_test.py, scale_test.py,
# idle_test.py).
OPTIONS = [
    ("--program", "the danglewick executable"),
    ("--version", "the project version"),
    ("--shots", "folder for screenshots and logs", suite.FOLDER),
    ("--sanitizers", "the sanitizers the program is built with (address,undefined)", ""),
    ("--nomemory", "a library that, preloaded, refuses the rope's first 4 MiB chunk", ""),
]


def main():
    """Runs the tests of the __main__ module with this file's options: this file's, or those of
    another file of window tests that builds on it."""
    suite.main(__doc__, configure, OPTIONS)


if __name__ == "__main__":
    main()
