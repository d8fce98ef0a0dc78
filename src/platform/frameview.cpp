/*
 * Fit works out the scale and corner of the frame, and framex and framey undo them after turning
 * window units into drawable pixels.
 */
#include "platform/frameview.hpp"

#include <algorithm>
#include <cmath>

namespace {
/// Frame pixel of drawable position `p` (a pixel's centre) for a frame starting at `origin`.
std::int32_t toframe(double p, int origin, double scale) {
    // Floor, since a bare cast would pull positions just before the frame into pixel 0: (9.5 - 10)
    // / 2 gives -1.
    return static_cast<std::int32_t>(std::floor((p - origin) / scale));
}
} // namespace

FrameView FrameView::Fit(const Placing& p) {
    FrameView v;
    v.drawwidth = p.drawwidth;
    v.drawheight = p.drawheight;
    v.perunit = p.perunit > 0 ? p.perunit : 1;
    // An empty frame or drawable keeps scale 1, so neither this function nor toframe divides by
    // zero.
    if (p.framewidth <= 0 || p.frameheight <= 0 || p.drawwidth <= 0 || p.drawheight <= 0) {
        v.width = p.framewidth;
        v.height = p.frameheight;
        return v;
    }
    // A 400 × 300 frame in 1000 × 700 takes min(2.5, 2.33), becoming 933 × 700 at x 33, y 0.
    v.scale = std::min(static_cast<double>(p.drawwidth) / p.framewidth,
                       static_cast<double>(p.drawheight) / p.frameheight);
    v.width = std::min(p.drawwidth, static_cast<int>(std::lround(p.framewidth * v.scale)));
    v.height = std::min(p.drawheight, static_cast<int>(std::lround(p.frameheight * v.scale)));
    v.x = (p.drawwidth - v.width) / 2;
    v.y = (p.drawheight - v.height) / 2;
    return v;
}

bool FrameView::whole() const { return scale >= 1 && scale == std::floor(scale); }

std::int32_t FrameView::framex(int wx) const { return toframe((wx + 0.5) * perunit, x, scale); }

std::int32_t FrameView::framey(int wy) const { return toframe((wy + 0.5) * perunit, y, scale); }
