#!/usr/bin/python3
"""End to end, the program left alone: what it presents while the rope is still, and what it does
while its window cannot be seen. The same command line as program_test.py, whose fixture it uses:

    /usr/bin/python3 idle_test.py --program PATH --version X.Y.Z --shots DIR [TestClass ...]
"""

import sys
import time

from Xlib import X

import program_test
from program_test import HANG, ProgramTest
from testkit.timing import wait_until


def quiet_for(frames, seconds):
    """A predicate: true once `frames` (a testkit Frames counter) has counted no frame for
    `seconds`."""
    seen = {"count": frames.count(), "at": time.monotonic()}

    def quiet():
        count = frames.count()
        if count != seen["count"]:
            seen.update(count=count, at=time.monotonic())
        return time.monotonic() - seen["at"] >= seconds
    return quiet


def presents_over(frames, seconds):
    """How many frames `frames` counts in the next `seconds`."""
    start = frames.count()
    time.sleep(seconds)  # a span to count frames over, not a wait for them
    return frames.count() - start


def wakeups(pid):
    """How often the program's main thread (the frame loop's) has been put to sleep and woken:
    its voluntary and involuntary context switches."""
    counts = {}
    with open(f"/proc/{pid}/task/{pid}/status", encoding="ascii") as f:
        for line in f:
            key, _, value = line.partition(":")
            counts[key] = value.strip()
    return int(counts["voluntary_ctxt_switches"]) + int(counts["nonvoluntary_ctxt_switches"])


class IdleTest(ProgramTest):  # ctest: not for Windows
    def test_a_still_rope_presents_nothing_and_a_hidden_window_runs_nothing(self):
        if program_test.WINDOWS:
            self.skipTest("under wine, mapping the window is wine's business, not the program's")
        self.launch()
        dpy = self.x.dpy
        self.rest(*HANG)
        # The rope goes on swinging by less than a pixel for about 20 s more, and is shown while
        # it does; then its drawn coordinates stop changing.
        wait_until(quiet_for(self.frames, 1.0), 90, interval=0.05,
                   what="a second without a present")
        self.assertGreater(self.frames.count(), 0, "no present seen at all: the count is blind")
        still = self.shot("still")
        shown = presents_over(self.frames, 3.0)
        print(f"{shown} presents in 3 s at rest", file=sys.stderr)
        self.assertLessEqual(shown, 3, "a still rope is presented again and again")

        # Unmapped, as minimising does without a compositor: no frame, no timer.
        self.win.unmap()
        dpy.sync()
        wait_until(lambda: self.win.get_attributes().map_state == X.IsUnmapped, 5,
                   what="the window to be unmapped")
        before = wakeups(self.program.pid)
        time.sleep(3.0)  # a span to count wake-ups over, not a wait for frames
        woken = wakeups(self.program.pid) - before
        print(f"{woken} wake-ups in 3 s while unmapped", file=sys.stderr)
        self.assertTrue(self.program.running())
        # Running, the frame loop sleeps and wakes at least 60 times a second.
        self.assertLessEqual(woken, 15, "the program keeps waking while nothing can be seen")

        # Mapped again: the same picture, drawn at once (nothing keeps the window's pixels).
        mapped = time.monotonic()
        self.win.map()
        dpy.sync()
        self.wait_rope(lambda rope: rope.image.tobytes() == still.image.tobytes(),
                       "the still rope's picture again")
        print(f"picture back {1000 * (time.monotonic() - mapped):.0f} ms after mapping",
              file=sys.stderr)
        self.shot("mapped-again")


if __name__ == "__main__":
    program_test.main()
