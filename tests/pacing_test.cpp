// The 60 Hz schedule and the forecast of how long a frame takes to render.
#include "platform/pacing.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

TEST(Pacing, SixtyHertzRunsSixteenSeventeenSeventeen) {
    FramePacer pacer(60, 1000);
    std::vector<int> periods;
    std::int32_t last = pacer.target();
    for (int i = 0; i < 60; ++i) {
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
    FramePacer pacer(60, 0);
    EXPECT_EQ(pacer.next(5), 11) << "due at 16";
    EXPECT_EQ(pacer.next(40), 0) << "due at 33, late";
    EXPECT_EQ(pacer.target(), 40) << "the schedule restarts from now";
    EXPECT_EQ(pacer.next(40), 17) << "next due at 57: 40 + 16 + 1 carried";
}

TEST(Pacing, ClockWrapIsJustAnotherMillisecond) {
    FramePacer pacer(60, INT_MAX - 5);
    EXPECT_EQ(pacer.upcoming(), INT_MIN + 10);
    EXPECT_EQ(pacer.next(INT_MAX - 5), 16);
    EXPECT_EQ(pacer.target(), INT_MIN + 10);
    EXPECT_EQ(pacer.next(INT_MIN + 10), 17);
    FramePacer late(60, INT_MAX);
    EXPECT_EQ(late.next(INT_MIN + 100), 0) << "late across the wrap, not 4 billion ms early";
}

TEST(Pacing, AClockThatJumpsNeverMeansALongerWaitThanOnePeriod) {
    // The clock went back, or forward so far that the wrapping difference reads as back: the
    // schedule restarts from the new reading instead of waiting for a stale time.
    struct Case {
        const char* what;
        std::int32_t now;
    } cases[] = {
        {"back 1 s", -1000},
        {"back 20 ms", -20},
        {"forward 2^31 ms", INT_MIN},
        {"forward 2^31 + 100 ms", INT_MIN + 100},
    };
    for (const Case& c : cases) {
        FramePacer pacer(60, 0);
        EXPECT_EQ(pacer.untilupcoming(c.now), 0) << c.what;
        EXPECT_EQ(pacer.next(c.now), 0) << c.what;
        EXPECT_EQ(pacer.target(), c.now) << c.what;
        EXPECT_EQ(pacer.next(c.now), 17)
            << c.what << ": paced from the new reading, 16 + 1 carried";
    }
    FramePacer pacer(60, 0);
    EXPECT_EQ(pacer.longest(), 17);
    EXPECT_EQ(pacer.untilupcoming(0), 16);
    EXPECT_EQ(pacer.untilupcoming(16), 0) << "due";
    EXPECT_EQ(FramePacer(50, 0).longest(), 20) << "no remainder";
}

TEST(Pacing, AfterAPauseTheNextFrameIsDueAtOnceAndTheScheduleGoesOnFromIt) {
    FramePacer pacer(60, 0);
    EXPECT_EQ(pacer.next(0), 16);
    pacer.resume(5000); // the window was hidden for five seconds
    EXPECT_EQ(pacer.upcoming(), 5000);
    EXPECT_EQ(pacer.untilupcoming(5000), 0) << "no rest before it";
    EXPECT_EQ(pacer.next(5002), 0) << "shown as soon as it is ready";
    EXPECT_EQ(pacer.target(), 5002);
    EXPECT_EQ(pacer.next(5002), 17) << "then on, 16 + 1 carried as before the pause";
}

TEST(Pacing, ForecastIsTheLongestRecentRenderButTheOutliersPlusAMargin) {
    constexpr std::int64_t margin = RenderForecast::margin;
    RenderForecast forecast;
    for (std::size_t i = 1; i < RenderForecast::kept; ++i) forecast.note(100'000);
    EXPECT_EQ(forecast.predict(), RenderForecast::beforeany) << "too few frames to tell";

    // Renders of 0.1 ms and, oldest first, the outliers (5 ms and more) and then 0.3 ms.
    RenderForecast f;
    for (std::size_t i = 0; i < RenderForecast::outliers; ++i)
        f.note(5'000'000 + static_cast<std::int64_t>(i));
    f.note(300'000);
    while (f.predict() == RenderForecast::beforeany) f.note(100'000);
    EXPECT_EQ(f.predict(), 300'000 + margin) << "the outliers do not count";
    f.note(7'000'000); // a new outlier in place of the oldest
    EXPECT_EQ(f.predict(), 300'000 + margin);
    for (std::size_t i = 0; i < RenderForecast::kept; ++i) f.note(200'000);
    EXPECT_EQ(f.predict(), 200'000 + margin) << "all the older frames aged out";
}

} // namespace
