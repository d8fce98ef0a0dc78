// The drawing seam: what reaches the current draw target.
#include "platform/draw.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/linebatch.hpp"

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

TEST(Draw, TheBatchsDrawCallsReachEveryVertexOnce) {
    // Two runs: one without end pixels, one with, in another colour.
    LineBatch batch;
    batch.SetDrawColor(1, 2, 3);
    batch.DrawLineSegment(0, 1, 2, 3, 0);
    batch.SetDrawColor(255, 192, 64);
    batch.DrawLineSegment(10, 11, 12, 13, 1);
    batch.DrawLineSegment(20, 21, 22, 23, 1);
    struct Vertex {
        bool points;
        int r;
        float x, y;
        bool operator==(const Vertex&) const = default;
    };
    std::vector<Vertex> drawn;
    const auto* base = reinterpret_cast<const unsigned char*>(batch.coords());
    batch.drawcalls([&](const LineBatch::DrawCall& d) {
        // As GL reads a vertex array: `offset` bytes in, one vertex every `stride` bytes.
        const std::size_t stride = d.stride ? d.stride : 2 * sizeof(float);
        for (std::int32_t v = d.first; v < d.first + d.count; ++v) {
            float xy[2];
            std::memcpy(xy, base + d.offset + static_cast<std::size_t>(v) * stride, sizeof xy);
            drawn.push_back({d.points, d.r, xy[0], xy[1]});
        }
    });
    const std::vector<Vertex> expected = {
        {false, 1, 0, 1},     {false, 1, 2, 3},                           // run 1: a line
        {false, 255, 10, 11}, {false, 255, 12, 13}, {false, 255, 20, 21}, // run 2: two lines…
        {false, 255, 22, 23}, {true, 255, 12, 13},  {true, 255, 22, 23},  // …and their ends
    };
    EXPECT_EQ(drawn, expected);
}

} // namespace
