// How many fixed steps each animation frame runs, so that the rope advances `hertz` steps per
// second of wall time whatever the display's rate: a 144 Hz display runs one step on some frames
// and none on others, a 30 Hz display two on each. Plain C++, fed the frames' timestamps.
#pragma once

#include <cmath>

class StepClock {
  public:
    /// A gap that owes more than this many steps (133 ms) is a pause (a hidden tab, a sleeping
    /// machine, the debugger): the rope resumes with one step instead of a burst. Anything
    /// shorter (a display down to 7.5 Hz, a busy moment) is made up, so the rate stays exact.
    static constexpr int maxowed = 8;

    explicit StepClock(int hertz) : period_(1000.0 / hertz) {}

    /// Steps owed at an animation frame whose timestamp is `ms` (monotonic milliseconds).
    /// The first frame runs one step, so the first image comes at once.
    int advance(double ms) {
        if (!started_ || !(ms >= last_)) { // first frame, or a clock that went back (or NaN)
            started_ = true;
            last_ = ms;
            owed_ = period_ / 2;
            return std::isfinite(ms) ? 1 : 0;
        }
        // Steps fall due half a period after frames at exactly `hertz` would arrive, so a frame
        // that comes a little early or late still runs exactly one step.
        owed_ += ms - last_;
        last_ = ms;
        const double due = std::floor(owed_ / period_);
        if (due > maxowed) {
            owed_ = period_ / 2;
            return 1;
        }
        owed_ -= due * period_;
        return static_cast<int>(due);
    }

  private:
    double period_;
    double last_ = 0, owed_ = 0;
    bool started_ = false;
};
