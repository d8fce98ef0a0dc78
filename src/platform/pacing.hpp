// Frame pacing: frames at a fixed rate in whole milliseconds, the remainder carried so that
// 60 Hz gives 16, 17, 17 ms in turn (1000 ms every 60 frames). A late frame restarts the
// schedule from now; lost time is not made up. The forecast of a frame's render time lets the
// window rest until just before a frame is due, so that the frame samples the pointer late.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class FramePacer {
  public:
    /// A schedule of `hertz` frames a second (hertz > 0) starting at clock reading `now`.
    FramePacer(std::int32_t hertz, std::int32_t now);
    /// Advances the schedule by one frame and returns how long to sleep before showing it, from
    /// the clock reading `now`; 0 when the frame is due or late (then the schedule restarts at
    /// now). A frame further ahead than one period means that the clock jumped (back, or so far
    /// forward that the wrapping difference reads as back): the schedule restarts at now too,
    /// rather than sleeping until a stale time.
    std::int32_t next(std::int32_t now);
    /// The time the current frame is due, as a clock reading.
    std::int32_t target() const { return target_; }
    /// The time the next frame will be due, unless it is late: what target() becomes at the next
    /// call of next().
    std::int32_t upcoming() const;
    /// How long from the clock reading `now` until upcoming(): 0 when it has come, or when it is
    /// further away than one period (the clock jumped).
    std::int32_t untilupcoming(std::int32_t now) const;
    /// After a pause in the frames (a hidden window): the next frame is due at the clock reading
    /// `now`, at once, and the schedule goes on from it as from a late frame.
    void resume(std::int32_t now);
    /// The longest period: no wait in this schedule is longer.
    std::int32_t longest() const { return remainder_ ? period_ + 1 : period_; }

  private:
    std::int32_t hertz_;
    std::int32_t period_;
    std::int32_t remainder_;
    std::int32_t carry_ = 0;
    std::int32_t target_;
};

/// How long a frame takes from sampling the pointer to being ready to show, foretold from the
/// frames before it: the longest of the last `kept` but the `outliers` longest, plus a margin,
/// so that a rest which ends this long before the frame is due rarely makes the frame late. The
/// few longest are left out because they are other processes taking the CPU, which no forecast
/// foresees: counting them would delay every frame for the sake of a rare one. Nanoseconds.
class RenderForecast {
  public:
    static constexpr std::size_t kept = 32;              ///< about half a second of frames
    static constexpr std::size_t outliers = 3;           ///< about the slowest tenth
    static constexpr std::int64_t margin = 500'000;      ///< 0.5 ms
    static constexpr std::int64_t beforeany = 2'000'000; ///< until `kept` frames are known: 2 ms

    /// Notes how long a frame took.
    void note(std::int64_t took);
    /// How long the next frame is expected to take, margin included.
    std::int64_t predict() const;

  private:
    std::array<std::int64_t, kept> recent_{};
    std::size_t noted_ = 0;
};
