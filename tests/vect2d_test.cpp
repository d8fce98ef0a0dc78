/*
 * Checks a vector of two doubles, mostly through tables in which each row holds a name, a computed
 * result and the expected one, with a loop that compares them. Comparison is bit for bit wherever
 * the arithmetic is exactly determined, so the order of operations, the sign of zero and the
 * spread of NaN and infinity are all part of what is fixed; results that go through trigonometric
 * functions get a small tolerance instead. The operations that change their receiver are then run
 * against the ones that return a new vector, over pairs of sample vectors that include extreme
 * values.
 */
#include "vector/vect2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "support.hpp"

namespace {

using V = vect2d;

constexpr double kInf = std::numeric_limits<double>::infinity();
// As an expected value this stands for a NaN of whatever sign or payload.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Results are compared bit for bit, so that -0 and +0 differ; any NaN matches any NaN, since the
// sign of a NaN made by 0/0 or inf-inf is the processor's.
bool same(double a, double b) {
    // This has to come before the bit comparison, since two NaNs may have different bits.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return bitsof(a) == bitsof(b);
}
bool same(const vect2d& a, const vect2d& b) { return same(a.x, b.x) && same(a.y, b.y); }
bool same(const std::optional<vect2d>& a, const std::optional<vect2d>& b) {
    // Two empty results are the same. The values are read only when both sides hold one, because
    // unequal presence has already ended the expression.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

std::string show(double d) {
    char buf[40];
    // Seventeen significant digits tell two different doubles apart, so a mismatch in the last bit
    // is visible in the message. The longest finite output has 24 characters, well inside the
    // buffer.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}
std::string show(const vect2d& v) { return "(" + show(v.x) + ", " + show(v.y) + ")"; }
std::string show(const std::optional<vect2d>& v) { return v ? show(*v) : "nullopt"; }

// T is deduced from got alone. The type_identity wrapper keeps want out of the deduction, so it
// may be something that converts to T, such as a plain vector where got is an optional.
template <class T>
testing::AssertionResult Same(const char* gotExpr, const char* wantExpr, const T& got,
                              const std::type_identity_t<T>& want) {
    if (same(got, want)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << gotExpr << " is " << show(got) << ", expected " << wantExpr << " = " << show(want);
}

// The preprocessor splits arguments at commas that are not inside parentheses, and braces do not
// protect them. A braced vector therefore needs parentheses of its own, as in (V{3, -4}).
#define EXPECT_SAME(got, want) EXPECT_PRED_FORMAT2(Same, got, want)

// For results that pass through sin, cos or atan2.
void expectNear(const vect2d& got, const vect2d& want, double tol = 1e-12) {
    // The tolerance is absolute and applies to each component by itself, so it suits values of
    // modest size like the ones used here.
    EXPECT_NEAR(got.x, want.x, tol) << "got " << show(got);
    EXPECT_NEAR(got.y, want.y, tol) << "got " << show(got);
}

// The result is computed while the table is being built, so all operations of a table have run
// before its first row is compared. The text names the row in a failure message.
struct VectCase {
    const char* what;
    vect2d got;
    vect2d want;
};

struct DoubleCase {
    const char* what;
    double got;
    double want;
};

// For the operations that answer 1 or 0, or an order of −1, 0 or 1, where bit comparison is not
// needed.
struct IntCase {
    const char* what;
    int got;
    int want;
};

// A spread of receivers and arguments: ordinary, zeros of both signs, infinities, NaN, and values
// whose squares overflow or underflow.
const vect2d kSamples[] = {{3, 4},           {0.1, -0.7},    {0, 0},    {-0.0, -0.0},
                           {kInf, 1},        {-kInf, kInf},  {kNaN, 2}, {1e200, -1e200},
                           {1e-200, 1e-200}, {-2.5, 1e-310}, {6, 8},    {5, -1}};

TEST(Vect2dMake, DefaultCreateAndCopy) {
    // The default is positive zero in both components; −0 would fail here.
    EXPECT_SAME(V{}, V::Create(0.0, 0.0));
    const V a = V::Create(3, -4);
    EXPECT_SAME(a, (V{3, -4}));
    EXPECT_SAME(V::Create(-0.0, kNaN), (V{-0.0, kNaN}));

    V b = a.copy();
    EXPECT_SAME(b, a);
    // Changing the copy must leave the vector it came from untouched.
    b.x = 7;
    EXPECT_SAME(a, (V{3, -4}));
}

TEST(Vect2dArithmetic, NewVectorResults) {
    // Rotation treats the vectors as complex numbers: (2, 3) by (4, 5) gives 2·4 − 3·5 = −7 and
    // 2·5 + 3·4 = 22, and unrotate uses the conjugate, 2·4 + 3·5 = 23 and 3·4 − 2·5 = 2.
    // Projecting (2, 3) onto (4, 0) takes the factor 8/16 = 0.5 and scales the argument to (2, 0);
    // onto the zero vector the factor is 0/0, hence NaN in both components.
    const VectCase cases[] = {
        {"add", V{1, 2}.add({3, 4}), {4, 6}},
        {"add inf + -inf", V{kInf, 1}.add({-kInf, 1}), {kNaN, 2}},
        {"addx", V{1, 2}.addx({10, 20}), {11, 2}},
        {"addy", V{1, 2}.addy({10, 20}), {1, 22}},
        {"sub", V{1, 2}.sub({3, 5}), {-2, -3}},
        {"mult by components", V{2, 3}.mult({4, -5}), {8, -15}},
        {"mult inf by 0", V{kInf, 0}.mult({0, -1}), {kNaN, -0.0}},
        {"div by zero x", V{1, 4}.div({0, 2}), {kInf, 2}},
        {"div 0 by 0", V{0, 4}.div({0, 2}), {kNaN, 2}},
        {"div by signed zeros", V{-1, 1}.div({0, -0.0}), {-kInf, -kInf}},
        {"negate zero", V{0, 0}.negate(), {-0.0, -0.0}},
        {"negate", V{1, -2}.negate(), {-1, 2}},
        {"negatex", V{1, 2}.negatex(), {-1, 2}},
        {"negatey", V{1, 2}.negatey(), {1, -2}},
        {"scale inf by 0", V{kInf, 1}.scale(0), {kNaN, 0}},
        {"scale by -0", V{1, -2}.scale(-0.0), {-0.0, 0}},
        {"perp", V{1, 2}.perp(), {-2, 1}},
        {"rperp", V{1, 2}.rperp(), {2, -1}},
        {"rotate", V{1, 0}.rotate({0, 1}), {0, 1}},
        {"rotate as complex product", V{2, 3}.rotate({4, 5}), {-7, 22}},
        {"unrotate", V{0, 1}.unrotate({0, 1}), {1, 0}},
        {"unrotate by conjugate", V{2, 3}.unrotate({4, 5}), {23, 2}},
        {"project", V{2, 3}.project({4, 0}), {2, 0}},
        {"project onto zero", V{2, 3}.project({0, 0}), {kNaN, kNaN}},
        // The factor dot / lengthsq is formed first and then scales v; (v * dot) / lengthsq
        // would end in 0.3775862068965517.
        {"project factor first",
         V{0.1, 1}.project({3, 7}),
         {0.37758620689655176, 0.88103448275862073}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_SAME(c.got, c.want);
    }
}

TEST(Vect2dMeasures, ProductsLengthsAndSlope) {
    // The cross product of (2, 3) and (4, 5) is 3·4 − 2·5 in neither order usual: with the rows'
    // formula it is 3·5 − 2·4 = 7. Slope is y / x, so (−2, 0) yields 0 / −2 = −0, which the bit
    // comparison keeps apart from 0. The square of 1e200 is beyond the range of a double and that
    // of 1e-200 below it, which is where the infinite and zero lengths come from.
    const DoubleCase cases[] = {
        {"dot", V{1, 2}.dot({3, 4}), 11},
        {"dot inf by 0", V{kInf, 1}.dot({0, 1}), kNaN},
        // cross is y*v.y - x*v.x, not the usual x*v.y - y*v.x (which would give -2 and 1).
        {"cross", V{2, 3}.cross({4, 5}), 7},
        {"cross unit axes", V{1, 0}.cross({0, 1}), 0},
        {"cross sign", V{1, 2}.cross({3, 4}), 5},
        {"length", V{3, 4}.length(), 5},
        {"lengthsq", V{3, 4}.lengthsq(), 25},
        {"length of zeros", V{-0.0, -0.0}.length(), 0},
        // Squares are not rescaled: they overflow to inf and underflow to 0.
        {"length overflow", V{1e200, 1e200}.length(), kInf},
        {"length underflow", V{1e-200, 1e-200}.length(), 0},
        {"length inf and NaN", V{kInf, kNaN}.length(), kNaN},
        {"dist", V{1, 1}.dist({4, 5}), 5},
        {"distsq", V{1, 1}.distsq({4, 5}), 25},
        {"dist overflow", V{1e200, 0}.dist({-1e200, 0}), kInf},
        {"slope", V{2, 1}.slope(), 0.5},
        {"slope negative zero", V{-2, 0}.slope(), -0.0},
        {"slope of infinite x", V{kInf, 1}.slope(), 0},
        {"slope NaN y", V{1, kNaN}.slope(), kNaN},
        // x = 0 (either sign) or NaN gives +inf whatever y is.
        {"slope x = 0", V{0, -3}.slope(), kInf},
        {"slope x = -0, y = 0", V{-0.0, 0}.slope(), kInf},
        {"slope x = 0, y NaN", V{0, kNaN}.slope(), kInf},
        {"slope x NaN", V{kNaN, -1}.slope(), kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_SAME(c.got, c.want);
    }
}

TEST(Vect2dNormalize, ZeroInfiniteAndNaNLengths) {
    // The special rows follow from dividing by the length. When the squares overflow, the length
    // is infinite and 1e200 / inf is 0; when they underflow, the length is 0, so 1e-200 / 0 is inf
    // and 0 / 0 is NaN. The safe form returns (0, 0) for a length of zero or NaN, but an infinite
    // length still goes through the division, so inf / inf leaves a NaN.
    const VectCase cases[] = {
        // Divides by L; multiplying by 1/L would give 0.6000000000000001.
        {"normalize", V{3, 4}.normalize(), {0.6, 0.8}},
        {"normalize zero", V{0, 0}.normalize(), {kNaN, kNaN}},
        {"normalize inf", V{kInf, 1}.normalize(), {kNaN, 0}},
        {"normalize overflowing", V{1e200, 1e200}.normalize(), {0, 0}},
        {"normalize underflowing", V{1e-200, 0}.normalize(), {kInf, kNaN}},
        {"normalizesafe", V{3, 4}.normalizesafe(), {0.6, 0.8}},
        {"normalizesafe zero", V{-0.0, -0.0}.normalizesafe(), {0, 0}},
        {"normalizesafe underflowing", V{1e-200, 1e-200}.normalizesafe(), {0, 0}},
        {"normalizesafe NaN", V{kNaN, 1}.normalizesafe(), {0, 0}},
        {"normalizesafe inf still divides", V{kInf, 1}.normalizesafe(), {kNaN, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_SAME(c.got, c.want);
    }
}

TEST(Vect2dClamp, StrictLengthLimit) {
    // The limit is compared by magnitude, but its sign is kept when scaling: (3, 4) has length 5,
    // above 1, so a limit of −1 gives −1 times (0.6, 0.8). Where the length is not greater than
    // the limit, or either is NaN, the vector comes back unchanged, which also spares the zero
    // vector a division 0 / 0.
    const VectCase cases[] = {
        {"shorter", V{3, 4}.clamp(6), {3, 4}},
        {"longer", V{6, 8}.clamp(5), {3, 4}},
        {"negative limit flips", V{3, 4}.clamp(-1), {-0.6, -0.8}},
        // Length exactly |m| is a copy, not normalised and scaled (which would flip it).
        {"equal to negative limit", V{3, 4}.clamp(-5), {3, 4}},
        {"zero limit", V{3, 4}.clamp(0), {0, 0}},
        {"zero vector, zero limit", V{0, 0}.clamp(0), {0, 0}},
        {"infinite limit", V{6, 8}.clamp(kInf), {6, 8}},
        {"NaN limit", V{6, 8}.clamp(kNaN), {6, 8}},
        {"NaN component", V{kNaN, 8}.clamp(1), {kNaN, 8}},
        {"infinite component", V{kInf, 0}.clamp(1), {kNaN, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_SAME(c.got, c.want);
    }
}

TEST(Vect2dInterpolation, LerpAndLerpconst) {
    // The lerp parameter is not held to the range 0 to 1: 2 goes as far again past the target and
    // −1 goes the other way. The constant-step form moves by a distance instead. Its reach is
    // judged by the magnitude of the step, so −3 backs off from a target 10 away but lands on one
    // 2 away.
    const VectCase cases[] = {
        {"lerp quarter", V{0, 0}.lerp({10, 20}, 0.25), {2.5, 5}},
        {"lerp extrapolates", V{0, 0}.lerp({10, 20}, 2), {20, 40}},
        {"lerp backwards", V{0, 0}.lerp({10, 20}, -1), {-10, -20}},
        // (1 - t)*x + t*v.x, not x + t*(v.x - x): lerping to itself is not exact, and the
        // other order would give 0.14999999999999999 in the second case.
        {"lerp to itself",
         V{0.1, 0.1}.lerp({0.1, 0.1}, 0.3),
         {0.099999999999999992, 0.099999999999999992}},
        {"lerp sum of products",
         V{0.1, 0.1}.lerp({0.3, 0.3}, 0.25),
         {0.15000000000000002, 0.15000000000000002}},
        {"lerpconst capped", V{0, 0}.lerpconst({10, 0}, 3), {3, 0}},
        {"lerpconst within reach", V{0, 0}.lerpconst({2, 0}, 3), {2, 0}},
        // d is single precision, widened: 0.1f, not 0.1.
        {"lerpconst float step", V{0, 0}.lerpconst({10, 0}, 0.1f), {0.10000000149011612, 0}},
        // Within reach the result is r + (v - r), not v itself.
        {"lerpconst r + (v - r)",
         V{0.2, 0.3}.lerpconst({0.9, 0.9}, 3),
         {0.89999999999999991, 0.90000000000000013}},
        {"lerpconst negative step backs off", V{0, 0}.lerpconst({10, 0}, -3), {-3, 0}},
        {"lerpconst negative step within reach", V{0, 0}.lerpconst({2, 0}, -3), {2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_SAME(c.got, c.want);
    }
}

TEST(Vect2dTests, IsZeroEqualsExactAndEquals) {
    // A NaN component counts as no difference, so only the other component can turn the answer to
    // 0: (NaN, 2) matches (1, 2), but (1, 2) does not match (NaN, 3). For equals, each difference
    // must stay strictly below its bound. From 1 to 1.5 with tolerance 0.4 the bound is 0.4 and
    // 0.5 fails; from 1.5 to 1 it is 0.6 and 0.5 passes, so swapping the operands can change the
    // result. A zero component has the bound 0, which no difference is below.
    const IntCase cases[] = {
        {"iszero signed zeros", V{0, -0.0}.iszero(), 1},
        {"iszero tiny y", V{0, 1e-300}.iszero(), 0},
        {"iszero tiny x", V{1e-300, 0}.iszero(), 0},
        {"iszero NaN x", V{kNaN, 0}.iszero(), 1},
        {"iszero NaN y", V{0, kNaN}.iszero(), 1},
        {"iszero NaN and non-zero", V{kNaN, 1}.iszero(), 0},
        {"iszero inf", V{kInf, 0}.iszero(), 0},

        {"equalsexact", V{1, 2}.equalsexact({1, 2}), 1},
        {"equalsexact signed zeros", V{0, -0.0}.equalsexact({-0.0, 0}), 1},
        {"equalsexact last bit", V{1, 2}.equalsexact({1, 2.0000000000000004}), 0},
        {"equalsexact NaN matches", V{kNaN, 2}.equalsexact({1, 2}), 1},
        {"equalsexact NaN x, y differs", V{1, 2}.equalsexact({kNaN, 3}), 0},
        {"equalsexact infinities", V{kInf, 1}.equalsexact({kInf, 1}), 1},
        {"equalsexact opposite infinities", V{kInf, 1}.equalsexact({-kInf, 1}), 0},

        {"equals within tolerance", V{1, 2}.equals({1.05, 2.1}, 0.1), 1},
        {"equals negative tolerance", V{1, 2}.equals({1.05, 2.1}, -0.1), 1},
        // The bound is |receiver * tol|: not relative to v, not absolute.
        {"equals relative to receiver", V{1, 1}.equals({1.5, 1.5}, 0.4), 0},
        {"equals relative, swapped", V{1.5, 1.5}.equals({1, 1}, 0.4), 1},
        {"equals not absolute", V{100, 100}.equals({100.5, 100.5}, 0.01), 1},
        {"equals strict", V{1, 2}.equals({1.5, 3}, 0.5), 0},
        {"equals x fails", V{1, 2}.equals({3, 2}, 0.5), 0},
        {"equals y fails", V{1, 2}.equals({1, 5}, 0.5), 0},
        {"equals itself at tolerance 0", V{1, 2}.equals({1, 2}, 0), 0},
        {"equals zero component never", V{0, 5}.equals({0, 5}, 0.5), 0},
        {"equals zero component, huge tol", V{0, 5}.equals({0, 5}, 1e300), 0},
        {"equals NaN tolerance", V{1, 2}.equals({100, 200}, kNaN), 1},
        {"equals NaN tolerance, zero component", V{0, 5}.equals({0, 5}, kNaN), 1},
        {"equals NaN argument", V{1, 2}.equals({kNaN, kNaN}, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(Vect2dTests, ComparevectsOrdersByLengthOnly) {
    struct Case {
        vect2d a, b;
        int want;
    };
    // The rows fit a comparison of squared lengths. (3, 4) and (−5, 0) both give 25 and tie,
    // although they point in different directions. inf and 1e300 tie because both squares are
    // infinite, and 1e-300 ties with zero because its square underflows, while 1e-150 squares to
    // about 1e-300 and still counts as longer. Vectors with NaN tie as well.
    const Case cases[] = {
        {{3, 4}, {-5, 0}, 0},        {{1, 0}, {0, 2}, -1},       {{0, 3}, {1, 1}, 1},
        {{kNaN, 0}, {1, 1}, 0},      {{kInf, 0}, {0, -kInf}, 0}, {{kInf, 0}, {1e300, 0}, 0},
        {{-0.0, 0}, {0, 1e-300}, 0}, {{0, 1e-150}, {0, 0}, 1},   {{2, 2}, {kNaN, kNaN}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.a) + " vs " + show(c.b));
        EXPECT_EQ(c.a.comparevects(c.b), c.want);
        EXPECT_EQ(c.a.compare(c.b), c.want);
        // Swapping the operands must flip the sign, and a tie must remain a tie.
        EXPECT_EQ(c.b.comparevects(c.a), -c.want);
    }
}

TEST(Vect2dLines, LineatyAndLineatx) {
    struct Case {
        const char* what;
        // An empty optional stands for a line that has no single point at the requested
        // coordinate.
        std::optional<vect2d> got, want;
    };
    // The x at height t is p.x + (d.x / d.y) · (p.y − t): from (1, 2) along (2, 1) at height 5
    // that is 1 + 2 · (2 − 5) = −5. The other function swaps the roles, 2 + 0.5 · (1 − 5) = 0. The
    // result is empty when the divisor is zero of either sign or NaN; a NaN in the other component
    // merely passes through into the result.
    const Case cases[] = {
        // The line runs along d mirrored in the x axis, so these are not (2, 2).
        {"lineaty", lineaty({0, 0}, {1, 1}, 2), V{-2, 2}},
        {"lineatx", lineatx({0, 0}, {1, 1}, 2), V{2, -2}},
        {"lineaty offset", lineaty({1, 2}, {2, 1}, 5), V{-5, 5}},
        {"lineatx offset", lineatx({1, 2}, {2, 1}, 5), V{5, 0}},
        // (d.x / d.y) * (p.y - t): dividing last would give 0.69999999999999984.
        {"lineaty factor first", lineaty({0, 0.7}, {3, 3}, 0), V{0.7, 0}},
        {"lineatx factor first", lineatx({0.7, 0}, {3, 3}, 0), V{0, 0.7}},
        {"lineaty d.y = 0", lineaty({0, 0}, {1, 0}, 2), std::nullopt},
        {"lineaty d.y = -0", lineaty({0, 0}, {1, -0.0}, 2), std::nullopt},
        {"lineaty d.y NaN", lineaty({0, 0}, {1, kNaN}, 2), std::nullopt},
        {"lineaty d.x NaN", lineaty({0, 0}, {kNaN, 1}, 2), V{kNaN, 2}},
        {"lineaty d.y inf", lineaty({1, 0}, {1, kInf}, 2), V{1, 2}},
        {"lineatx d.x = 0", lineatx({0, 0}, {0, 1}, 2), std::nullopt},
        {"lineatx d.x NaN", lineatx({0, 0}, {kNaN, 1}, 2), std::nullopt},
        {"lineatx d.y = 0", lineatx({0, 0}, {1, 0}, 2), V{2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_SAME(c.got, c.want);
    }
}

TEST(Vect2dAngles, DegreesAndDirections) {
    // Angles are in degrees. Zero is the one angle here that is compared exactly.
    EXPECT_SAME(V::forangle(0), (V{1, 0}));
    // cos of 90 degrees is not computed as exactly 0.
    const V up = V::forangle(90);
    EXPECT_NE(up.x, 0.0);
    expectNear(up, {0, 1});
    expectNear(V::forangle(180), {-1, 0});
    expectNear(V::forangle(-90), {0, -1});
    expectNear(V::forangle(45), {std::sqrt(0.5), std::sqrt(0.5)});

    // The direction (−1, 0) gives 180 with y = +0 and −180 with y = −0, so both ends of the range
    // can occur and the sign of a zero matters. The angle to another vector is that of the
    // difference: from (2, 2) to (1, 1) it is (−1, −1), hence −135.
    const DoubleCase angles[] = {
        {"toangle -x", V{-1, 0}.toangle(), 180},
        {"toangle -x, -0", V{-1, -0.0}.toangle(), -180},
        {"toangle -y", V{0, -1}.toangle(), -90},
        {"toangle diagonal", V{1, 1}.toangle(), 45},
        {"toangle zero", V{0, 0}.toangle(), 0},
        {"angleto up", V{1, 1}.angleto({1, 2}), 90},
        {"angleto back", V{1, 1}.angleto({0, 1}), 180},
        {"angleto down-left", V{2, 2}.angleto({1, 1}), -135},
    };
    for (const auto& c : angles) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.got, c.want, 1e-12);
    }

    // Polar form reuses the same type, with the length in x and the angle in degrees in y, so
    // nothing but the caller's knowledge tells the two forms apart.
    expectNear(V{0, 2}.recttopolar(), {2, 90});
    expectNear(V{-3, -3}.recttopolar(), {std::sqrt(18.0), -135});
    expectNear(V{2, 90}.polartorect(), {0, 2});
    expectNear(V{2, 180}.polartorect(), {-2, 0});
    expectNear(V{3, -4}.recttopolar().polartorect(), {3, -4});

    // rotate by forangle(a) turns +x toward +y; unrotate turns it back.
    expectNear(V{1, 0}.rotate(V::forangle(90)), {0, 1});
    // An angle without special values, where turning and turning back has to cancel up to
    // rounding.
    expectNear(V{2, -1}.rotate(V::forangle(33)).unrotate(V::forangle(33)), {2, -1});
}

TEST(Vect2dPivot, TurnsClockwiseAboutCentre) {
    expectNear(V{1, 0}.pivotorigin(90), {0, -1});
    // The offset from the centre, (1, 0), turns to (0, −1) and the centre is added back, giving
    // (1, 0). Clockwise is meant with y pointing up.
    expectNear(V{2, 1}.pivot({1, 1}, 90), {1, 0});
    expectNear(V{2, 1}.pivot({1, 1}, -90), {1, 2});
    expectNear(V{3, 4}.pivot({-1, 2}, 180), {-5, 0});

    // pivotorigin(a) is unrotate by forangle(a), and pivot about c is the turn of (p - c) plus c:
    // both to the last bit, since the same products are summed.
    for (const V& p : {V{3, 4}, V{0.1, -0.7}, V{-2.5, 1e-3}}) {
        // The list includes a negative angle and ones beyond half and whole turns, so the
        // equalities do not rest on angles being small or reduced first.
        for (double a : {0.0, 30.0, 90.0, 135.0, -200.0, 1000.5}) {
            SCOPED_TRACE(show(p) + " by " + show(a));
            EXPECT_SAME(p.pivotorigin(a), p.unrotate(V::forangle(a)));
            // A centre with a component that is not exact in binary, so a different order of
            // subtraction, turn and addition could show in the last bit.
            const V c{-1.25, 0.3};
            EXPECT_SAME(p.pivot(c, a), p.sub(c).pivotorigin(a).add(c));
        }
    }
}

TEST(Vect2dText, ToStringUsesSeventeenSignificantDigits) {
    struct Case {
        vect2d v;
        const char* want;
    };
    // Trailing zeros are kept, so 1 has 16 digits after the point and 0.1 has 17. 1e16 uses up all
    // seventeen before the point and ends in a bare point, while 1e17 switches to an exponent. At
    // the small end 1e-4 is still written out and 1e-5 is not.
    const Case cases[] = {
        {{1, 2}, "1.0000000000000000,2.0000000000000000"},
        {{0.5, 2}, "0.50000000000000000,2.0000000000000000"},
        {{-0.0, 0.1}, "-0.0000000000000000,0.10000000000000001"},
        {{1e-5, 1e-4}, "1.0000000000000001e-05,0.00010000000000000000"},
        {{1e16, 1e17}, "10000000000000000.,1.0000000000000000e+17"},
        {{5e-324, -1e300}, "4.9406564584124654e-324,-1.0000000000000001e+300"},
        {{kInf, -kInf}, "inf,-inf"},
        {{kNaN, -kNaN}, "nan,-nan"}, // the sign of NaN shown whatever the C library
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.ToString(), c.want);
}

TEST(Vect2dInPlace, MatchesNewVectorOperationAndReturnsStatus) {
    // The in-place operations return a bare 0 or the null reference, never the receiver.
    [[maybe_unused]] V v;
    static_assert(std::is_same_v<decltype(v.set(1, 2)), int>);
    static_assert(std::is_same_v<decltype(v.setto(v)), int>);
    static_assert(std::is_same_v<decltype(v.setzero()), int>);
    static_assert(std::is_same_v<decltype(v.applyadd(v)), int>);
    static_assert(std::is_same_v<decltype(v.applysub(v)), int>);
    static_assert(std::is_same_v<decltype(v.applynegate()), int>);
    static_assert(std::is_same_v<decltype(v.applynegatex()), int>);
    static_assert(std::is_same_v<decltype(v.applynegatey()), int>);
    static_assert(std::is_same_v<decltype(v.applyscale(2)), int>);
    static_assert(std::is_same_v<decltype(v.applynormalize()), int>);
    static_assert(std::is_same_v<decltype(v.applynormalizesafe()), int>);
    static_assert(std::is_same_v<decltype(v.applyclamp(2)), int>);
    // These six give back the null reference where the ones above give an int. The table further
    // down has to treat the two groups differently for that reason.
    static_assert(std::is_same_v<decltype(v.applyaddx(v)), nullref>);
    static_assert(std::is_same_v<decltype(v.applyaddy(v)), nullref>);
    static_assert(std::is_same_v<decltype(v.applymult(v)), nullref>);
    static_assert(std::is_same_v<decltype(v.applydiv(v)), nullref>);
    static_assert(std::is_same_v<decltype(v.applypivot(v, 1)), nullref>);
    static_assert(std::is_same_v<decltype(v.applypivotorigin(1)), nullref>);

    // Each in-place operation against its new-vector form; w supplies the argument vector, and
    // its components the scalars. Those returning the null reference compare it with nullptr, as
    // a caller might: a compiler that drops the call's side effects then fails the vector check.
    struct Pair {
        const char* name;
        // Captureless lambdas convert to plain function pointers, so the table needs no wrapper
        // type.
        vect2d (*plain)(const vect2d& r, const vect2d& w);
        // Returns 0 on the expected status for both kinds of operation: an int result is passed
        // on, and a null reference is turned into 0 when it compares equal to nullptr.
        int (*inplace)(vect2d& r, const vect2d& w);
    };
    // set, setto and setzero have no counterpart that returns a new vector, so their plain side
    // simply states the expected value. The pivots take 45 times w.y as the angle, so infinite and
    // NaN angles are covered too.
    const Pair pairs[] = {
        {"set", [](const V&, const V& w) { return w; },
         [](V& r, const V& w) { return r.set(w.x, w.y); }},
        {"setto", [](const V&, const V& w) { return w; },
         [](V& r, const V& w) { return r.setto(w); }},
        {"setzero", [](const V&, const V&) { return V{}; },
         [](V& r, const V&) { return r.setzero(); }},
        {"add", [](const V& r, const V& w) { return r.add(w); },
         [](V& r, const V& w) { return r.applyadd(w); }},
        {"addx", [](const V& r, const V& w) { return r.addx(w); },
         [](V& r, const V& w) { return r.applyaddx(w) == nullptr ? 0 : 1; }},
        {"addy", [](const V& r, const V& w) { return r.addy(w); },
         [](V& r, const V& w) { return r.applyaddy(w) == nullptr ? 0 : 1; }},
        {"sub", [](const V& r, const V& w) { return r.sub(w); },
         [](V& r, const V& w) { return r.applysub(w); }},
        {"mult", [](const V& r, const V& w) { return r.mult(w); },
         [](V& r, const V& w) { return r.applymult(w) == nullptr ? 0 : 1; }},
        {"div", [](const V& r, const V& w) { return r.div(w); },
         [](V& r, const V& w) { return r.applydiv(w) == nullptr ? 0 : 1; }},
        {"negate", [](const V& r, const V&) { return r.negate(); },
         [](V& r, const V&) { return r.applynegate(); }},
        {"negatex", [](const V& r, const V&) { return r.negatex(); },
         [](V& r, const V&) { return r.applynegatex(); }},
        {"negatey", [](const V& r, const V&) { return r.negatey(); },
         [](V& r, const V&) { return r.applynegatey(); }},
        {"scale", [](const V& r, const V& w) { return r.scale(w.x); },
         [](V& r, const V& w) { return r.applyscale(w.x); }},
        {"normalize", [](const V& r, const V&) { return r.normalize(); },
         [](V& r, const V&) { return r.applynormalize(); }},
        {"normalizesafe", [](const V& r, const V&) { return r.normalizesafe(); },
         [](V& r, const V&) { return r.applynormalizesafe(); }},
        {"clamp", [](const V& r, const V& w) { return r.clamp(w.x); },
         [](V& r, const V& w) { return r.applyclamp(w.x); }},
        {"pivot", [](const V& r, const V& w) { return r.pivot(w, 45 * w.y); },
         [](V& r, const V& w) { return r.applypivot(w, 45 * w.y) == nullptr ? 0 : 1; }},
        {"pivotorigin", [](const V& r, const V& w) { return r.pivotorigin(45 * w.y); },
         [](V& r, const V& w) { return r.applypivotorigin(45 * w.y) == nullptr ? 0 : 1; }},
    };
    for (const auto& p : pairs) {
        for (const V& r : kSamples) {
            // Eighteen operations over 12 receivers and 12 arguments make 2592 combinations, and
            // the trace names the one that failed.
            for (const V& w : kSamples) {
                SCOPED_TRACE(std::string(p.name) + " on " + show(r) + " with " + show(w));
                // The operation gets a copy, since the samples are constant and the untouched r is
                // still needed for the plain form.
                V got = r;
                EXPECT_EQ(p.inplace(got, w), 0);
                EXPECT_SAME(got, p.plain(r, w));
            }
        }
    }
}

TEST(Vect2dInPlace, ReceiverAsArgument) {
    // x is written before y and no new y depends on x, so each field acts alone.
    struct Case {
        const char* what;
        // The receiver is passed as its own argument, so an operation that writes a component and
        // then reads it again through the argument would give a wrong value.
        void (*op)(vect2d& v);
        vect2d want;
    };
    const Case cases[] = {
        {"applyadd doubles", [](V& v) { v.applyadd(v); }, {3, -4}},
        {"applyaddx doubles x", [](V& v) { v.applyaddx(v); }, {3, -2}},
        {"applyaddy doubles y", [](V& v) { v.applyaddy(v); }, {1.5, -4}},
        {"applysub clears", [](V& v) { v.applysub(v); }, {0, 0}},
        {"applymult squares", [](V& v) { v.applymult(v); }, {2.25, 4}},
        {"applydiv gives ones", [](V& v) { v.applydiv(v); }, {1, 1}},
        {"setto keeps", [](V& v) { v.setto(v); }, {1.5, -2}},
        {"add doubles into a new vector", [](V& v) { v = v.add(v); }, {3, -4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from a fresh vector, so no case sees what an earlier one left behind.
        V v{1.5, -2};
        c.op(v);
        EXPECT_SAME(v, c.want);
    }

    // Pivoting about itself: applypivot moves the receiver to the origin before it adds the
    // centre back, so it ends at (0, 0); pivot works on a new vector and returns the receiver.
    for (double a : {0.0, 30.0, 135.0, 200.0, -90.0}) {
        SCOPED_TRACE(a);
        const V p{1.5, -2};
        // The offset p − p is zero, stays zero under the turn, and adding the centre gives p back
        // exactly.
        EXPECT_SAME(p.pivot(p, a), p);
        V q = p;
        q.applypivot(q, a);
        // Plain equality is used because the turn may leave −0, which EXPECT_SAME would tell apart
        // from 0.
        EXPECT_EQ(q.x, 0.0);
        EXPECT_EQ(q.y, 0.0);
    }
}

} // namespace
