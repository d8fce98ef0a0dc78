/*
 * Checks the parts around the rope simulation: the pointer tracker, frame pacing, whole frames of
 * the scene and the command line. Tests on the App fixture set inputs as plain fields of a
 * scripted platform, run one update or one frame, then read the tracker's globals, the platform's
 * call log or the recorded segments. Button edges, movement and idle counts compare an update with
 * the one before it, so the order of calls within a test is part of what it checks. The pacing
 * tests pass clock readings as arguments and need no fixture, and the command line test reads its
 * answers back from temporary files.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/commandline.hpp"
#include "app/frameloop.hpp"
#include "app/mousestate.hpp"
#include "platform/pacing.hpp"
#include "platform/random.hpp"
#include "support.hpp"

namespace {

/// A fresh process: pointer tracker zeroed, generator at its start, a scripted platform and a
/// recording canvas installed.
class App : public ::testing::Test {
  protected:
    // Tracker and generator are global and outlive a test, so both are put back here; otherwise
    // results would depend on which tests ran before.
    App() : use_platform_(platform), use_canvas_(canvas) {
        resetmousestate();
        SetRandomState(randominitialstate);
    }
    /// One update with the pointer at (x, y), the given buttons held, at clock `now`.
    void update(int x, int y, int b1 = 0, int b2 = 0, int b3 = 0, int now = 0) {
        // Buttons left out of the call count as released, so update(9, 9) after a press is a
        // release. The wheel is not touched: a test sets platform.wheel itself.
        platform.x = x, platform.y = y, platform.clock = now;
        platform.buttons[0] = b1, platform.buttons[1] = b2, platform.buttons[2] = b3;
        updatemousestate();
    }
    /// One frame of the program with the left/right buttons as given.
    bool frame(Scene& scene, int left, int right) {
        platform.buttons[0] = left, platform.buttons[1] = right;
        // Segments are cleared for each frame, so their count is that of the latest frame alone.
        // The platform's log is not cleared and grows from frame to frame.
        canvas.segments.clear();
        return RunFrame(scene);
    }

    ScriptedPlatform platform;
    RecordingCanvas canvas;

  private:
    // Declared after platform and canvas, so these two are built once their targets exist and are
    // destroyed before them.
    ScopedPlatform use_platform_;
    ScopedDrawTarget use_canvas_;
};

// --- the pointer tracker -------------------------------------------------------------------

TEST_F(App, UpdateQueriesEachInputOnceInOrder) {
    // The whole log is compared, so this also requires that the fixture's reset queries nothing.
    updatemousestate();
    const std::vector<std::string> expected = {"clock",   "x",       "y",    "button1",
                                               "button2", "button3", "wheel"};
    EXPECT_EQ(platform.log, expected);
}

TEST_F(App, FirstUpdateMeasuresMovementFromTheOrigin) {
    update(30, -7);
    EXPECT_EQ(mousex, 30);
    EXPECT_EQ(mousey, -7);
    EXPECT_EQ(mousedx, 30);
    EXPECT_EQ(mousedy, -7);
    // Differences are taken from the previous update: 25 - 30 = -5 and 0 - (-7) = 7.
    update(25, 0);
    EXPECT_EQ(mousedx, -5);
    EXPECT_EQ(mousedy, 7);
}

TEST_F(App, EdgesComeOnceAndIdleCountsFromTheLastRelease) {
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
    EXPECT_EQ(mouseidle, 3);
    // One button's release zeroes the idle count even while another is still held. The left
    // release in the next update zeroes it again, and counting resumes at 1 after that.
    update(9, 9, 1, 0, 0); // middle released
    EXPECT_EQ(mousereleased3, 1);
    EXPECT_EQ(mousereleased1, 0);
    EXPECT_EQ(mouseidle, 0);
    update(9, 9, 0, 0, 0);
    EXPECT_EQ(mousereleased1, 1);
    EXPECT_EQ(mousereleased3, 0);
    update(9, 9);
    EXPECT_EQ(mousereleased1, 0);
    EXPECT_EQ(mouseidle, 1);
}

TEST_F(App, RestPositionHoldsWhileAnyButtonIsDown) {
    update(10, 20);
    update(11, 21, 0, 1); // the press is seen here: rest stays at the update before it
    EXPECT_EQ(mouserestx, 10);
    EXPECT_EQ(mouseresty, 20);
    update(50, 60, 0, 1);
    EXPECT_EQ(mouserestx, 10);
    // The update that sees the release already has no button down, so the rest position jumps
    // straight to (70, 80); the held position (50, 60) never becomes one.
    update(70, 80, 0, 0);
    EXPECT_EQ(mouserestx, 70);
    EXPECT_EQ(mouseresty, 80);
}

TEST_F(App, WheelDeltaIsPreviousMinusCurrentAndWraps) {
    platform.wheel = 3;
    update(0, 0);
    EXPECT_EQ(mousewheel, 3);
    EXPECT_EQ(mousewheeldelta, -3);
    platform.wheel = INT_MIN;
    update(0, 0);
    EXPECT_EQ(mousewheeldelta, static_cast<int>(3u - 0x80000000u)); // wraps, no overflow
    // From INT_MIN to INT_MAX the difference is -(2^32 - 1), which wraps to 1.
    platform.wheel = INT_MAX;
    update(0, 0);
    EXPECT_EQ(mousewheeldelta, 1);
}

TEST_F(App, MovementAndCountsWrapAtTheExtremes) {
    // The second update moves x by INT_MIN - INT_MAX, which is 1 modulo 2^32, and y by the
    // opposite, -1.
    update(INT_MAX, INT_MIN);
    update(INT_MIN, INT_MAX);
    EXPECT_EQ(mousedx, 1);
    EXPECT_EQ(mousedy, -1);
    mouseidle = INT_MAX; // some 400 days of frames
    update(0, 0);
    EXPECT_EQ(mouseidle, INT_MIN);
}

// One row of the double press table. `presses` and `doubles` must have equal lengths, as one index
// walks both.
struct DoubleCase {
    const char* name;
    std::vector<int> presses; // clock readings of successive left presses
    std::vector<int> doubles; // mousedouble1 after each
    int lastpress;            // mouselastpress1 at the end
};

TEST_F(App, DoublePresses) {
    // A press is double when it comes at most 320 ms after the stored press time, and a double
    // leaves that time alone. So 500, 650, 800 gives 300 ms for the third press, still double,
    // while in 500, 700, 900 the third is 400 ms away, counts as single and stores 900. Across the
    // wrap the distance is 200 ms. After a reset the stored time is 0, so a press at 100 is
    // already double.
    const DoubleCase cases[] = {
        {"at the 320 ms boundary", {500, 820}, {0, 1}, 500},
        {"one past the boundary", {500, 821}, {0, 0}, 821},
        {"a third press measured from the first", {500, 650, 800}, {0, 1, 1}, 500},
        {"a third press too late starts anew", {500, 700, 900}, {0, 1, 0}, 900},
        {"across the clock's wrap", {INT_MAX - 99, INT_MIN + 100}, {0, 1}, INT_MAX - 99},
        {"from the initial state, early", {100}, {1}, 0},
    };
    for (const DoubleCase& c : cases) {
        // Without this reset the last press time of one row would decide the first press of the
        // next.
        resetmousestate();
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            update(0, 0, 1, 0, 0, c.presses[i]);
            EXPECT_EQ(mousepressed1, 1) << c.name;
            EXPECT_EQ(mousedouble1, c.doubles[i]) << c.name << ", press " << i;
            // Releases the button one millisecond later; without it the next press would be a held
            // button and give no edge.
            update(0, 0, 0, 0, 0, c.presses[i] + 1);
            EXPECT_EQ(mousedouble1, 0) << c.name << ": only in the update of the press";
        }
        EXPECT_EQ(mouselastpress1, c.lastpress) << c.name;
    }
}

TEST_F(App, ButtonsKeepTheirOwnPressTimes) {
    update(0, 0, 1, 0, 0, 1000);
    update(0, 0, 0, 0, 0, 1010);
    // Only 100 ms after the left press, so a press time shared between buttons would make this a
    // double. Measured from the right button's own initial 0 it is 1100 ms.
    update(0, 0, 0, 1, 0, 1100); // right: first press of its own, not a double of the left
    EXPECT_EQ(mousedouble2, 0);
    EXPECT_EQ(mouselastpress2, 1100);
    EXPECT_EQ(mouselastpress1, 1000);
}

TEST_F(App, MouseinrectEdges) {
    struct Case {
        int mx, my, x, y, w, h, inside;
    };
    // The rectangle is half open: the left and top edges belong to it, x + w and y + h do not, so
    // zero width or height contains nothing. With x = INT_MAX and w = 1 the right edge wraps to
    // INT_MIN, and no pointer lies left of it.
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
    // The updates above filled the log; it is emptied so that only queries by the next call would
    // show.
    platform.log.clear();
    mouseinrect(0, 0, 1, 1);
    EXPECT_TRUE(platform.log.empty()) << "tests the latest update, queries nothing";
}

// --- frame pacing --------------------------------------------------------------------------

TEST(Pacing, SixtyHertzRunsSixteenSeventeenSeventeen) {
    // Targets follow the whole part of k * 1000 / 60 after the start: 16, 33, 50, 66, which gives
    // periods of 16, 17, 17, 16.
    FramePacer pacer(60, 1000);
    std::vector<int> periods;
    std::int32_t last = pacer.target();
    for (int i = 0; i < 60; ++i) {
        // Read before next() moves the schedule on, to check that the forecast names the very
        // target next() then sets.
        const std::int32_t foretold = pacer.upcoming();
        pacer.next(last); // always on time
        EXPECT_EQ(pacer.target(), foretold) << "frame " << i;
        periods.push_back(pacer.target() - last);
        last = pacer.target();
    }
    EXPECT_EQ(periods[0], 16);
    EXPECT_EQ(periods[1], 17);
    EXPECT_EQ(periods[2], 17);
    EXPECT_EQ(periods[3], 16);
    EXPECT_EQ(last, 2000) << "1000 ms for every 60 frames";
}

TEST(Pacing, SleepsUntilDueAndRestartsWhenLate) {
    // A frame lasts 16 and 40/60 ms. The second target is 33 with 20/60 left over, and the restart
    // at 40 keeps that fraction: 40/60 + 20/60 makes the extra millisecond, so the last wait is
    // 17. Dropping it would give 16.
    FramePacer pacer(60, 0);
    EXPECT_EQ(pacer.next(5), 11) << "due at 16";
    EXPECT_EQ(pacer.next(40), 0) << "due at 33, late";
    EXPECT_EQ(pacer.target(), 40) << "the schedule restarts from now";
    EXPECT_EQ(pacer.next(40), 17) << "next due at 57: 40 + 16 + 1 carried";
}

TEST(Pacing, ClockWrapIsJustAnotherMillisecond) {
    // The first target is INT_MAX - 5 + 16, which wraps to INT_MIN + 10.
    FramePacer pacer(60, INT_MAX - 5);
    EXPECT_EQ(pacer.upcoming(), INT_MIN + 10);
    EXPECT_EQ(pacer.next(INT_MAX - 5), 16);
    EXPECT_EQ(pacer.target(), INT_MIN + 10);
    EXPECT_EQ(pacer.next(INT_MIN + 10), 17);
    // Due at INT_MIN + 15 and asked at INT_MIN + 100, so 85 ms late. Comparing the raw readings
    // without wrapping could not tell this from early.
    FramePacer late(60, INT_MAX);
    EXPECT_EQ(late.next(INT_MIN + 100), 0) << "late across the wrap, not 4 billion ms early";
}

TEST(Pacing, ForecastIsTheLongestRecentRenderButTheOutliersPlusAMargin) {
    constexpr std::int64_t margin = RenderForecast::margin;
    RenderForecast forecast;
    // Starts at 1, so one frame fewer than `kept` is noted and the prediction must still be the
    // initial one.
    for (std::size_t i = 1; i < RenderForecast::kept; ++i) forecast.note(100'000);
    EXPECT_EQ(forecast.predict(), RenderForecast::beforeany) << "too few frames to tell";

    // Renders of 0.1 ms and, oldest first, the outliers (5 ms and more) and then 0.3 ms.
    RenderForecast f;
    // The values rise by one each, so the oldest outlier is also the smallest.
    for (std::size_t i = 0; i < RenderForecast::outliers; ++i)
        f.note(5'000'000 + static_cast<std::int64_t>(i));
    f.note(300'000);
    while (f.predict() == RenderForecast::beforeany) f.note(100'000);
    EXPECT_EQ(f.predict(), 300'000 + margin) << "the outliers do not count";
    // The window is just full, so this pushes out the first outlier noted. The number of outliers
    // stays the same, and the largest value beneath them is still 300'000.
    f.note(7'000'000); // a new outlier in place of the oldest
    EXPECT_EQ(f.predict(), 300'000 + margin);
    for (std::size_t i = 0; i < RenderForecast::kept; ++i) f.note(200'000);
    EXPECT_EQ(f.predict(), 200'000 + margin) << "all the older frames aged out";
}

// --- the frame loop ------------------------------------------------------------------------

TEST_F(App, FirstFrameDrawsTheChainAsBuiltWithTheRootToThePointer) {
    Scene scene = Scene::Build();
    std::vector<vect2d> built;
    // Positions are copied before the frame runs, because the step changes each pos in place.
    for (ropenode* n = scene.root.get();; n = n->children.front().get()) {
        built.push_back(*n->pos);
        if (n->children.empty()) break;
    }
    platform.x = 200, platform.y = 100;
    ASSERT_TRUE(frame(scene, 0, 0));

    ASSERT_EQ(canvas.segments.size(), 37u);
    const auto& root = canvas.segments[0];
    EXPECT_EQ(root.x1, 0.0f);
    EXPECT_EQ(root.y1, 0.0f);
    EXPECT_EQ(root.x2, 200.0f);
    EXPECT_EQ(root.y2, 100.0f);
    // Starts at 1 because the root's upper end is the pointer, not a node. The upper end of every
    // other segment must be the parent's position before this frame's step, even where the parent
    // has stepped before its child is drawn, as in drawandupdate().
    for (std::size_t k = 1; k < built.size(); ++k) {
        EXPECT_EQ(canvas.segments[k].y1, static_cast<float>(built[k].y)) << k;
        EXPECT_EQ(canvas.segments[k].y2, static_cast<float>(built[k - 1].y)) << k;
    }
    EXPECT_NE(scene.root->pos->x, 0.0) << "stepped after drawing";
    // The rest comes before the pointer is sampled, and nothing comes between the present and
    // the close query.
    const std::vector<std::string> order = {"rest",    "clock",   "x",        "y",
                                            "button1", "button2", "button3",  "wheel",
                                            "clear",   "present", "terminate"};
    EXPECT_EQ(platform.log, order);
}

TEST_F(App, LeftPressHangsABranchDrawnInItsFrame) {
    Scene scene = Scene::Build();
    for (int i = 0; i < 10; ++i) frame(scene, 0, 0);
    // A copy, not a reference: the frame steps the tail too, and the segments below are compared
    // with where it was before.
    const vect2d tail = *scene.tail->pos;
    frame(scene, 1, 0);
    ASSERT_EQ(scene.tail->children.size(), 1u);
    ropenode& first = *scene.tail->children.front();
    EXPECT_EQ(first.parent, scene.tail->pos) << "hangs from the tail's pos object itself";
    // The chain's 37 segments and a branch of 4. The tail is drawn last of the chain, so the
    // branch begins at index 37, its first node one tail length below the tail.
    ASSERT_EQ(canvas.segments.size(), 41u);
    const auto& s = canvas.segments[37];
    EXPECT_EQ(s.x1, static_cast<float>(tail.x));
    EXPECT_EQ(s.y1, static_cast<float>(tail.y + scene.tail->length));
    EXPECT_EQ(s.x2, static_cast<float>(tail.x));
    EXPECT_EQ(s.y2, static_cast<float>(tail.y));
}

TEST_F(App, BranchesComeAndGoFirstInFirstOut) {
    Scene scene = Scene::Build();
    // Kept to compare identities only; these pointers own nothing and are not followed.
    std::vector<ropenode*> made;
    for (int i = 0; i < 3; ++i) {
        frame(scene, 1, 0);
        made.push_back(scene.tail->children.back().get());
        // A frame with the button up, so that the next press is a new edge and adds another
        // branch.
        frame(scene, 0, 0);
    }
    ASSERT_EQ(scene.tail->children.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        frame(scene, 0, 1);
        frame(scene, 0, 0);
    }
    ASSERT_EQ(scene.tail->children.size(), 1u);
    EXPECT_EQ(scene.tail->children.front().get(), made[2]);
    frame(scene, 0, 1);
    frame(scene, 0, 0);
    EXPECT_TRUE(scene.tail->children.empty());
    frame(scene, 0, 1); // nothing left: nothing happens
    EXPECT_TRUE(scene.tail->children.empty());
    EXPECT_EQ(canvas.segments.size(), 37u);
}

TEST_F(App, LeftWinsWhenBothGoDownAndHoldingAddsOnce) {
    Scene scene = Scene::Build();
    frame(scene, 1, 0);
    frame(scene, 0, 0);
    // One branch exists by now. Adding gives 2, whereas adding and removing in the same frame
    // would leave 1.
    frame(scene, 1, 1); // both in one frame: add, remove nothing
    EXPECT_EQ(scene.tail->children.size(), 2u);
    for (int i = 0; i < 30; ++i) frame(scene, 1, 1);
    EXPECT_EQ(scene.tail->children.size(), 2u) << "a held button is one press";
}

TEST_F(App, CloseRequestEndsTheLoopAfterTheFrameIsShown) {
    Scene scene = Scene::Build();
    platform.terminate = true;
    EXPECT_FALSE(frame(scene, 0, 0));
    // Guards the index below: with fewer than two entries, size() - 2 would wrap to a huge number.
    ASSERT_GE(platform.log.size(), 2u);
    EXPECT_EQ(platform.log[platform.log.size() - 2], "present");
    EXPECT_EQ(platform.log.back(), "terminate");
    EXPECT_EQ(canvas.segments.size(), 37u) << "the frame was finished";
    EXPECT_TRUE(frame(scene, 0, 0)) << "reading the request cleared it";
}

/// Everything written to a stream opened by tmpfile().
std::string contents(std::FILE* f) {
    std::string text;
    // Writing left the position at the end of the stream; the C library also requires
    // repositioning between writing and reading.
    std::rewind(f);
    // `c` is an int so that a byte of value 255 stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(CommandLine, AnswersHelpAndVersionAndRefusesAnythingElse) {
    struct Case {
        std::vector<const char*> args;
        int status;      // -1: the program runs
        const char* out; // what stdout starts with
        const char* err; // the whole of stderr
    };
    // A named string because the table stores its c_str(); a temporary would leave that pointer
    // dangling.
    const std::string version = std::string("danglewick ") + DANGLEWICK_VERSION + "\n";
    // Help beats version even when it comes second, and one bad argument after --help suppresses
    // the help, so the answer depends on all arguments. A leading dash makes an unknown option;
    // other words, the empty one included, are unexpected arguments.
    const Case cases[] = {
        {{}, -1, "", ""},
        {{"--help"}, 0, "Usage: danglewick [--help | --version]\n", ""},
        {{"--version"}, 0, version.c_str(), ""},
        {{"--version", "--help"}, 0, "Usage: ", ""},
        {{"-h"}, 2, "", "danglewick: unknown option '-h'; try 'danglewick --help'\n"},
        {{"--help", "--fullscreen"},
         2,
         "",
         "danglewick: unknown option '--fullscreen'; try 'danglewick --help'\n"},
        {{"rope.txt"},
         2,
         "",
         "danglewick: unexpected argument 'rope.txt'; try 'danglewick --help'\n"},
        {{""}, 2, "", "danglewick: unexpected argument ''; try 'danglewick --help'\n"},
    };
    for (const Case& c : cases) {
        // Unlike the argv of main, this array has no null after the last argument, so the handler
        // has to go by the count.
        std::vector<const char*> argv = {"danglewick"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        const auto status = HandleCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
        EXPECT_EQ(status.value_or(-1), c.status);
        const std::string said = contents(out);
        // Compares only a prefix, which proves nothing where the expected text is empty. The check
        // below covers those rows, including the one where the program runs on, by requiring no
        // output at all.
        EXPECT_EQ(said.substr(0, std::string(c.out).size()), c.out);
        if (c.status != 0) {
            EXPECT_EQ(said, "") << "only an answer goes to stdout";
        }
        EXPECT_EQ(contents(err), c.err);
        std::fclose(out);
        std::fclose(err);
    }
}

} // namespace
