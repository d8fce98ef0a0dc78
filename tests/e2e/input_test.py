#!/usr/bin/python3
"""The program's keys, and its clicks around a focus change, in a private Xvfb: keys and
buttons through XTEST as a keyboard and a mouse give them.

    /usr/bin/python3 input_test.py --program PATH --version X.Y.Z --shots DIR [TestClass ...]

The same arguments and helpers as program_test.py.
"""

import program_test
from program_test import BRANCH_DROP, HANG
from testkit import suite


class KeysTest(program_test.BranchTest):  # ctest: one entry per test; smoke
    def setUp(self):
        super().setUp()
        self.hang_at_rest()
        self.x.focus(self.win)

    def anchor_at(self, x, y, label):
        """Waits until the rope's top is at window pixel (x, y)."""
        self.wait_rope(lambda r: r.count and r.top == y and (x, y) in r.points,
                       f"the rope's top at ({x}, {y}) ({label})", timeout=5)
        self.shot(label)

    def test_space_enter_backspace_delete(self):
        # xsession.key sends the press and the release together: both fall within one frame.
        for press, branch in (("space", True), ("BackSpace", False), ("Return", True),
                              ("Delete", False)):
            self.x.key(press)
            self.expect(branch, press)
        # A held key is a held button, however often the server repeats it: one branch.
        self.x.key_down("space")
        self.expect(True, "space-held", hold=1.0)
        self.x.key_up("space")
        self.x.key("BackSpace")
        self.expect(False, "backspace-after-held-space")
        # Two keys between two frames: each in a frame of its own, none merged. The second
        # press comes 5 ms after the first release, as a quick typist's would at the soonest.
        self.x.key("Return")
        self.x.key("Return", after_ms=5)
        self.expect(True, "two-enters")
        self.x.key("Delete")
        self.expect(True, "one-of-two-taken")
        self.x.key("Delete")
        self.expect(False, "both-taken")

    def test_two_keys_for_one_action_held_together_press_twice(self):
        # Branches hang from one point and overlap: taking one of two away changes no pixel, and
        # a rope at rest then shows no new frame. An arrow after the key shows when the key was
        # handled: the first picture with the rope's top moved comes after it.
        self.overlap("space", "Return")
        self.expect(True, "space-and-enter-overlapping")
        self.x.key("BackSpace")
        self.x.key("Right")
        x1, y0 = self.x0 + 8, self.y0
        self.wait_rope(lambda r: r.count and r.top == y0 and (x1, y0) in r.points,
                       "the rope's top a step to the right", timeout=5)
        rope = self.shot("one-of-the-two-taken")
        self.assertGreaterEqual(rope.bottom - self.base, BRANCH_DROP[0] - 3,
                                f"the second branch is still there: {rope}")
        self.x0 = x1
        self.rest(x1, y0)  # the pointer where the key left the rope's top
        self.x.key("Return")
        self.expect(True, "two-branches-again")
        self.overlap("Delete", "BackSpace")
        self.expect(False, "delete-and-backspace-overlapping", hold=0)

    def overlap(self, first, second):
        """Presses `first`, then `second` while it is held, and lets go in the same order."""
        for name in (first, second):
            self.x.key_down(name)
        for name in (first, second):
            self.x.key_up(name)

    def test_arrows_move_the_anchor_and_the_pointer_takes_over(self):
        x0, y0 = HANG
        self.x.key("Right")
        self.anchor_at(x0 + 8, y0, "right")
        self.x.key("Up")
        self.anchor_at(x0 + 8, y0 - 8, "up")
        # Held, the key repeats at the server's rate and the anchor keeps going.
        self.x.key_down("Left")
        try:
            self.wait_rope(lambda r: r.count and r.top == y0 - 8 and
                           any(p[1] == y0 - 8 and p[0] <= x0 - 16 for p in r.points),
                           "the anchor to go on left while the key is held", timeout=10)
        finally:
            self.x.key_up("Left")
        # The next pointer movement takes over again.
        self.point_at(x0 + 40, y0 + 20)
        self.anchor_at(x0 + 40, y0 + 20, "pointer-again")
        # From there the arrows go on.
        self.x.key("Down")
        self.anchor_at(x0 + 40, y0 + 28, "down-from-the-pointer")


class KeysFirstTest(program_test.ProgramTest):
    """No pointer over the window from the start: the rope hangs from the top-left corner until
    the first key brings its top to the middle of the window's width, a quarter of its height
    down, where it hangs whole; from the first pointer movement on, the pointer leads."""

    START = (256, 128)

    def test_the_first_key_brings_the_rope_into_view(self):
        self.x.move(0, 0)  # off the window, which opens in the middle of the screen
        self.launch()
        rope = self.shot("before-any-key")
        self.assertEqual((rope.left, rope.top), (0, 0), f"hanging from the corner: {rope}")
        self.x.focus(self.win)
        self.x.key("space")
        x0, y0 = self.START
        drop = (program_test.ROPE_DROP + program_test.BRANCH_DROP[0] - 2,
                program_test.ROPE_DROP + program_test.BRANCH_DROP[1] + 6)
        self.wait_rope(lambda r: r.count and r.top == y0 and r.left >= x0 - 1 and
                       r.right <= x0 + 1 and drop[0] <= r.bottom - y0 <= drop[1],
                       f"the rope with its branch hanging whole below {self.START}", timeout=40)
        self.shot("at-rest-with-a-branch")
        # The next key is an ordinary one: the arrow steps from there.
        self.x.key("Left")
        self.wait_rope(lambda r: r.count and r.top == y0 and (x0 - 8, y0) in r.points,
                       "the rope's top a step to the left", timeout=5)
        # The pointer takes over.
        self.point_at(*HANG)
        self.wait_rope(lambda r: r.count and r.top == HANG[1] and HANG in r.points,
                       f"the rope's top at the pointer, {HANG}", timeout=5)
        self.shot("pointer")


class StrayClickTest(program_test.BranchTest):  # ctest: one entry per test
    """A right press on our window whose release goes to a window that popped up under the
    pointer: SDL still thinks the button held, and still holds the pointer for it, so a click
    elsewhere reaches us too. It is not ours; the next one on our window is."""

    def click_elsewhere_after_a_lost_release(self, hold):
        self.hang_at_rest()
        x = self.x
        x.click("left")
        self.expect(True, "left-press")
        x.down("right")
        self.expect(False, "right-held")
        px, py = self.screen(*HANG)
        other = x.make_window(px - 4, py - 4, 8, 8)
        x.focus(other)
        x.up("right")
        other.destroy()
        x.focus(self.win)
        x.click("left")
        self.expect(True, "left-press-after-the-lost-release")
        # A right click away from our window, where another program would get it.
        x.move(10, 10)
        if hold is None:
            # Held while the rope swings after the pointer, until two of our frames saw it held.
            x.down("right")
            self.frames.wait(2, what="two frames with the right button held outside the window")
            x.up("right")
        else:
            x.click("right", hold=hold)
        # Back over ours: the branch is still there, and a right click on ours counts. Through a
        # neighbouring pixel first: wine learns where the pointer is only from motion over its
        # own windows, so a warp straight back to the pixel it left from is no motion to wine,
        # and a program that saw the pointer leave (wine polls for that) never hears it return.
        self.point_at(HANG[0] + 1, HANG[1])
        self.rest(*HANG)
        self.expect(True, "after-a-click-elsewhere", hold=1.0)
        x.click("right")
        self.expect(False, "right-press-on-ours")

    def test_held_elsewhere(self):
        # Held for two of our frames, with the pointer outside the window. Not a confirmed
        # click: whether any client takes the press there depends on whether SDL still holds
        # the pointer when it comes, which either way must not count.
        self.click_elsewhere_after_a_lost_release(hold=None)

    def test_quick_elsewhere(self):
        # Pressed and released between two frames: only the release event tells.
        self.click_elsewhere_after_a_lost_release(hold=0)


if __name__ == "__main__":
    suite.main(__doc__, program_test.configure, program_test.OPTIONS)
