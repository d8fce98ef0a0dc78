// The browser edition's input and timing, without a browser: Pointer Events folded into the
// polled pointer (PointerInput) and the fixed-step schedule of animation frames (StepClock).
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/web/pointerinput.hpp"
#include "platform/web/stepclock.hpp"
#include "platform/wrap.hpp"

namespace {

using Kind = PointerInput::Kind;

/// What the frame loop would read in one frame: buttons 1, 2 and 3.
std::vector<int> sample(PointerInput& in) {
    in.beginframe();
    return {in.button(1), in.button(2), in.button(3)};
}
const std::vector<int> none{0, 0, 0}, left{1, 0, 0}, right{0, 1, 0};

TEST(WebMouse, ButtonsFollowTheMaskAndPositionEveryEvent) {
    PointerInput in;
    EXPECT_EQ(in.x(), 0);
    in.move(1, Kind::mouse, 0, 10, 20, 0);
    EXPECT_EQ(in.x(), 10);
    EXPECT_EQ(in.y(), 20);
    EXPECT_EQ(sample(in), none);
    in.down(1, Kind::mouse, 1, 11, 21, 0);
    EXPECT_EQ(sample(in), left);
    // A second button during a press arrives as a move; middle is DOM bit 4, ours 3. Two
    // presses at once take turns, one a frame.
    in.move(1, Kind::mouse, 1 | 2 | 4, -5, 600, 0);
    EXPECT_EQ(sample(in), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(sample(in), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(in.x(), -5); // captured: outside the canvas too
    EXPECT_EQ(in.y(), 600);
    in.up(1, Kind::mouse, 0, 0, 0, 0);
    EXPECT_EQ(sample(in), none);
}

TEST(WebMouse, AClickBetweenTwoFramesIsSeenOnce) {
    PointerInput in;
    in.down(1, Kind::mouse, 2, 5, 5, 0);
    in.up(1, Kind::mouse, 0, 5, 5, 0);
    EXPECT_EQ(sample(in), right);
    EXPECT_EQ(sample(in), none);
}

TEST(WebMouse, LostFocusOrCaptureReleasesEverythingAndTheWheel) {
    for (int how = 0; how < 3; ++how) {
        PointerInput in;
        in.down(7, Kind::mouse, 1 | 2, 5, 5, 0);
        in.wheel(-300, 0);
        EXPECT_EQ(sample(in), left);
        EXPECT_EQ(sample(in), (std::vector<int>{1, 1, 0}));
        if (how == 0) in.releaseall();
        if (how == 1) in.cancel(7);
        if (how == 2) in.lostcapture(7);
        EXPECT_EQ(sample(in), none) << how;
        EXPECT_EQ(in.wheelsum(), 0) << how;
    }
}

TEST(WebMouse, TheCaptureEndingAfterARelease) {
    // The browser ends the capture after every pointerup: the wheel sum must survive that.
    PointerInput in;
    in.wheel(-100, 0);
    in.down(7, Kind::mouse, 1, 5, 5, 0);
    in.up(7, Kind::mouse, 0, 5, 5, 0);
    in.lostcapture(7);
    EXPECT_EQ(sample(in), left); // the click itself is not lost either
    EXPECT_EQ(in.wheelsum(), 1);
}

TEST(WebWheel, WholeNotchesAwayFromTheUserInEveryUnit) {
    struct Case {
        std::vector<double> deltas;
        int mode, notches;
    } cases[] = {
        {{-100}, 0, 1},           // one notch up, in pixels
        {{100, 100, 100}, 0, -3}, // three down
        {{-40, -40}, 0, 0},       // a partial notch adds nothing…
        {{-40, -40, -40}, 0, 1},  // …until the parts make a whole one
        {{-3}, 1, 1},             // lines
        {{2}, 2, -2},             // pages
        {{1e300}, 0, -1000000000},
    };
    for (const Case& c : cases) {
        PointerInput in;
        for (double d : c.deltas) in.wheel(d, c.mode);
        EXPECT_EQ(in.wheelsum(), c.notches) << c.deltas.size() << " deltas in mode " << c.mode;
    }
}

TEST(WebTouch, ADragMovesWithoutPressing) {
    PointerInput in;
    in.down(3, Kind::touch, 1, 100, 100, 0);
    EXPECT_EQ(in.x(), 100);
    EXPECT_EQ(sample(in), none);
    in.move(3, Kind::touch, 1, 200, 150, 50);
    EXPECT_EQ(in.x(), 200);
    EXPECT_EQ(in.y(), 150);
    in.up(3, Kind::touch, 0, 200, 150, 100); // quick, but it moved: no tap
    EXPECT_EQ(sample(in), none);
    EXPECT_EQ(in.x(), 200); // no hover: the rope stays where the finger left it
}

TEST(WebTouch, OnlyTheFirstFingerMovesTheRope) {
    PointerInput in;
    in.down(3, Kind::touch, 1, 100, 100, 0);
    in.down(4, Kind::touch, 1, 300, 300, 0);
    in.move(4, Kind::touch, 1, 310, 310, 0);
    in.up(3, Kind::touch, 0, 120, 100, 0); // whichever lifts first
    in.move(4, Kind::touch, 1, 320, 320, 0);
    in.up(4, Kind::touch, 0, 320, 320, 0);
    EXPECT_EQ(in.x(), 120);
    EXPECT_EQ(in.y(), 100);
}

TEST(WebTouch, TapsClick) {
    struct Case {
        const char* what;
        int fingers, wiggle;
        std::int32_t duration;
        std::vector<int> click;
    } cases[] = {
        {"one-finger tap", 1, 3, 120, left},
        {"two-finger tap", 2, 3, 200, right},
        {"a long press", 1, 0, PointerInput::tapms + 1, none},
        {"a moved finger", 1, PointerInput::tapslop + 1, 100, none},
        {"three fingers", 3, 0, 100, none},
    };
    for (const Case& c : cases) {
        PointerInput in;
        const std::int32_t t0 = INT_MAX - 50; // the clock wraps during the tap
        for (int f = 0; f < c.fingers; ++f) in.down(10 + f, Kind::touch, 1, 50 * f, 50, t0);
        in.move(10, Kind::touch, 1, c.wiggle, 50, wrapadd(t0, 10));
        for (int f = 0; f < c.fingers; ++f)
            in.up(10 + f, Kind::touch, 0, 50 * f, 50, wrapadd(t0, c.duration));
        EXPECT_EQ(sample(in), c.click) << c.what;
        EXPECT_EQ(sample(in), none) << c.what;
    }
}

TEST(WebTouch, ACancelledGestureDoesNotClick) {
    for (bool lost : {false, true}) {
        PointerInput in;
        in.down(3, Kind::touch, 1, 100, 100, 0);
        lost ? in.lostcapture(3) : in.cancel(3);
        in.up(3, Kind::touch, 0, 100, 100, 50);
        EXPECT_EQ(sample(in), none) << lost;
    }
}

/// Steps run by animation frames every `ms` milliseconds for `seconds` of wall time.
int stepsat(double ms, double seconds) {
    StepClock clock(60);
    int steps = 0;
    for (double t = 1000; t <= 1000 + seconds * 1000 + 1e-9; t += ms) steps += clock.advance(t);
    return steps;
}

TEST(WebSteps, SixtyPerSecondAtAnyDisplayRate) {
    for (double hz : {30.0, 60.0, 75.0, 120.0, 144.0, 240.0, 20.0}) {
        const int steps = stepsat(1000.0 / hz, 10);
        EXPECT_GE(steps, 600) << hz << " Hz";
        EXPECT_LE(steps, 601) << hz << " Hz";
    }
}

TEST(WebSteps, JitterAroundSixtyHertzStillRunsOneStepPerFrame) {
    StepClock clock(60);
    clock.advance(0);
    for (int i = 1; i < 600; ++i)
        EXPECT_EQ(clock.advance(i * 1000.0 / 60 + (i % 2 ? 4 : -4)), 1) << "frame " << i;
}

TEST(WebSteps, APauseResumesWithOneStepNotABurst) {
    StepClock clock(60);
    int steps = 0;
    for (int i = 0; i < 60; ++i) steps += clock.advance(i * 1000.0 / 60);
    EXPECT_EQ(steps, 60);
    EXPECT_EQ(clock.advance(59 * 1000.0 / 60 + 3000), 1); // three seconds hidden
    EXPECT_EQ(clock.advance(59 * 1000.0 / 60 + 3000 + 1000.0 / 60), 1);
    StepClock back(60);
    back.advance(5000);
    EXPECT_EQ(back.advance(1000), 1); // a clock that went back restarts the schedule
}

} // namespace
