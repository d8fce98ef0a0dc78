// The drawing seam (what reaches the current draw target) and the window's LineBatch: how a
// frame's segments split into runs, how the batch grows, the coordinate layout and the draw calls
// that both GL backends submit.
#include "platform/draw.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "platform/linebatch.hpp"
#include "support.hpp"

inline std::ostream& operator<<(std::ostream& out, const LineBatch::Run& run) {
    return out << "{first " << run.first << ", count " << run.count << ", (" << int{run.r} << ", "
               << int{run.g} << ", " << int{run.b} << "), lastpixel " << run.lastpixel << "}";
}

namespace {

TEST(Draw, ColoursAreClampedAtTheSeam) {
    RecordingCanvas canvas;
    ScopedDrawTarget target(canvas);
    SetDrawColor(-5, 300, 128);
    EXPECT_EQ(canvas.r, 0);
    EXPECT_EQ(canvas.g, 255);
    EXPECT_EQ(canvas.b, 128);
}

/// Segment i of a test: every coordinate different, so a misplaced one shows.
void drawsegment(LineBatch& batch, std::size_t i, int lastpixel) {
    const float f = static_cast<float>(i);
    batch.DrawLineSegment(f, f + 0.5f, -f, 1000.0f + f, lastpixel);
}

/// Whether segment i sits at its place in the coordinate array: x1, y1, x2, y2.
void expectcoords(const LineBatch& batch, std::size_t i) {
    const float f = static_cast<float>(i);
    const float* c = batch.coords() + 4 * i;
    EXPECT_EQ(c[0], f) << "segment " << i;
    EXPECT_EQ(c[1], f + 0.5f) << "segment " << i;
    EXPECT_EQ(c[2], -f) << "segment " << i;
    EXPECT_EQ(c[3], 1000.0f + f) << "segment " << i;
}

TEST(LineBatch, SplitsRunsWhereTheColourOrTheLastPixelChanges) {
    // A step is a colour (r, g, b) or, with r < 0, one segment whose lastpixel argument is g.
    struct Step {
        int r, g, b;
    };
    const Step orange{255, 192, 64}, blue{0, 0, 255};
    const Step seg{-1, 1, 0}, segnolast{-1, 0, 0}, segother{-1, 7, 0};
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<LineBatch::Run> runs;
    };
    const Case cases[] = {
        {"nothing drawn", {}, {}},
        {"a colour alone makes no run", {orange, blue}, {}},
        {"white until a colour is set", {seg, seg}, {{0, 2, 255, 255, 255, true}}},
        {"the colour set again for every segment, as the rope does",
         {orange, seg, orange, seg, orange, seg},
         {{0, 3, 255, 192, 64, true}}},
        {"a new colour starts a run; going back starts another",
         {orange, seg, blue, seg, seg, orange, seg},
         {{0, 1, 255, 192, 64, true}, {1, 2, 0, 0, 255, true}, {3, 1, 255, 192, 64, true}}},
        {"the last-pixel choice splits runs; any non-zero value is one choice",
         {orange, seg, segnolast, segnolast, segother, seg},
         {{0, 1, 255, 192, 64, true}, {1, 2, 255, 192, 64, false}, {3, 2, 255, 192, 64, true}}},
        {"the colour in force at the segment counts, not the last one set",
         {orange, blue, orange, seg},
         {{0, 1, 255, 192, 64, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineBatch batch;
        std::size_t segments = 0;
        for (const Step& s : c.steps) {
            if (s.r < 0) {
                drawsegment(batch, segments++, s.g);
            } else {
                batch.SetDrawColor(s.r, s.g, s.b);
            }
        }
        EXPECT_EQ(batch.runs(), c.runs);
        ASSERT_EQ(batch.segments(), segments);
        for (std::size_t i = 0; i < segments; ++i) expectcoords(batch, i);
    }
}

TEST(LineBatch, GrowsKeepingEverySegmentAndClearsForTheNextFrame) {
    LineBatch batch;
    batch.SetDrawColor(255, 192, 64);
    // Well past the first allocation (1024 segments), through two doublings.
    constexpr std::size_t many = 3000;
    for (std::size_t i = 0; i < many; ++i) drawsegment(batch, i, 1);
    ASSERT_EQ(batch.segments(), many);
    for (std::size_t i = 0; i < many; ++i) expectcoords(batch, i);
    EXPECT_EQ(batch.runs(), (std::vector<LineBatch::Run>{{0, many, 255, 192, 64, true}}));

    // The next frame starts empty, in the colour still in force, its segments from the start of
    // an array. The storage is kept: the frames take turns with two arrays.
    const float* storage = batch.coords();
    batch.clear();
    EXPECT_EQ(batch.segments(), 0u);
    EXPECT_TRUE(batch.runs().empty());
    drawsegment(batch, 0, 0);
    batch.clear();
    drawsegment(batch, 0, 0);
    EXPECT_EQ(batch.coords(), storage);
    expectcoords(batch, 0);
    EXPECT_EQ(batch.runs(), (std::vector<LineBatch::Run>{{0, 1, 255, 192, 64, false}}));
}

TEST(LineBatch, TellsAFrameThatRepeatsThePreviousOne) {
    // Each case's frame differs in one way from the frame before it, three plain segments.
    struct Case {
        const char* what;
        std::size_t segments;
        int r;         ///< red of the colour, the rope's 255 unless changed
        int lastpixel; ///< of every segment
        float nudge;   ///< added to the last segment's end y
        bool repeats;
    } cases[] = {
        {"the same segments", 3, 255, 1, 0.0f, true},
        {"one end moved by 1/4096 px", 3, 255, 1, 1.0f / 4096, false},
        {"another colour", 3, 254, 1, 0.0f, false},
        {"no end pixels", 3, 255, 0, 0.0f, false},
        {"one segment more", 4, 255, 1, 0.0f, false},
        {"one segment less", 2, 255, 1, 0.0f, false},
        {"nothing drawn", 0, 255, 1, 0.0f, false},
    };
    auto draw = [](LineBatch& batch, std::size_t n, int r, int lastpixel, float nudge) {
        batch.SetDrawColor(r, 192, 64);
        for (std::size_t i = 0; i < n; ++i) {
            const float f = static_cast<float>(i);
            batch.DrawLineSegment(f, f + 0.5f, -f, 1000.0f + f + (i + 1 == n ? nudge : 0.0f),
                                  lastpixel);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineBatch batch;
        draw(batch, 3, 255, 1, 0.0f);
        EXPECT_FALSE(batch.repeats()) << "the first frame repeats nothing";
        batch.clear();
        draw(batch, c.segments, c.r, c.lastpixel, c.nudge);
        EXPECT_EQ(batch.repeats(), c.repeats);
        batch.clear();
        draw(batch, c.segments, c.r, c.lastpixel, c.nudge);
        EXPECT_TRUE(batch.repeats()) << "drawn twice";
    }
    LineBatch empty;
    empty.clear();
    EXPECT_TRUE(empty.repeats()) << "two empty frames";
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
