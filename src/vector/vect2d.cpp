#include "vector/vect2d.hpp"

#include <cmath>
#include <cstdio>

namespace {
std::string text(double v) {
    // C libraries disagree on the sign of NaN in printf's text (glibc writes it, mingw-w64 does
    // not): it is written here from the sign bit, so that every platform gives the same text.
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%#.17lg", v);
    return std::string(buf, static_cast<std::size_t>(n));
}
} // namespace

std::string vect2d::ToString() const { return text(x) + "," + text(y); }

std::optional<vect2d> lineaty(const vect2d& p, const vect2d& d, double t) {
    if (!nanrule::ne(d.y, 0.0)) return std::nullopt;
    return vect2d::Create(p.x + (d.x / d.y) * (p.y - t), t);
}

std::optional<vect2d> lineatx(const vect2d& p, const vect2d& d, double t) {
    if (!nanrule::ne(d.x, 0.0)) return std::nullopt;
    return vect2d::Create(t, p.y + (d.y / d.x) * (p.x - t));
}
