// The rope's physical constants, fixed in the program. Those stated in single precision are
// widened to double here, exactly as the step uses them; the others are exact doubles.
#pragma once

#include "vector/vect2d.hpp"

/// Gravity, pulling down (window y grows downward): (0, 0.01 in single precision).
inline constexpr vect2d gravity{0.0, static_cast<double>(0.01f)};

namespace ropephysics {
/// A node's rest length is restlength · RandomRange(minlengthfactor, maxlengthfactor), in pixels.
inline constexpr double restlength = 6.0;
inline constexpr double minlengthfactor = 0.8f;
inline constexpr double maxlengthfactor = 1.25;
/// A node's weight, its factor on gravity, is RandomRange(minweight, maxweight).
inline constexpr double minweight = 0.75;
inline constexpr double maxweight = 1.5;
/// A length correction is fed back into the velocity scaled by impulsefactor · length.
inline constexpr double impulsefactor = 0.0012f;
/// The velocity's factor at the end of every step.
inline constexpr double damping = 0.998f;
} // namespace ropephysics
