#!/usr/bin/python3
"""The test kit's own promises that the other suites lean on: the launcher prefix, waiting,
percentiles, CPU time, the pointer and keys as XTEST delivers them, a window's frames, and a
guarded X server.

    /usr/bin/python3 testkit_test.py --shots DIR [TestClass[.test_method] ...]
"""

import glob
import os
import runpy
import shutil
import subprocess
import time
import unittest
from unittest import mock

from Xlib import X, XK

from testkit import programs, suite
from testkit.timing import percentile, wait_until
from testkit.xsession import WHEEL_TOWARD, XSession

SHOTS = None


class LauncherTest(unittest.TestCase):
    """DANGLEWICK_LAUNCHER is a prefix in shell quoting, split but never run by a shell."""

    def test_the_prefix_goes_in_front_split_as_a_shell_would_without_expanding_it(self):
        cases = [
            ("", ["/bin/sh", "-c", 'echo "$KIT"'], ""),
            ("env KIT=plain", ["env", "KIT=plain", "/bin/sh", "-c", 'echo "$KIT"'], "plain"),
            ("env 'KIT=two words'", ["env", "KIT=two words", "/bin/sh", "-c", 'echo "$KIT"'],
             "two words"),
            ("env KIT=$HOME;true", ["env", "KIT=$HOME;true", "/bin/sh", "-c", 'echo "$KIT"'],
             "$HOME;true"),
        ]
        for launcher, argv, said in cases:
            with self.subTest(launcher=launcher):
                env = {k: v for k, v in os.environ.items() if k != "KIT"}
                env[programs.LAUNCHER] = launcher
                with mock.patch.dict(os.environ, env, clear=True):
                    self.assertEqual(programs.command("/bin/sh", "-c", 'echo "$KIT"'), argv)
                    result = programs.run("/bin/sh", "-c", 'echo "$KIT"', timeout=10)
                self.assertEqual((result.returncode, result.stdout), (0, said + "\n"))


class TimingTest(unittest.TestCase):
    def test_wait_until_returns_the_value_or_times_out_on_the_monotonic_clock(self):
        polls = iter([None, 0, "done"])
        self.assertEqual(wait_until(lambda: next(polls), 5, interval=0.001), "done")
        started = time.monotonic()
        with self.assertRaisesRegex(TimeoutError, "the impossible"):
            wait_until(lambda: None, 0.2, interval=0.01, what="the impossible")
        self.assertGreaterEqual(time.monotonic() - started, 0.2)

    def test_percentiles(self):
        values = list(range(101, 0, -1))  # 1 … 101, in any order
        self.assertEqual((percentile(values, 50), percentile(values, 90)), (51, 91))
        self.assertEqual(percentile([2.0, 4.0], 50), 3.0)
        self.assertEqual(percentile([7.0], 99), 7.0)
        self.assertIsNone(percentile([], 50))

    def test_cpu_seconds_agree_with_the_process_clock(self):
        # Work until this process has used 0.3 s of CPU, however busy the machine is; the two
        # counts agree to the kernel's tick (10 ms) or so.
        before, clock = programs.cpu_seconds(os.getpid()), time.process_time()
        while time.process_time() - clock < 0.3:
            pass
        used, clocked = programs.cpu_seconds(os.getpid()) - before, time.process_time() - clock
        self.assertAlmostEqual(used, clocked, delta=0.05)


def workdir(test):
    path = os.path.join(SHOTS, test.id().split(".", 1)[1])
    shutil.rmtree(path, ignore_errors=True)
    return path


class InputTest(unittest.TestCase):
    """What a window of our own receives when the kit drives the pointer and the keyboard."""

    INPUT = (X.ButtonPress, X.ButtonRelease, X.KeyPress, X.KeyRelease)

    def setUp(self):
        self.x = XSession(workdir(self))
        self.addCleanup(self.x.close)
        self.win = self.x.make_window(100, 100, 200, 200,
                                      event_mask=(X.ButtonPressMask | X.ButtonReleaseMask
                                                  | X.KeyPressMask | X.KeyReleaseMask))
        self.x.move(200, 200)

    def events(self, count):
        """The next `count` button and key events of the window: (type, button or keycode,
        server time)."""
        seen = []

        def more():
            while self.x.dpy.pending_events():
                e = self.x.dpy.next_event()
                if e.type in self.INPUT:
                    seen.append((e.type, e.detail, e.time))
            return len(seen) >= count
        wait_until(more, 5, interval=0.01, what=f"{count} input events")
        return seen

    def test_a_click_without_hold_comes_as_press_and_release_back_to_back(self):
        self.x.click("left", hold=0)
        (press, b1, t1), (release, b2, t2) = self.events(2)
        self.assertEqual((press, release, b1, b2), (X.ButtonPress, X.ButtonRelease, 1, 1))
        self.assertLessEqual(t2 - t1, 1, "the release came a while after the press")

    def test_a_held_click_and_the_wheel(self):
        self.x.click("right", hold=0.1)
        self.x.wheel(-2)
        seen = self.events(6)
        self.assertEqual([(t, b) for t, b, _ in seen],
                         [(X.ButtonPress, 3), (X.ButtonRelease, 3)]
                         + [(X.ButtonPress, WHEEL_TOWARD), (X.ButtonRelease, WHEEL_TOWARD)] * 2)
        self.assertGreaterEqual(seen[1][2] - seen[0][2], 90, "held for 0.1 s")
        self.assertEqual(self.x.pointer(), (200, 200))

    def test_a_key_combination_holds_its_modifiers_around_the_key(self):
        self.x.focus(self.win)
        self.x.key("ctrl+q")
        code = self.x.dpy.keysym_to_keycode
        ctrl, q = code(XK.XK_Control_L), code(XK.XK_q)
        self.assertEqual([(t, k) for t, k, _ in self.events(4)],
                         [(X.KeyPress, ctrl), (X.KeyPress, q), (X.KeyRelease, q),
                          (X.KeyRelease, ctrl)])


class FramesTest(unittest.TestCase):
    def test_a_frame_is_a_change_of_the_whole_window_even_where_another_covers_it(self):
        with XSession(workdir(self)) as x:
            win = x.make_window(10, 10, 64, 48)
            x.make_window(30, 20, 8, 8)  # over a part of it: its changes come in pieces
            frames = x.frames(win)
            gc = win.create_gc(foreground=x.dpy.screen().black_pixel)
            for part in ((0, 0, 64, 48), (0, 0, 10, 10), (0, 0, 64, 48)):
                win.fill_rectangle(gc, *part)  # the second, a part of the window, is no frame
            x.dpy.flush()
            wait_until(lambda: frames.count() >= 2, 5, interval=0.01, what="two frames")
            with self.assertRaisesRegex(TimeoutError, "the impossible"):
                frames.wait(1, timeout=0.2, what="the impossible")
            self.assertEqual(len(frames.times), 2)


class GuardedSessionTest(unittest.TestCase):
    def test_lets_in_its_own_clients_and_no_others(self):
        with XSession(workdir(self), guarded=True) as x:
            def connects(env):
                return subprocess.run(["xdpyinfo"], env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=10).returncode == 0
            self.assertTrue(connects(x.env()), "a program started in the session")
            self.assertFalse(connects(x.env(XAUTHORITY=os.devnull)), "a client without cookie")


class ScriptsTest(unittest.TestCase):
    """The scripts lean on the kit too, but nothing else runs them: each must at least load."""

    def test_every_python_script_loads_with_its_imports(self):
        scripts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts")
        for path in sorted(p for p in glob.glob(os.path.join(scripts, "*")) if os.path.isfile(p)):
            with open(path, "rb") as f:
                if "python" not in f.readline().decode(errors="replace"):
                    continue
            with self.subTest(script=os.path.basename(path)):
                runpy.run_path(path, run_name="loaded")


def configure(args):
    global SHOTS
    SHOTS = args.shots


if __name__ == "__main__":
    suite.main(__doc__, configure, [("--shots", "folder for the X servers' logs", suite.FOLDER)])
