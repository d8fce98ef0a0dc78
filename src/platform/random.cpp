#include "platform/random.hpp"

namespace {
std::int32_t state = randominitialstate;

/// state·48271 mod (2³¹ − 1) by Schrage's method, which never overflows 32 bits.
std::int32_t step() {
    state = (state % 44488) * 48271 - (state / 44488) * 3399;
    if (state < 0) state += 2147483647;
    return state;
}

/// A multiple of 2⁻⁵³ in [0, 1): bits 28…2 of one step, then bits 28…3 of the next.
double uniform() {
    const std::int32_t s1 = step();
    const std::int32_t s2 = step();
    return ((s1 & 0x1ffffffc) + (s2 & 0x1ffffff8) / 134217728.0) / 536870912.0;
}
} // namespace

double RandomRange(double a, double b) {
    const double u = uniform();
    return b > a ? a + u * (b - a) : b + u * (a - b);
}

std::int32_t RandomState() { return state; }
void SetRandomState(std::int32_t s) { state = s; }
