#!/usr/bin/python3
"""End to end: the real program in a private Xvfb, driven the way a user drives it.

    /usr/bin/python3 program_test.py --program PATH --version X.Y.Z --shots DIR [--sanitized]
                                     [TestClass[.test_method] ...]

Every test starts its own X server (1024 x 768, no window manager), so tests can run in
parallel. Screenshots, the server's log and the program's stderr go to DIR/<Class>.<method>/.
Timings are deadlines on polled conditions, never fixed waits, so slow builds (AddressSanitizer)
pass too.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from testkit.cli import check_command_line
from testkit.pixels import BLACK, ORANGE, Rope, colours
from testkit.programs import describe, run, without_display
from testkit.timing import wait_until
from testkit.xsession import XSession, unused_display_number

PROGRAM = None
VERSION = None
SHOTS = None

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

# Ending (or failing to start) takes well under a second; twice that leaves room for a loaded
# machine, and still catches a wait or a hang. A sanitizer build is slower and checks for leaks
# on its way out: on a loaded machine it takes up to about 1.2 s, so it gets 5 s (--sanitized).
PROMPT = 2.0
PROMPT_SANITIZED = 5.0

# Signals that dump core: a program killed by one of these crashed.
CRASH_SIGNALS = {signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGILL, signal.SIGFPE,
                 signal.SIGQUIT, signal.SIGTRAP, signal.SIGSYS}


class ProgramTest(unittest.TestCase):
    """A fresh X server per test; the program started in it by launch()."""

    def setUp(self):
        self.dir = os.path.join(SHOTS, self.id().split(".", 1)[1])
        shutil.rmtree(self.dir, ignore_errors=True)
        self.x = None
        self.new_session(self.dir)

    def new_session(self, workdir):
        """A new X server, in place of the previous one (closed with its programs)."""
        if self.x is not None:
            self.x.close()
        self.x = XSession(workdir)
        self.addCleanup(self.x.close)
        self.shots = 0

    def launch(self):
        started = time.monotonic()
        self.program = self.x.start(PROGRAM)
        self.win = self.x.find_window(CAPTION, timeout=20, program=self.program)
        self.origin = self.x.origin(self.win)
        self.wait_rope(lambda r: r.count > 0, "the first frame", timeout=20)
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


class WindowTest(ProgramTest):
    def test_caption_size_fixed_size_and_centred(self):
        self.launch()
        print(f"first frame {self.first_frame:.2f} s after start", file=sys.stderr)
        dpy = self.x.dpy
        self.assertEqual(self.x.captions().count(CAPTION), 1)
        self.assertEqual(self.win.get_wm_name(), CAPTION)
        self.assertEqual(self.win.get_full_text_property(dpy.intern_atom("_NET_WM_NAME")),
                         CAPTION)
        self.assertEqual(self.x.size(self.win), CLIENT)
        hints = self.win.get_wm_normal_hints()
        P_MIN_SIZE, P_MAX_SIZE = 16, 32
        self.assertTrue(hints.flags & P_MIN_SIZE and hints.flags & P_MAX_SIZE,
                        f"min and max size hints not set: flags {hints.flags:#x}")
        self.assertEqual((hints.min_width, hints.min_height), CLIENT)
        self.assertEqual((hints.max_width, hints.max_height), CLIENT)
        self.assertEqual(self.origin, CENTRED)
        # Without it in WM_PROTOCOLS a window manager kills the client instead of asking it.
        self.assertTrue(self.x.supports_delete(self.win), "WM_DELETE_WINDOW not in WM_PROTOCOLS")


class RopeTest(ProgramTest):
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
        stays so for `hold` seconds."""
        def shows(rope):
            if not rope.count or rope.left < self.x0 - 1 or rope.right > self.x0 + 1:
                return False  # not hanging straight from the pointer any more
            extra = rope.bottom - self.base
            return (BRANCH_DROP[0] <= extra <= BRANCH_DROP[1]) if branch else abs(extra) <= 2
        what = f"{'a' if branch else 'no'} branch below the tail ({label})"
        self.wait_rope(shows, what, timeout=5)
        deadline = time.monotonic() + hold
        while time.monotonic() < deadline:
            rope = self.shot()
            self.assertTrue(shows(rope), f"changed on its own after {label}: {rope}, "
                            f"bottom {self.base} without a branch")
            time.sleep(0.05)
        self.shot(label)


class ClickTest(BranchTest):
    def test_left_adds_a_branch_right_removes_it_others_do_nothing(self):
        self.hang_at_rest()
        x = self.x
        x.click(1)
        self.expect(True, "left-press")
        x.click(2)  # middle: no command
        x.wheel(3)
        x.wheel(-2)
        self.expect(True, "middle-and-wheel")
        x.click(3)
        self.expect(False, "right-press")
        x.click(3)  # nothing left to remove
        self.expect(False, "right-press-on-none")
        x.down(1)
        self.expect(True, "left-held", hold=1.0)
        x.up(1)
        # Held for a second, it made one branch: one right press leaves none.
        x.click(3)
        self.expect(False, "right-press-after-hold")


class FocusTest(BranchTest):  # ctest: one entry per test
    """The focus goes to another client's window while the left button is held over ours.

    The button state resets, and afterwards no branch appears or vanishes on its own, and the
    buttons work as before.
    """

    def focus_away_while_held(self, other_under_pointer):
        self.hang_at_rest()
        x = self.x
        x.down(1)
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
        x.up(1)
        self.expect(True, "released", hold=1.0)
        other.destroy()
        x.focus(self.win)
        self.expect(True, "focus-back", hold=1.0)
        # Exactly one branch hangs: one right press leaves none.
        x.click(3)
        self.expect(False, "right-press")
        # The left button still works.
        x.click(1)
        self.expect(True, "left-press")
        x.click(3)
        self.expect(False, "right-press-again")

    def test_button_released_over_our_window(self):
        self.focus_away_while_held(other_under_pointer=False)

    # SDL never learns of a release that goes to another window and would swallow the next
    # press of that button: the first click after this must still add a branch.
    def test_button_released_over_the_other_window(self):
        self.focus_away_while_held(other_under_pointer=True)


class ExitTest(ProgramTest):
    def test_close_request_and_signals_end_with_status_0(self):
        def delete_window():
            self.x.delete_window(self.win)

        cases = [
            ("WM_DELETE_WINDOW", delete_window),
            ("SIGTERM", lambda: os.kill(self.program.pid, signal.SIGTERM)),
            ("SIGINT", lambda: os.kill(self.program.pid, signal.SIGINT)),
        ]
        for name, ask in cases:
            with self.subTest(name):
                self.new_session(os.path.join(self.dir, name))
                self.launch()
                self.shot(f"before-{name}")
                asked = time.monotonic()
                ask()
                try:
                    status = self.program.wait(10)
                except subprocess.TimeoutExpired:
                    self.fail(f"still running 10 s after {name}")
                took = time.monotonic() - asked
                self.assertEqual(status, 0, describe(status))
                self.assertLess(took, PROMPT, f"took {took:.2f} s to end")
                err = self.program.stderr()
                self.assert_clean_stderr(err)
                self.assertEqual(err, "")


class DisplayFaultTest(ProgramTest):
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
        ]
        for name, extra in cases:
            with self.subTest(name):
                started = time.monotonic()
                try:
                    result = run(PROGRAM, env={**base, **extra}, timeout=10)
                except subprocess.TimeoutExpired:
                    self.fail("still running after 10 s")
                took = time.monotonic() - started
                err = result.stderr
                print(f"{name}: {describe(result.returncode)} after {took:.2f} s",
                      file=sys.stderr)
                self.assertEqual(result.returncode, 1, describe(result.returncode) + f": {err!r}")
                self.assertLess(took, PROMPT, f"took {took:.2f} s to fail")
                self.assertEqual(result.stdout, "")
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, f"expected one line: {err!r}")
                self.assertTrue(lines[0].startswith("danglewick: SDL_Init(SDL_INIT_VIDEO): "),
                                lines[0])

    def test_server_killed_while_running_ends_the_program(self):
        self.launch()
        self.x.down(1)  # mid-click, with the pointer grabbed
        self.wait_rope(lambda r: r.count > 0, "a frame with the button held")
        killed = time.monotonic()
        self.x.kill_server()
        try:
            status = self.program.wait(10)
        except subprocess.TimeoutExpired:
            self.fail("the program hangs after its X server died")
        took = time.monotonic() - killed
        err = self.program.stderr()
        print(f"server killed: {describe(status)} after {took:.2f} s, stderr {err!r}",
              file=sys.stderr)
        self.assertFalse(status < 0 and -status in CRASH_SIGNALS, f"crashed: {describe(status)}")
        self.assertNotEqual(status, 0, "a lost display is a failure")
        self.assert_clean_stderr(err)
        self.assertLess(took, PROMPT, f"took {took:.2f} s to end")
        # One line in our words, not Xlib's.
        self.assertEqual(err, f'danglewick: lost the connection to the display "{self.x.name}"\n')


class CommandLineTest(unittest.TestCase):
    def test_answers_before_opening_a_window(self):
        check_command_line(self, PROGRAM, VERSION)


def main():
    global PROGRAM, VERSION, SHOTS, PROMPT
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="the danglewick executable")
    parser.add_argument("--version", required=True, help="the project version")
    parser.add_argument("--shots", required=True, help="folder for screenshots and logs")
    parser.add_argument("--sanitized", action="store_true", help="a sanitizer build: slower")
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    VERSION = args.version
    SHOTS = os.path.abspath(args.shots)
    if args.sanitized:
        PROMPT = PROMPT_SANITIZED
    os.makedirs(SHOTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
