// Where the frame shows in windows of every size and scale, and where pointer positions fall in
// it: the drawing and the pointer share these numbers.
#include "platform/frameview.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FrameView, FitsTheLargestScaleCentred) {
    struct Case {
        int draww, drawh;
        double perunit;
        double scale;
        int x, y, width, height;
    } cases[] = {
        {512, 512, 1, 1, 0, 0, 512, 512},
        {1024, 1024, 1, 2, 0, 0, 1024, 1024},
        {768, 768, 1, 1.5, 0, 0, 768, 768},
        // Maximised, resized or full screen: the largest scale that fits, whole or not,
        // centred, black around.
        {1920, 1012, 1, 1012.0 / 512, 454, 0, 1012, 1012},
        {1366, 744, 1, 744.0 / 512, 311, 0, 744, 744},
        {800, 544, 1, 544.0 / 512, 128, 0, 544, 544},
        {1000, 1100, 1, 1000.0 / 512, 0, 50, 1000, 1000},
        {1023, 1023, 1, 1023.0 / 512, 0, 0, 1023, 1023},
        // A whole scale where it is the largest that fits.
        {1536, 1024, 1, 2, 256, 0, 1024, 1024},
        {1920, 1536, 1, 3, 192, 0, 1536, 1536},
        // Smaller than the frame: whatever fits.
        {400, 300, 1, 300.0 / 512, 50, 0, 300, 300},
        // A Wayland output of scale 2: twice the pixels of the window's units.
        {1024, 1024, 2, 2, 0, 0, 1024, 1024},
        // Nothing to show in yet.
        {0, 0, 1, 1, 0, 0, 512, 512},
    };
    for (const Case& c : cases) {
        const FrameView v = FrameView::Fit({.framewidth = 512,
                                            .frameheight = 512,
                                            .drawwidth = c.draww,
                                            .drawheight = c.drawh,
                                            .perunit = c.perunit});
        const auto what = testing::Message()
                          << c.draww << " x " << c.drawh << " at " << c.perunit << " pixels a unit";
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
        double perunit;
        int wx, wy, x, y;
    } cases[] = {
        {512, 512, 1, 300, -7, 300, -7},
        // Whole scales: each block of window pixels is its frame pixel, outside the window too.
        {1024, 1024, 1, 0, 1, 0, 0},
        {1024, 1024, 1, 1023, 1022, 511, 511},
        {1024, 1024, 1, -1, -2, -1, -1},
        {1024, 1024, 1, -3, 1024, -2, 512},
        {1536, 1536, 1, 7, -7, 2, -3},
        // Centred: the margins map outside the frame, in blocks of the frame's scale.
        {1536, 1024, 1, 255, 0, -1, 0},
        {1536, 1024, 1, 254, 1023, -1, 511},
        {1536, 1024, 1, 253, 5, -2, 2},
        {1536, 1024, 1, 1280, 2, 512, 1},
        {1536, 1024, 1, 0, 0, -128, 0},
        {1024, 768, 1, 127, 767, -1, 511},
        {1024, 768, 1, 128, 0, 0, 0},
        {1024, 768, 1, 895, 1, 511, 1},
        {1024, 768, 1, 896, 1, 512, 1},
        {1024, 768, 1, 8, 1, -80, 1},
        // A fractional scale: the frame pixel under the window pixel's centre.
        {768, 768, 1, 0, 1, 0, 1},
        {768, 768, 1, 2, 3, 1, 2},
        {768, 768, 1, 767, 765, 511, 510},
        // Window units of two pixels each.
        {1024, 1024, 2, 10, 511, 10, 511},
    };
    for (const Case& c : cases) {
        const FrameView v = FrameView::Fit({.framewidth = 512,
                                            .frameheight = 512,
                                            .drawwidth = c.draww,
                                            .drawheight = c.drawh,
                                            .perunit = c.perunit});
        const auto what = testing::Message() << c.draww << " x " << c.drawh << " at " << c.perunit
                                             << " pixels a unit: (" << c.wx << ", " << c.wy << ")";
        EXPECT_EQ(v.framex(c.wx), c.x) << what;
        EXPECT_EQ(v.framey(c.wy), c.y) << what;
    }
}

} // namespace
