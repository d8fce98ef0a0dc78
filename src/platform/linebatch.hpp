// LineBatch: a frame's line segments gathered for one submission. The window presents it in a
// draw call per run of segments that share a colour and last-pixel choice (one run in practice),
// instead of one call per line. It knows nothing about OpenGL.
#pragma once

#include <cstddef>
#include <cstdint>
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
    };

    void SetDrawColor(int r, int g, int b) override {
        r_ = static_cast<std::uint8_t>(r);
        g_ = static_cast<std::uint8_t>(g);
        b_ = static_cast<std::uint8_t>(b);
    }

    void DrawLineSegment(float x1, float y1, float x2, float y2, int lastpixel) override {
        const bool last = lastpixel != 0;
        if (runs_.empty() || !continues(runs_.back(), last)) {
            runs_.push_back({static_cast<std::uint32_t>(segments()), 0, r_, g_, b_, last});
        }
        ++runs_.back().count;
        const std::size_t at = coords_.size();
        coords_.resize(at + 4);
        float* c = coords_.data() + at;
        c[0] = x1;
        c[1] = y1;
        c[2] = x2;
        c[3] = y2;
    }

    /// Forgets the frame's segments, keeping the storage for the next frame.
    void clear() {
        coords_.clear();
        runs_.clear();
    }
    /// x1, y1, x2, y2 of every segment in order: the segments' start and end vertices
    /// alternate, so the end points alone are every other vertex.
    const std::vector<float>& coords() const { return coords_; }
    const std::vector<Run>& runs() const { return runs_; }
    std::size_t segments() const { return coords_.size() / 4; }

  private:
    bool continues(const Run& run, bool last) const {
        return run.r == r_ && run.g == g_ && run.b == b_ && run.lastpixel == last;
    }

    std::vector<float> coords_;
    std::vector<Run> runs_;
    std::uint8_t r_ = 255, g_ = 255, b_ = 255;
};
