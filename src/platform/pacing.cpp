/*
 * Keeps a wrapping millisecond schedule and forecasts render time. Each next() moves the target
 * one period on and carries the division's remainder; upcoming() computes the same step without
 * taking it. RenderForecast keeps recent durations in a ring.
 */
#include "platform/pacing.hpp"

#include <algorithm>

#include "platform/wrap.hpp"

FramePacer::FramePacer(std::int32_t hertz, std::int32_t now)
    : hertz_(hertz), period_(1000 / hertz), remainder_(1000 - 1000 / hertz * hertz), target_(now) {}

std::int32_t FramePacer::upcoming() const {
    return wrapadd(target_, carry_ + remainder_ >= hertz_ ? period_ + 1 : period_);
}

std::int32_t FramePacer::untilupcoming(std::int32_t now) const {
    const std::int32_t ahead = wrapsub(upcoming(), now);
    return ahead > 0 && ahead <= longest() ? ahead : 0;
}

void FramePacer::resume(std::int32_t now) {
    // One step before now, so that upcoming() is now.
    target_ = wrapsub(now, wrapsub(upcoming(), target_));
}

std::int32_t FramePacer::next(std::int32_t now) {
    target_ = wrapadd(target_, period_);
    // At 60 Hz the remainder is 40, so carry goes 40, 80 → 20, 60 → 0, adding a millisecond on the
    // last two.
    carry_ += remainder_;
    if (carry_ >= hertz_) {
        carry_ -= hertz_;
        target_ = wrapadd(target_, 1);
    }
    const std::int32_t wait = wrapsub(target_, now);
    if (wait > 0 && wait <= longest()) return wait;
    target_ = now;
    return 0;
}

void RenderForecast::note(std::int64_t took) { recent_[noted_++ % kept] = took; }

std::int64_t RenderForecast::predict() const {
    if (noted_ < kept) return beforeany;
    std::array<std::int64_t, kept> sorted = recent_;
    // Index 28 of 32 once ordered: three longer times lie above it.
    const auto pick = sorted.end() - 1 - outliers;
    std::nth_element(sorted.begin(), pick, sorted.end());
    return *pick + margin;
}
