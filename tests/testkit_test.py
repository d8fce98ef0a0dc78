#!/usr/bin/python3
"""The test kit's own promises that the other suites lean on: the launcher prefix, waiting,
percentiles, CPU time, the pointer and keys as XTEST delivers them, clicks confirmed whether or
not the window presents anything, a window's frames, the pixel scans, and a guarded X server.

    /usr/bin/python3 testkit_test.py --shots DIR [TestClass[.test_method] ...]
"""

import glob
import os
import runpy
import shutil
import subprocess
import threading
import time
import unittest
from unittest import mock

from PIL import Image
from Xlib import X, XK, display as xdisplay

from testkit import programs, suite
from testkit.pixels import BLACK, ORANGE, Rope, colours, lit, mixed_blocks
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
        # Beside a click held for 0.1 s: the server may be descheduled between any two requests
        # on a loaded machine, so how short "at once" is shows only against a timed hold.
        self.x.click("left", hold=0)
        self.x.click("left", hold=0.1)
        seen = self.events(4)
        self.assertEqual([(t, b) for t, b, _ in seen],
                         [(X.ButtonPress, 1), (X.ButtonRelease, 1)] * 2)
        at_once, held = seen[1][2] - seen[0][2], seen[3][2] - seen[2][2]
        self.assertLess(at_once, held, "the release came a while after the press")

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


class Client:
    """Another X client's window, as the program's would be: black, it turns orange (one frame)
    when its left button is pressed, and presents nothing otherwise. pump() is its event loop:
    it reads what came and returns the button events seen so far, (type, button)."""

    def __init__(self, session, x, y, width, height):
        self.dpy = xdisplay.Display(session.name)
        screen = self.dpy.screen()
        self.win = screen.root.create_window(
            x, y, width, height, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
            background_pixel=screen.black_pixel,
            event_mask=X.ButtonPressMask | X.ButtonReleaseMask)
        self.gc = self.win.create_gc(foreground=0xFFC040)  # the rope's orange, as 24-bit RGB
        self.size = (width, height)
        self.win.map()
        self.dpy.sync()
        self.seen = []
        # The session's handle on the same window, for its counter and screenshots.
        self.ours = session.dpy.create_resource_object("window", self.win.id)
        wait_until(lambda: session._viewable(self.ours), 5, what="the client's window to map")

    def pump(self):
        while self.dpy.pending_events():
            e = self.dpy.next_event()
            if e.type in (X.ButtonPress, X.ButtonRelease):
                self.seen.append((e.type, e.detail))
                if e.type == X.ButtonPress and e.detail == 1:
                    self.present()
        return self.seen

    def present(self):
        self.win.fill_rectangle(self.gc, 0, 0, *self.size)
        self.dpy.flush()

    def close(self):
        self.dpy.close()


class ClickTest(unittest.TestCase):
    """A click is confirmed by a client taking presses there, not by frames: on a window at rest
    (which presents nothing) and with a press that changes nothing, it returns as promptly as on
    a moving picture; what it must show is waited for and named; a press that no client takes
    fails, naming it."""

    def setUp(self):
        self.x = XSession(workdir(self))
        self.addCleanup(self.x.close)
        self.client = Client(self.x, 100, 100, 200, 200)
        self.addCleanup(self.client.close)
        self.frames = self.x.watch(self.client.ours)
        self.x.move(200, 200)

    def orange(self):
        self.client.pump()
        return ORANGE in colours(self.x.screenshot(self.client.ours))

    def test_a_click_on_a_still_window_is_confirmed_by_what_it_must_show(self):
        self.assertEqual(self.frames.count(), 0, "the window at rest presented something")
        # A wait for frames would run out here: the window presents one frame for the press.
        self.assertTrue(self.x.click("left", shows=self.orange, what="the window to turn orange"))
        wait_until(lambda: len(self.client.pump()) == 2, 5, what="the release at the client")
        self.assertEqual(self.client.seen, [(X.ButtonPress, 1), (X.ButtonRelease, 1)])

    def test_a_click_that_changes_nothing_is_confirmed_all_the_same(self):
        for button in ("right", "middle"):
            with self.subTest(button):
                self.assertIsNone(self.x.click(button))  # no frame to wait for: none comes
        wait_until(lambda: len(self.client.pump()) == 4, 5, what="four button events")
        self.assertEqual(self.client.seen, [(X.ButtonPress, 3), (X.ButtonRelease, 3),
                                            (X.ButtonPress, 2), (X.ButtonRelease, 2)])
        self.assertEqual(self.frames.count(), 0, "a press that changes nothing made a frame")
        self.assertEqual(self.x.buttons_down(), set())

    def test_a_press_no_client_takes_and_a_sight_that_never_comes_fail_naming_them(self):
        with self.assertRaisesRegex(TimeoutError, "waiting for the window to turn orange"):
            self.x.click("right", shows=self.orange, what="the window to turn orange",
                         timeout=0.3)
        self.x.move(900, 700)  # over the bare root window, which no client listens on
        with self.assertRaisesRegex(RuntimeError,
                                    r"the left press at \(900, 700\) would reach no window"):
            self.x.click("left")
        self.assertEqual(self.x.buttons_down(), set(), "left down after the failed click")

    def test_a_hold_sees_every_frame_of_its_span_and_a_still_picture_ends_it_all_the_same(self):
        self.x.down("left")
        self.assertEqual(self.x.buttons_down(), {1})
        # Still: the span yields once, at its end.
        started = time.monotonic()
        self.assertEqual(list(self.frames.during(0.3)), [0])
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        # Moving: every frame of the span, then its end.
        painter = threading.Thread(target=lambda: [self.client.present() for _ in range(3)])
        painter.start()
        seen = list(self.frames.during(1.0))
        painter.join()
        self.assertEqual(seen[-1], 3, seen)
        self.assertEqual(seen[:-1], sorted(set(seen[:-1])), seen)
        self.x.up("left")
        self.assertEqual(self.x.buttons_down(), set())


class PixelsTest(unittest.TestCase):
    def test_the_scans_find_the_rope_strays_and_mixed_blocks(self):
        image = Image.new("RGB", (8, 6), BLACK)
        for point in ((2, 1), (2, 2), (3, 4)):
            image.putpixel(point, ORANGE)
        image.putpixel((6, 5), (255, 192, 65))  # one off in one channel: not the rope
        rope = Rope(image)
        self.assertEqual((rope.count, rope.left, rope.right, rope.top, rope.bottom),
                         (3, 2, 3, 1, 4))
        self.assertEqual(rope.points, [(2, 1), (2, 2), (3, 4)])
        self.assertEqual(colours(image), {BLACK, ORANGE, (255, 192, 65)})
        self.assertEqual(lit(image), {(2, 1), (2, 2), (3, 4), (6, 5)})
        self.assertIsNone(Rope(Image.new("RGB", (4, 4), BLACK)).top)
        big = image.resize((24, 18), Image.Resampling.NEAREST)
        self.assertEqual(mixed_blocks(big, 3), [])
        big.putpixel((1, 2), ORANGE)  # in the first block, black
        big.putpixel((23, 17), ORANGE)  # the last block's last pixel
        self.assertEqual(mixed_blocks(big, 3), [(0, 0), (21, 15)])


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
