// Where the fixed-size frame shows in a window of any size, and where a pointer position in
// the window falls in the frame. The drawing and the pointer take the same FrameView, so the
// rope hangs from the pointer at every size and scale. Plain arithmetic, no window code.
#pragma once

#include <cstdint>

struct FrameView {
    double scale = 1;                  ///< drawable pixels per frame pixel
    int x = 0, y = 0;                  ///< the frame's top-left corner, in drawable pixels
    int width = 0, height = 0;         ///< the frame's extent, in drawable pixels
    int drawwidth = 0, drawheight = 0; ///< the whole drawable, in pixels
    double perunit = 1;                ///< drawable pixels per window unit (pointer coordinates)

    /// What Fit places: a frame in a window's drawable.
    struct Placing {
        int framewidth = 0, frameheight = 0; ///< the frame, in frame pixels
        int drawwidth = 0, drawheight = 0;   ///< the window's drawable, in pixels
        /// Drawable pixels per window unit: 1 where window units are pixels (X11, Windows), 2
        /// on a Wayland output of scale 2.
        double perunit = 1;
    };

    /// The frame centred in the drawable, at the largest scale that fits, whole or fractional
    /// (a whole one only where the drawable is that many times the frame's size).
    static FrameView Fit(const Placing& p);

    /// Whether each frame pixel is a whole block of drawable pixels.
    bool whole() const;
    /// The frame pixel column (row) under the window position `x` (`y`), whose pixel's
    /// centre is taken; outside the frame too.
    std::int32_t framex(int x) const;
    std::int32_t framey(int y) const;
};
