// Test doubles for the platform seams: a draw target that records every call, and a platform
// whose clock, pointer and close request the test sets, logging every query in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/draw.hpp"
#include "platform/linebatch.hpp"
#include "platform/platform.hpp"

/// The bits of a double (std::bit_cast, which emscripten's libc++ lacks).
inline std::uint64_t bitsof(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct RecordingCanvas final : DrawTarget {
    struct Segment {
        float x1, y1, x2, y2;
        int lastpixel;
        int r, g, b; // colour in force when the segment was drawn
    };
    std::vector<Segment> segments;
    int colorcalls = 0;
    int r = -1, g = -1, b = -1;

    void SetDrawColor(int cr, int cg, int cb) override {
        ++colorcalls;
        r = cr, g = cg, b = cb;
    }
    void DrawLineSegment(float x1, float y1, float x2, float y2, int lastpixel) override {
        segments.push_back({x1, y1, x2, y2, lastpixel, r, g, b});
    }
};

struct ScriptedPlatform final : Platform {
    std::int32_t clock = 0;
    std::int32_t x = 0, y = 0, wheel = 0;
    int buttons[3] = {0, 0, 0};
    bool terminate = false;
    bool damaged = false;         // what WindowDamaged reports once
    LineBatch* batch = nullptr;   // a window's batch, which ClearFrame empties
    std::vector<std::string> log; // every call, in order, while `logging`
    bool logging = true;

    std::int32_t MillisecondClock() override { return note("clock"), clock; }
    std::int32_t PointerX() override { return note("x"), x; }
    std::int32_t PointerY() override { return note("y"), y; }
    std::int32_t PointerWheel() override { return note("wheel"), wheel; }
    int PointerButtonDown(int n) override {
        note("button" + std::to_string(n));
        return buttons[n - 1];
    }
    void BeginFrame() override { note("begin"); }
    int TerminateRequested() override {
        note("terminate");
        const bool t = terminate;
        terminate = false;
        return t ? 1 : 0;
    }
    void ClearFrame() override {
        note("clear");
        if (batch) batch->clear();
    }
    void PresentFrame() override { note("present"); }
    void KeepFrame() override { note("keep"); }
    int WindowDamaged() override {
        note("damaged");
        return std::exchange(damaged, false) ? 1 : 0;
    }
    void RestBeforeFrame() override { note("rest"); }

  private:
    void note(std::string what) {
        if (logging) log.push_back(std::move(what));
    }
};

/// A platform whose pointer is an input class of a backend (MouseInput, PointerInput): what
/// updatemousestate reads from it is what the frame loop would.
template <class Input>
struct InputPlatform final : Platform {
    Input& in;
    explicit InputPlatform(Input& input) : in(input) {}
    std::int32_t MillisecondClock() override { return 0; }
    std::int32_t PointerX() override { return in.x(); }
    std::int32_t PointerY() override { return in.y(); }
    std::int32_t PointerWheel() override { return in.wheelsum(); }
    int PointerButtonDown(int n) override { return in.button(n); }
    void BeginFrame() override { in.beginframe(); }
    int TerminateRequested() override { return 0; }
    void ClearFrame() override {}
    void PresentFrame() override {}
};
