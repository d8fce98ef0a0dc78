// The program-wide pseudo-random source: a Park–Miller minimal standard generator with
// multiplier 48271, never seeded, so every run draws the same sequence.
#pragma once

#include <cstdint>

/// A uniform double in [min(a, b), max(a, b)): min + u·(max − min), one u (two generator steps)
/// per call whatever the order of the bounds; equal bounds give that bound.
double RandomRange(double a, double b);

/// The generator's state, 1 … 2147483646; 4660 when the process starts.
std::int32_t RandomState();
/// Puts the generator into a given state (tests put it back to 4660; the program never does).
void SetRandomState(std::int32_t state);

inline constexpr std::int32_t randominitialstate = 4660;
