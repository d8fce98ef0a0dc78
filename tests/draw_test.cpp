// The drawing seam: what reaches the current draw target.
#include "platform/draw.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

TEST(Draw, ColoursAreClampedAtTheSeam) {
    RecordingCanvas canvas;
    ScopedDrawTarget target(canvas);
    SetDrawColor(-5, 300, 128);
    EXPECT_EQ(canvas.r, 0);
    EXPECT_EQ(canvas.g, 255);
    EXPECT_EQ(canvas.b, 128);
}

} // namespace
