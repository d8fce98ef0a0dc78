// The pointer tracker: what one update reads, in which order, and the values it derives.
#include "app/mousestate.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "scriptedprocess.hpp"

namespace {

using Mousestate = ScriptedProcess;

// The whole log is compared, so an extra, repeated or swapped query fails as surely as a missing
// one. Nothing clears the log first, so the fixture's setup must not query the platform either.
TEST_F(Mousestate, UpdateQueriesEachInputOnceInOrder) {
    updatemousestate();
    const std::vector<std::string> expected = {"clock",   "x",       "y",    "button1",
                                               "button2", "button3", "wheel"};
    EXPECT_EQ(platform.log, expected);
}

// Movement is current minus previous, and a reset leaves the previous position at (0, 0). The
// second update therefore gives 25 - 30 = -5 and 0 - (-7) = 7.
TEST_F(Mousestate, FirstUpdateMeasuresMovementFromTheOrigin) {
    update(30, -7);
    EXPECT_EQ(mousex, 30);
    EXPECT_EQ(mousey, -7);
    EXPECT_EQ(mousedx, 30);
    EXPECT_EQ(mousedy, -7);
    update(25, 0);
    EXPECT_EQ(mousedx, -5);
    EXPECT_EQ(mousedy, 7);
}

TEST_F(Mousestate, EdgesComeOnceAndIdleCountsFromTheLastRelease) {
    update(0, 0);
    EXPECT_EQ(mouseidle, 1);
    update(0, 0, 1, 0, 1); // left and middle go down
    EXPECT_EQ(mousepressed1, 1);
    EXPECT_EQ(mousepressed2, 0);
    EXPECT_EQ(mousepressed3, 1);
    EXPECT_EQ(mousedown1, 1);
    EXPECT_EQ(mouseidle, 2) << "a press does not reset the idle count";
    update(9, 9, 1, 0, 1); // held and moved
    EXPECT_EQ(mousepressed1, 0) << "holding is not pressing again";
    // The pointer went from (0, 0) to (9, 9) in this update, yet the count still grew: movement
    // does not reset it.
    EXPECT_EQ(mouseidle, 3);
    update(9, 9, 1, 0, 0); // middle released
    EXPECT_EQ(mousereleased3, 1);
    EXPECT_EQ(mousereleased1, 0);
    EXPECT_EQ(mouseidle, 0);
    update(9, 9, 0, 0, 0);
    EXPECT_EQ(mousereleased1, 1);
    EXPECT_EQ(mousereleased3, 0);
    update(9, 9);
    EXPECT_EQ(mousereleased1, 0);
    // The left release one update earlier set the count to 0 again. Had only the middle release
    // counted, this would be 2.
    EXPECT_EQ(mouseidle, 1);
}

TEST_F(Mousestate, RestPositionHoldsWhileAnyButtonIsDown) {
    update(10, 20);
    update(11, 21, 0, 1); // the press is seen here: rest stays at the update before it
    EXPECT_EQ(mouserestx, 10);
    EXPECT_EQ(mouseresty, 20);
    update(50, 60, 0, 1);
    EXPECT_EQ(mouserestx, 10);
    // The update that sees the last button up already takes the new position, with no update of
    // delay.
    update(70, 80, 0, 0);
    EXPECT_EQ(mouserestx, 70);
    EXPECT_EQ(mouseresty, 80);
}

// The sign is opposite to that of mousedx: going from 0 to 3 gives -3. The last step, INT_MIN -
// INT_MAX, wraps to 1.
TEST_F(Mousestate, WheelDeltaIsPreviousMinusCurrentAndWraps) {
    platform.wheel = 3;
    update(0, 0);
    EXPECT_EQ(mousewheel, 3);
    EXPECT_EQ(mousewheeldelta, -3);
    platform.wheel = INT_MIN;
    update(0, 0);
    EXPECT_EQ(mousewheeldelta, static_cast<int>(3u - 0x80000000u)); // wraps, no overflow
    platform.wheel = INT_MAX;
    update(0, 0);
    EXPECT_EQ(mousewheeldelta, 1);
}

TEST_F(Mousestate, MovementAndCountsWrapAtTheExtremes) {
    update(INT_MAX, INT_MIN);
    update(INT_MIN, INT_MAX);
    EXPECT_EQ(mousedx, 1);
    EXPECT_EQ(mousedy, -1);
    // Set directly to reach the limit; the next update has no release, so it adds one and wraps.
    mouseidle = INT_MAX; // some 400 days of frames
    update(0, 0);
    EXPECT_EQ(mouseidle, INT_MIN);
}

struct DoublePressCase {
    const char* name;
    std::vector<int> presses; // clock readings of successive left presses
    std::vector<int> doubles; // mousedouble1 after each
    // A double press leaves this time alone, so it can be older than the final press: with 500,
    // 650, 800 it stays 500, and 800 still counts as a double because 300 is within 320.
    int lastpress;            // mouselastpress1 at the end
};

TEST_F(Mousestate, DoublePresses) {
    const DoublePressCase cases[] = {
        {"at the 320 ms boundary", {500, 820}, {0, 1}, 500},
        {"one past the boundary", {500, 821}, {0, 0}, 821},
        {"a third press measured from the first", {500, 650, 800}, {0, 1, 1}, 500},
        {"a third press too late starts anew", {500, 700, 900}, {0, 1, 0}, 900},
        {"across the clock's wrap", {INT_MAX - 99, INT_MIN + 100}, {0, 1}, INT_MAX - 99},
        {"from the initial state, early", {100}, {1}, 0},
    };
    for (const DoublePressCase& c : cases) {
        // Puts the last press time back to 0. Otherwise the second case's first press at 500 would
        // be measured from the 500 left by the first case and count as a double.
        resetmousestate();
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            update(0, 0, 1, 0, 0, c.presses[i]);
            EXPECT_EQ(mousepressed1, 1) << c.name;
            EXPECT_EQ(mousedouble1, c.doubles[i]) << c.name << ", press " << i;
            // The button must be seen up between presses, or the next iteration would be a hold
            // without a press edge.
            update(0, 0, 0, 0, 0, c.presses[i] + 1);
            EXPECT_EQ(mousedouble1, 0) << c.name << ": only in the update of the press";
        }
        EXPECT_EQ(mouselastpress1, c.lastpress) << c.name;
    }
}

// The right press comes 100 ms after the left one, within the 320 ms limit, so a press time shared
// between buttons would make it a double.
TEST_F(Mousestate, ButtonsKeepTheirOwnPressTimes) {
    update(0, 0, 1, 0, 0, 1000);
    update(0, 0, 0, 0, 0, 1010);
    update(0, 0, 0, 1, 0, 1100); // right: first press of its own, not a double of the left
    EXPECT_EQ(mousedouble2, 0);
    EXPECT_EQ(mouselastpress2, 1100);
    EXPECT_EQ(mouselastpress1, 1000);
}

// The left and top edges are inside, the right and bottom ones outside: with x 0 and width 512,
// 511 is in and 512 is out. A zero width or height therefore contains nothing.
TEST_F(Mousestate, MouseinrectEdges) {
    struct Case {
        int mx, my, x, y, w, h, inside;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 512, 512, 1},
        {511, 511, 0, 0, 512, 512, 1},
        {512, 0, 0, 0, 512, 512, 0},
        {0, 512, 0, 0, 512, 512, 0},
        {-1, 5, 0, 0, 512, 512, 0},
        {5, -1, 0, 0, 512, 512, 0},
        {0, 0, 0, 0, 0, 512, 0},
        {0, 0, 0, 0, 512, 0, 0},
        {5, 5, 10, 10, -3, -3, 0},
        {INT_MAX, 0, INT_MAX, 0, 1, 1, 0}, // x + w wraps
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1, 1, 1},
    };
    for (const Case& c : cases) {
        update(c.mx, c.my);
        EXPECT_EQ(mouseinrect(c.x, c.y, c.w, c.h), c.inside)
            << "(" << c.mx << "," << c.my << ") in " << c.x << "," << c.y << " " << c.w << "x"
            << c.h;
    }
    // The updates in the loop filled the log; it must be empty for the check below to concern
    // mouseinrect alone.
    platform.log.clear();
    mouseinrect(0, 0, 1, 1);
    EXPECT_TRUE(platform.log.empty()) << "tests the latest update, queries nothing";
}

} // namespace
