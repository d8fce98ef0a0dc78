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

/// Why the page cannot run: what failed, in words, then "(<call>: <the browser's reason>)";
/// `graphics` when it was WebGL, which graphics acceleration or another browser may mend.
struct StartError {
    std::string detail;
    bool graphics = false;
};

class WebCanvas final : public Platform {
  public:
    /// Takes the canvas that `selector` names, fixes its drawing buffer at width × height and
    /// creates a WebGL 1 context on it without antialiasing. On failure returns nullptr and sets
    /// `error`.
    static std::unique_ptr<WebCanvas> Open(const char* selector, int width, int height,
                                           StartError& error);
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
    /// A key on the focused canvas; `repeat` for the repeats of a held key.
    void key(Key k, bool down, bool repeat);
    /// One of the page's buttons was pressed (1 hang, 2 take away).
    void click(int n);
    /// Says the number of branches after a frame: when it changed, and after each press of a
    /// page button or of Space, Enter, Backspace or Delete (one a frame, each press in the frame
    /// that takes it), so that a press that changed nothing is answered too.
    void tell(std::size_t branches);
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
    int unanswered_ = 0;   ///< presses of the keys and buttons not yet answered in words
    std::size_t told_ = 0; ///< the number of branches last said
    std::function<bool()> frame_;
};

/// Says the number of branches in the page's polite live region, for screen readers.
void AnnounceBranches(std::size_t n);

/// Shows `text` on the page in place of the help line (empty: hides it again), while the
/// program goes on.
void ShowMessage(const std::string& text);

/// The page says in plain words that the program cannot run and what a person can try, then
/// `error`'s detail; the rope, its help and its buttons go.
void ShowFailure(const StartError& error);
