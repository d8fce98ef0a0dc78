// Frame pacing: frames at a fixed rate in whole milliseconds, the remainder carried so that
// 60 Hz gives 16, 17, 17 ms in turn (1000 ms every 60 frames). A late frame restarts the
// schedule from now; lost time is not made up.
#pragma once

#include <cstdint>

class FramePacer {
  public:
    /// A schedule of `hertz` frames a second (hertz > 0) starting at clock reading `now`.
    FramePacer(std::int32_t hertz, std::int32_t now);
    /// Advances the schedule by one frame and returns how long to sleep before showing it, from
    /// the clock reading `now`; 0 when the frame is due or late (then the schedule restarts at
    /// now).
    std::int32_t next(std::int32_t now);
    /// The time the current frame is due, as a clock reading.
    std::int32_t target() const { return target_; }

  private:
    std::int32_t hertz_;
    std::int32_t period_;
    std::int32_t remainder_;
    std::int32_t carry_ = 0;
    std::int32_t target_;
};
