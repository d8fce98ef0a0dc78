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

    /// A framew × frameh frame centred in a drawable of draww × drawh pixels, at the largest
    /// scale that fits among the whole numbers and `preferred` (the desktop's scale, which may
    /// be fractional), and no larger than `largest`; below 1, whatever fits. `perunit` as
    /// above: 1 where window units are pixels (X11, Windows), 2 on a Wayland output of scale 2.
    static FrameView Fit(int framew, int frameh, int draww, int drawh, double preferred = 1,
                         double perunit = 1, double largest = 1e9);

    /// Whether each frame pixel is a whole block of drawable pixels.
    bool whole() const;
    /// The frame pixel column (row) under the window position `x` (`y`), whose pixel's
    /// centre is taken; outside the frame too.
    std::int32_t framex(int x) const;
    std::int32_t framey(int y) const;
};
