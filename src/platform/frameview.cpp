#include "platform/frameview.hpp"

#include <algorithm>
#include <cmath>

namespace {
/// Frame pixel of drawable position `p` (a pixel's centre) for a frame starting at `origin`.
std::int32_t toframe(double p, int origin, double scale) {
    return static_cast<std::int32_t>(std::floor((p - origin) / scale));
}
} // namespace

FrameView FrameView::Fit(int framew, int frameh, int draww, int drawh, double preferred,
                         double perunit, double largest) {
    FrameView v;
    v.drawwidth = draww;
    v.drawheight = drawh;
    v.perunit = perunit > 0 ? perunit : 1;
    if (framew <= 0 || frameh <= 0 || draww <= 0 || drawh <= 0) {
        v.width = framew;
        v.height = frameh;
        return v;
    }
    const double fits = std::min({static_cast<double>(draww) / framew,
                                  static_cast<double>(drawh) / frameh, std::max(largest, 1.0)});
    if (fits < 1)
        v.scale = fits;
    else if (preferred > std::floor(fits) && preferred <= fits)
        v.scale = preferred; // a fractional desktop scale that the window was made for
    else
        v.scale = std::floor(fits);
    v.width = std::min(draww, static_cast<int>(std::lround(framew * v.scale)));
    v.height = std::min(drawh, static_cast<int>(std::lround(frameh * v.scale)));
    v.x = (draww - v.width) / 2;
    v.y = (drawh - v.height) / 2;
    return v;
}

bool FrameView::whole() const { return scale >= 1 && scale == std::floor(scale); }

std::int32_t FrameView::framex(int wx) const { return toframe((wx + 0.5) * perunit, x, scale); }

std::int32_t FrameView::framey(int wy) const { return toframe((wy + 0.5) * perunit, y, scale); }
