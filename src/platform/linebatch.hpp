// LineBatch: a frame's line segments gathered for one submission. The window presents it with
// a draw call per run of segments that share a colour and last-pixel choice (one run in
// practice) instead of one call per line; drawcalls() lays the calls out for a GL backend that
// draws lines (WebGL's are one pixel wide, so the page widens the runs into triangles itself).
// It keeps the frame before too, so that a frame which would show the same picture again (the
// rope at rest) can be told and left undrawn. It knows nothing about OpenGL. Its drawing
// calls are inline so that a caller that knows it has a LineBatch pays no virtual call per
// segment.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/draw.hpp"

class LineBatch final : public DrawTarget {
  public:
    /// Consecutive segments drawn with one colour and one last-pixel choice.
    struct Run {
        std::uint32_t first; ///< index of the run's first segment
        std::uint32_t count; ///< number of segments
        std::uint8_t r, g, b;
        bool lastpixel; ///< whether each segment's end pixel is drawn as a point
        bool operator==(const Run&) const = default;
    };

    void SetDrawColor(int r, int g, int b) override {
        color_ = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
                 static_cast<std::uint32_t>(b);
    }

    void DrawLineSegment(float x1, float y1, float x2, float y2, int lastpixel) override {
        const std::uint32_t key = color_ << 1 | (lastpixel != 0 ? 1u : 0u);
        if (key != runkey_) startrun(key);
        if (used_ == capacity_) grow();
        float* c = coords_.get() + used_;
        c[0] = x1;
        c[1] = y1;
        c[2] = x2;
        c[3] = y2;
        used_ += 4;
        ++runs_.back().count;
    }

    /// Starts the next frame: the frame's segments become the previous frame's (see repeats())
    /// and the batch is empty. Call it exactly once a frame (Platform::ClearFrame does): a
    /// second call would make an empty frame the previous one, and repeats() would compare
    /// with that instead of the picture on screen. The two frames' storage is kept and takes
    /// turns, so a frame allocates nothing once the batch has grown.
    void clear() {
        std::swap(coords_, previous_.coords);
        std::swap(used_, previous_.used);
        std::swap(capacity_, previous_.capacity);
        runs_.swap(previous_.runs);
        used_ = 0;
        runs_.clear();
        runkey_ = nokey;
    }
    /// Whether the frame holds exactly the previous frame's segments (those before the last
    /// clear()), bit for bit, in the same runs: drawn, it would show the same picture again.
    bool repeats() const {
        return used_ == previous_.used && runs_ == previous_.runs &&
               (used_ == 0 ||
                std::memcmp(coords_.get(), previous_.coords.get(), used_ * sizeof(float)) == 0);
    }
    /// x1, y1, x2, y2 of every segment in order: start and end vertices alternate, so the end
    /// points alone are every other vertex.
    const float* coords() const { return coords_.get(); }
    std::size_t segments() const { return used_ / 4; }
    const std::vector<Run>& runs() const { return runs_; }

    /// One draw call of a run, for a GL backend to issue as it is: its vertices are 2 floats
    /// each, read from coords() at `offset` bytes, one every `stride` bytes (0: packed).
    struct DrawCall {
        bool points; ///< false: lines over vertex pairs; true: single points (the end pixels)
        std::uint8_t r, g, b;
        std::size_t offset, stride;
        std::int32_t first, count; ///< vertices, counted in that layout
    };

    /// Hands `draw` the frame's draw calls in order: per run its lines, then its end pixels
    /// when the run draws them.
    template <class F>
    void drawcalls(F&& draw) const {
        // Segments are x1, y1, x2, y2: lines take every vertex, end pixels every other one,
        // starting at the first segment's end.
        constexpr std::size_t vertex = 2 * sizeof(float);
        for (const Run& run : runs_) {
            const auto first = static_cast<std::int32_t>(run.first);
            const auto count = static_cast<std::int32_t>(run.count);
            draw(DrawCall{false, run.r, run.g, run.b, 0, 0, first * 2, count * 2});
            if (run.lastpixel)
                draw(DrawCall{true, run.r, run.g, run.b, vertex, 2 * vertex, first, count});
        }
    }

  private:
    static constexpr std::uint32_t nokey = ~std::uint32_t{0};

    void startrun(std::uint32_t key) {
        runkey_ = key;
        runs_.push_back({static_cast<std::uint32_t>(segments()), 0,
                         static_cast<std::uint8_t>(color_ >> 16),
                         static_cast<std::uint8_t>(color_ >> 8), static_cast<std::uint8_t>(color_),
                         (key & 1) != 0});
    }

    void grow() {
        const std::size_t capacity = capacity_ ? capacity_ * 2 : 4096;
        // Left uninitialised, as make_unique_for_overwrite would (which not every libc++ has).
        std::unique_ptr<float[]> bigger(new float[capacity]);
        std::copy(coords_.get(), coords_.get() + used_, bigger.get());
        coords_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<float[]> coords_;
    std::size_t used_ = 0, capacity_ = 0; // in floats
    std::vector<Run> runs_;
    /// The frame before, its storage to be reused by the next.
    struct {
        std::unique_ptr<float[]> coords;
        std::size_t used = 0, capacity = 0;
        std::vector<Run> runs;
    } previous_;
    std::uint32_t color_ = 0xffffff;
    std::uint32_t runkey_ = nokey;
};
