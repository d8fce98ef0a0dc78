// Where the frame shows in windows of every size and scale, and where pointer positions fall in
// it: the drawing and the pointer share these numbers.
#include "platform/frameview.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FrameView, FitsTheLargestScaleCentred) {
    struct Case {
        int draww, drawh;
        double preferred, perunit;
        bool enlarges;
        double scale;
        int x, y, width, height;
    } cases[] = {
        {512, 512, 1, 1, true, 1, 0, 0, 512, 512},
        {1024, 1024, 2, 1, true, 2, 0, 0, 1024, 1024},
        // Maximised or full screen: the largest whole scale, centred, black around.
        {1920, 1080, 1, 1, true, 2, 448, 28, 1024, 1024},
        {1024, 768, 1, 1, true, 1, 256, 128, 512, 512},
        // A fractional desktop scale is kept while it fits and no whole scale beats it.
        {768, 768, 1.5, 1, true, 1.5, 0, 0, 768, 768},
        {1000, 1000, 1.5, 1, true, 1.5, 116, 116, 768, 768},
        {1100, 1100, 1.5, 1, true, 2, 38, 38, 1024, 1024},
        {700, 700, 1.5, 1, true, 1, 94, 94, 512, 512},
        {640, 640, 1.25, 1, true, 1.25, 0, 0, 640, 640},
        // Smaller than the frame: whatever fits.
        {400, 300, 1, 1, true, 300.0 / 512, 50, 0, 300, 300},
        // A driver that cannot scale up centres the frame at its own size.
        {1536, 1536, 3, 1, false, 1, 512, 512, 512, 512},
        {768, 768, 1.5, 1, false, 1, 128, 128, 512, 512},
        {400, 300, 1, 1, false, 300.0 / 512, 50, 0, 300, 300},
        // A Wayland output of scale 2: twice the pixels of the window's units.
        {1024, 1024, 2, 2, true, 2, 0, 0, 1024, 1024},
        // Nothing to show in yet.
        {0, 0, 1, 1, true, 1, 0, 0, 512, 512},
    };
    for (const Case& c : cases) {
        const FrameView v = FrameView::Fit({.framewidth = 512,
                                            .frameheight = 512,
                                            .drawwidth = c.draww,
                                            .drawheight = c.drawh,
                                            .preferred = c.preferred,
                                            .perunit = c.perunit,
                                            .enlarges = c.enlarges});
        const auto what = testing::Message() << c.draww << " x " << c.drawh << " at " << c.preferred
                                             << (c.enlarges ? "" : ", never enlarged");
        EXPECT_DOUBLE_EQ(v.scale, c.scale) << what;
        EXPECT_EQ(v.x, c.x) << what;
        EXPECT_EQ(v.y, c.y) << what;
        EXPECT_EQ(v.width, c.width) << what;
        EXPECT_EQ(v.height, c.height) << what;
        EXPECT_EQ(v.whole(), c.scale == int(c.scale)) << what;
    }
}

TEST(FrameView, PointerPositionsInFramePixels) {
    struct Case {
        int draww, drawh;
        double preferred, perunit;
        int wx, wy, x, y;
    } cases[] = {
        {512, 512, 1, 1, 300, -7, 300, -7},
        // Whole scales: each block of window pixels is its frame pixel, outside the window too.
        {1024, 1024, 2, 1, 0, 1, 0, 0},
        {1024, 1024, 2, 1, 1023, 1022, 511, 511},
        {1024, 1024, 2, 1, -1, -2, -1, -1},
        {1024, 1024, 2, 1, -3, 1024, -2, 512},
        {1536, 1536, 3, 1, 7, -7, 2, -3},
        // Centred: the border maps outside the frame.
        {1920, 1080, 1, 1, 447, 28, -1, 0},
        {1920, 1080, 1, 1, 449, 27, 0, -1},
        {1920, 1080, 1, 1, 1471, 1051, 511, 511},
        {1024, 768, 1, 1, 256, 639, 0, 511},
        // A fractional scale: the frame pixel under the window pixel's centre.
        {768, 768, 1.5, 1, 0, 1, 0, 1},
        {768, 768, 1.5, 1, 2, 3, 1, 2},
        {768, 768, 1.5, 1, 767, 765, 511, 510},
        // Window units of two pixels each.
        {1024, 1024, 2, 2, 10, 511, 10, 511},
    };
    for (const Case& c : cases) {
        const FrameView v = FrameView::Fit({.framewidth = 512,
                                            .frameheight = 512,
                                            .drawwidth = c.draww,
                                            .drawheight = c.drawh,
                                            .preferred = c.preferred,
                                            .perunit = c.perunit});
        const auto what = testing::Message() << c.draww << " x " << c.drawh << " at " << c.preferred
                                             << ": (" << c.wx << ", " << c.wy << ")";
        EXPECT_EQ(v.framex(c.wx), c.x) << what;
        EXPECT_EQ(v.framey(c.wy), c.y) << what;
    }
}

} // namespace
