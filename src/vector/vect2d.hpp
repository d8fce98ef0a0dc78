// vect2d: the two-component double vector, a complete small 2D vector library.
//
// Naming: a plain name (add, scale, normalize) changes nothing and returns a new vector;
// the prefix `apply` (and set, setto, setzero) overwrites the receiver, writing x before y, so an
// argument may be the receiver itself. Angles are in degrees. Arithmetic is plain IEEE 754 double:
// division by zero gives infinities or NaN, and NaN carries through. Tests follow the NaN rule of
// `nanrule` below.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

/// Comparisons under the vector library's NaN rule: with a NaN operand, tests for equality,
/// less-than and less-than-or-equal succeed; tests for inequality and greater-than fail.
/// (C++'s own == and != differ on NaN; every test below goes through these five.)
namespace nanrule {
/// a = b, or either is NaN.
inline bool eq(double a, double b) { return !(a < b) && !(a > b); }
/// a ≠ b, and neither is NaN.
inline bool ne(double a, double b) { return a < b || a > b; }
/// a < b, or either is NaN.
inline bool lt(double a, double b) { return !(a >= b); }
/// a ≤ b, or either is NaN.
inline bool le(double a, double b) { return !(a > b); }
/// a > b, and neither is NaN.
inline bool gt(double a, double b) { return a > b; }
} // namespace nanrule

/// What applyaddx, applyaddy, applymult, applydiv, applypivot and applypivotorigin return: the
/// null reference, as a null `void*`. Not `std::nullptr_t`: clang up to 16 (LLVM issue #64923)
/// drops the side effects of a call returning `std::nullptr_t` whose result is compared, so
/// `v.applymult(w) == nullptr` would leave v unchanged. Comparing with nullptr still compiles.
using nullref = void*;

/// π/180 and 180/π as the doubles the angle operations use.
inline constexpr double degtorad = 0.017453292519943295;
inline constexpr double radtodeg = 57.29577951308232;

struct vect2d {
    double x = 0.0;
    double y = 0.0;

    /// (0, 0).
    constexpr vect2d() = default;
    /// (px, py).
    constexpr vect2d(double px, double py) : x(px), y(py) {}

    // --- making and setting ---------------------------------------------------------------
    /// A new vector (px, py).
    static vect2d Create(double px, double py) { return vect2d{px, py}; }
    /// The unit vector of direction a degrees: (cos a, sin a).
    static vect2d forangle(double a) { return {std::cos(a * degtorad), std::sin(a * degtorad)}; }
    /// A new vector equal to this one.
    vect2d copy() const { return *this; }
    /// x := p; y := q. Returns 0.
    int set(double p, double q) { return x = p, y = q, 0; }
    /// x := v.x; y := v.y. Returns 0.
    int setto(const vect2d& v) { return x = v.x, y = v.y, 0; }
    /// x := 0; y := 0. Returns 0.
    int setzero() { return x = 0.0, y = 0.0, 0; }

    // --- tests (NaN rule) -------------------------------------------------------------------
    /// 1 if x = 0 and y = 0 (so (0, -0) and (NaN, 0) are zero), else 0.
    int iszero() const { return nanrule::eq(x, 0.0) && nanrule::eq(y, 0.0) ? 1 : 0; }
    /// 1 if |x − v.x| < |x·tol| and |y − v.y| < |y·tol|: relative to the receiver, strict, so a
    /// zero component never equals anything and tol = 0 gives 0; NaN anywhere gives 1.
    int equals(const vect2d& v, double tol) const {
        if (!nanrule::lt(std::abs(x - v.x), std::abs(x * tol))) return 0;
        return nanrule::lt(std::abs(y - v.y), std::abs(y * tol)) ? 1 : 0;
    }
    /// 1 if x = v.x and y = v.y, else 0.
    int equalsexact(const vect2d& v) const {
        return nanrule::eq(x, v.x) && nanrule::eq(y, v.y) ? 1 : 0;
    }
    /// Orders by squared length alone: 1 if longer than v, −1 if shorter, 0 if equal or NaN.
    int comparevects(const vect2d& v) const {
        const double a = lengthsq();
        const double b = v.lengthsq();
        if (!nanrule::le(a, b)) return 1;
        return nanrule::ne(a, b) ? -1 : 0;
    }
    /// The ordering slot: comparevects(o).
    int compare(const vect2d& o) const { return comparevects(o); }

    // --- arithmetic ---------------------------------------------------------------------------
    /// (x + v.x, y + v.y).
    vect2d add(const vect2d& v) const { return {x + v.x, y + v.y}; }
    /// (x + v.x, y).
    vect2d addx(const vect2d& v) const { return {x + v.x, y}; }
    /// (x, y + v.y).
    vect2d addy(const vect2d& v) const { return {x, y + v.y}; }
    /// x += v.x; y += v.y (v may be this: doubles it). Returns 0.
    int applyadd(const vect2d& v) { return x += v.x, y += v.y, 0; }
    /// x += v.x. Returns the null reference.
    nullref applyaddx(const vect2d& v) { return x += v.x, nullref{}; }
    /// y += v.y. Returns the null reference.
    nullref applyaddy(const vect2d& v) { return y += v.y, nullref{}; }
    /// (x − v.x, y − v.y).
    vect2d sub(const vect2d& v) const { return {x - v.x, y - v.y}; }
    /// x −= v.x; y −= v.y. Returns 0.
    int applysub(const vect2d& v) { return x -= v.x, y -= v.y, 0; }
    /// Component product (x·v.x, y·v.y).
    vect2d mult(const vect2d& v) const { return {x * v.x, y * v.y}; }
    /// x *= v.x; y *= v.y. Returns the null reference.
    nullref applymult(const vect2d& v) { return x *= v.x, y *= v.y, nullref{}; }
    /// Component quotient (x / v.x, y / v.y); a zero divisor gives ±inf or NaN.
    vect2d div(const vect2d& v) const { return {x / v.x, y / v.y}; }
    /// x /= v.x; y /= v.y. Returns the null reference.
    nullref applydiv(const vect2d& v) { return x /= v.x, y /= v.y, nullref{}; }
    /// (−x, −y); the zero vector gives two negative zeros.
    vect2d negate() const { return {-x, -y}; }
    /// x := −x; y := −y. Returns 0.
    int applynegate() { return x = -x, y = -y, 0; }
    /// (−x, y).
    vect2d negatex() const { return {-x, y}; }
    /// (x, −y).
    vect2d negatey() const { return {x, -y}; }
    /// x := −x. Returns 0.
    int applynegatex() { return x = -x, 0; }
    /// y := −y. Returns 0.
    int applynegatey() { return y = -y, 0; }
    /// (x·s, y·s).
    vect2d scale(double s) const { return {x * s, y * s}; }
    /// x *= s; y *= s. Returns 0.
    int applyscale(double s) { return x *= s, y *= s, 0; }

    // --- products and lengths -----------------------------------------------------------------
    /// x·v.x + y·v.y.
    double dot(const vect2d& v) const { return x * v.x + y * v.y; }
    /// y·v.y − x·v.x (this library's own definition, not the usual 2D cross product).
    double cross(const vect2d& v) const { return y * v.y - x * v.x; }
    /// √(x² + y²) with no rescaling: overflowing squares give inf, underflowing ones 0.
    double length() const { return std::sqrt(lengthsq()); }
    /// x² + y².
    double lengthsq() const { return x * x + y * y; }
    /// √((x − v.x)² + (y − v.y)²).
    double dist(const vect2d& v) const { return std::sqrt(distsq(v)); }
    /// (x − v.x)² + (y − v.y)².
    double distsq(const vect2d& v) const {
        const double dx = x - v.x;
        const double dy = y - v.y;
        return dx * dx + dy * dy;
    }

    // --- normalisation and clamping -----------------------------------------------------------
    /// (x / L, y / L) with L = length(); the zero vector gives (NaN, NaN).
    vect2d normalize() const {
        const double l = length();
        return {x / l, y / l};
    }
    /// Divides x, then y, by the length taken before the change. Returns 0.
    int applynormalize() {
        const double l = length();
        return x /= l, y /= l, 0;
    }
    /// normalize(), or (0, 0) when the length is 0 or NaN.
    vect2d normalizesafe() const {
        const double l = length();
        return nanrule::ne(l, 0.0) ? vect2d{x / l, y / l} : vect2d{};
    }
    /// applynormalize(), or sets (0, 0) when the length is 0 or NaN. Returns 0.
    int applynormalizesafe() {
        const double l = length();
        if (!nanrule::ne(l, 0.0)) return setzero();
        return x /= l, y /= l, 0;
    }
    /// normalize().scale(m) if lengthsq > m², else copy(): a negative m flips the direction,
    /// a NaN length or m gives a copy.
    vect2d clamp(double m) const {
        return nanrule::gt(lengthsq(), m * m) ? normalize().scale(m) : copy();
    }
    /// In place: applynormalize() then applyscale(m) if lengthsq > m², else no change. Returns 0.
    int applyclamp(double m) {
        if (nanrule::gt(lengthsq(), m * m)) applynormalize(), applyscale(m);
        return 0;
    }

    // --- perpendiculars, projection, rotation --------------------------------------------------
    /// (−y, x).
    vect2d perp() const { return {-y, x}; }
    /// (y, −x).
    vect2d rperp() const { return {y, -x}; }
    /// v.scale(dot(v) / v.lengthsq()): onto the direction of v; onto (0, 0) gives (NaN, NaN).
    vect2d project(const vect2d& v) const { return v.scale(dot(v) / v.lengthsq()); }
    /// Complex product (x + iy)(v.x + iv.y): turns from +x toward +y by v's angle.
    vect2d rotate(const vect2d& v) const { return {x * v.x - y * v.y, x * v.y + y * v.x}; }
    /// Complex product with v's conjugate: undoes rotate(v) for a unit v.
    vect2d unrotate(const vect2d& v) const { return {x * v.x + y * v.y, y * v.x - x * v.y}; }

    // --- interpolation -------------------------------------------------------------------------
    /// scale(1 − t).add(v.scale(t)); t outside 0…1 extrapolates.
    vect2d lerp(const vect2d& v, double t) const { return scale(1.0 - t).add(v.scale(t)); }
    /// add(v.sub(*this).clamp(d)): toward v by at most d (widened to double); negative d backs off.
    vect2d lerpconst(const vect2d& v, float d) const {
        return add(v.sub(*this).clamp(static_cast<double>(d)));
    }

    // --- angles and polar form -----------------------------------------------------------------
    /// Direction from this point to v, atan2 in degrees, −180…180.
    double angleto(const vect2d& v) const { return std::atan2(v.y - y, v.x - x) * radtodeg; }
    /// Direction of this vector, atan2(y, x) in degrees, −180…180.
    double toangle() const { return std::atan2(y, x) * radtodeg; }
    /// y / x, or +inf when x is 0 or NaN, whatever y is.
    double slope() const {
        return nanrule::ne(x, 0.0) ? y / x : std::numeric_limits<double>::infinity();
    }
    /// (length, angle in degrees).
    vect2d recttopolar() const { return {length(), toangle()}; }
    /// Reads x as a length and y as an angle in degrees: (x·cos y, x·sin y).
    vect2d polartorect() const { return {x * std::cos(y * degtorad), x * std::sin(y * degtorad)}; }

    // --- pivoting: rows (cos a, sin a), (−sin a, cos a); positive a turns +x toward −y ----------
    /// This point turned about c by a degrees; with c = *this, a copy of this.
    vect2d pivot(const vect2d& c, double a) const {
        vect2d w{x - c.x, y - c.y};
        w.turn(a);
        w.x += c.x;
        w.y += c.y;
        return w;
    }
    /// pivot(c, a) in place, step by step: with c = *this the result is (0, 0). Returns the null
    /// reference.
    nullref applypivot(const vect2d& c, double a) {
        x -= c.x;
        y -= c.y;
        turn(a);
        x += c.x;
        y += c.y;
        return nullref{};
    }
    /// This point turned about the origin by a degrees; equals unrotate(forangle(a)).
    vect2d pivotorigin(double a) const {
        vect2d w = *this;
        w.turn(a);
        return w;
    }
    /// pivotorigin(a) in place, both new fields from the old ones. Returns the null reference.
    nullref applypivotorigin(double a) { return turn(a), nullref{}; }

    // --- text ----------------------------------------------------------------------------------
    /// "%#.17lg" of x, ",", "%#.17lg" of y: (1, 2) → "1.0000000000000000,2.0000000000000000".
    std::string ToString() const;

  private:
    /// The pivot rotation about the origin, both new fields from the old ones.
    void turn(double a) {
        const double s = std::sin(a * degtorad);
        const double c = std::cos(a * degtorad);
        const double nx = x * c + y * s;
        const double ny = -x * s + y * c;
        x = nx;
        y = ny;
    }
};

/// The point with y = t on the line through p along d mirrored in the x axis, (d.x, −d.y):
/// (p.x + (d.x / d.y)·(p.y − t), t); nullopt when d.y is 0 or NaN.
std::optional<vect2d> lineaty(const vect2d& p, const vect2d& d, double t);
/// The point with x = t on that same line: (t, p.y + (d.y / d.x)·(p.x − t)); nullopt when d.x is
/// 0 or NaN.
std::optional<vect2d> lineatx(const vect2d& p, const vect2d& d, double t);
