// 32-bit arithmetic that wraps modulo 2³² instead of overflowing: clock readings, pointer
// positions and wheel sums are compared through such differences.
#pragma once

#include <cstdint>

/// a + b modulo 2³², read back as a signed 32-bit number.
constexpr std::int32_t wrapadd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
/// a − b modulo 2³², read back as a signed 32-bit number.
constexpr std::int32_t wrapsub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
/// A count, such as milliseconds since some start, as the signed 32-bit number it wraps to.
constexpr std::int32_t wrap32(std::int64_t count) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
}
