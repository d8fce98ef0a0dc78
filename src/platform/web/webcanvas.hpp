// The page's canvas as Platform: with WebGlDraw, the one place that knows the browser. Pointer
// Events, the focused canvas's keys, the page's two buttons, focus and visibility feed a
// PointerInput; animation frames run the frame loop at a fixed 60 steps per second (StepClock)
// and show the last step's LineBatch.
#pragma once

#include <emscripten/html5.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/linebatch.hpp"
#include "platform/platform.hpp"
#include "platform/web/pointerinput.hpp"
#include "platform/web/stepclock.hpp"
#include "platform/web/webgldraw.hpp"

class WebCanvas final : public Platform {
  public:
    /// Takes the canvas that `selector` names, fixes its drawing buffer at width × height and
    /// creates a WebGL 1 context on it without antialiasing. On failure returns nullptr and sets
    /// `error` to what failed, in words, then "(<call>: <the browser's reason>)".
    static std::unique_ptr<WebCanvas> Open(const char* selector, int width, int height,
                                           std::string& error);
    ~WebCanvas() override;
    WebCanvas(const WebCanvas&) = delete;
    WebCanvas& operator=(const WebCanvas&) = delete;

    /// Where the frame's segments gather; the animation frame shows the last frame's batch.
    LineBatch& batch() { return batch_; }

    /// Runs `frame` `hertz` times per second of wall time from animation frames until it returns
    /// false. Never returns: the browser's event loop takes over, and everything the caller
    /// holds on its stack stays alive.
    [[noreturn]] void Run(int hertz, std::function<bool()> frame);

    std::int32_t MillisecondClock() override;
    std::int32_t PointerX() override { return input_.x(); }
    std::int32_t PointerY() override { return input_.y(); }
    std::int32_t PointerWheel() override { return input_.wheelsum(); }
    int PointerButtonDown(int n) override { return input_.button(n); }
    void BeginFrame() override { input_.beginframe(); }
    /// A page is never asked to close: leaving it simply ends everything.
    int TerminateRequested() override { return 0; }
    void ClearFrame() override { batch_.clear(); }
    /// Nothing to wait for: the animation frame shows the last frame it ran, if any frame it
    /// ran was to be shown.
    void PresentFrame() override { fresh_ = true; }
    /// The canvas keeps its picture: the animation frame draws nothing for this frame.
    void KeepFrame() override {}

    /// Entry points for the page's glue and the browser's callbacks.
    void pointer(int type, int id, int kind, int buttons, int x, int y);
    void key(Key k, bool down);
    /// One of the page's buttons: a press of button n (1 hang, 2 take away) that already ended.
    void click(int n);
    bool animationframe(double ms);
    void contextlost();
    void contextrestored();
    PointerInput& input() { return input_; }

  private:
    WebCanvas(int width, int height);
    void render();

    int width_, height_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    WebGlDraw gl_;
    bool lost_ = false;
    bool fresh_ = false; ///< a frame run since the last drawing was to be shown
    LineBatch batch_;
    PointerInput input_;
    StepClock steps_{60};
    std::function<bool()> frame_;
};

/// Says the number of branches in the page's polite live region, for screen readers.
void AnnounceBranches(std::size_t n);

/// Shows `text` on the page in place of the help line (empty: hides it again); `fatal` also
/// hides the canvas, for when the program cannot run at all.
void ShowMessage(const std::string& text, bool fatal);
