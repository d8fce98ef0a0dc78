// The page's canvas as Platform: with WebGlDraw, the one place that knows the browser. Pointer
// Events, the focused canvas's keys, the page's two buttons, focus and visibility feed a
// PointerInput, in the frame's pixels whatever the canvas's size; animation frames run the frame
// loop at a fixed 60 steps per second (StepClock) and show the last step's LineBatch, drawn at
// the screen's resolution: the canvas's drawing buffer follows its size on the screen.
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
    /// Takes the canvas that `selector` names for a width × height frame: sizes its drawing
    /// buffer to the canvas's device pixels, creates a WebGL 1 context on it without
    /// antialiasing and follows the browser's events. On failure returns nullptr and sets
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
    void BeginFrame() override;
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
    /// A key on the focused canvas went down (a held key's repeats too) or up.
    void key(Key k, bool down);
    /// One of the page's buttons was pressed (1 hang, 2 take away).
    void click(int n);
    /// Says the number of branches after a frame: when it changed, and when the frame took a
    /// press (of the pointer, a key or a page button), so that a press that changed nothing is
    /// answered too, with the count that press left.
    void tell(std::size_t branches);
    /// The canvas shows width × height device pixels now: the drawing buffer takes that size and
    /// the last frame is drawn again at once (a resized buffer is blank).
    void resize(int width, int height);
    bool animationframe(double ms);
    void contextlost();
    void contextrestored();
    PointerInput& input() { return input_; }

  private:
    WebCanvas(const char* selector, int width, int height);
    // Open's steps; each sets `error` when it fails.
    /// The drawing buffer at the canvas's size on the screen, in device pixels (the frame's
    /// size while the canvas is not laid out).
    bool sizebuffer(StartError& error);
    /// A WebGL 1 context without antialiasing, made current.
    bool createcontext(StartError& error);
    /// WebGlDraw's program and buffer for the frame in this buffer.
    bool startdrawing(StartError& error);
    /// The browser's events: Pointer Events, keys, focus, visibility, the page's buttons, the
    /// context's loss and the canvas's size on the screen.
    bool listen(StartError& error);
    void render();

    std::string selector_;
    int width_, height_;                 ///< the frame's, in the pointer's units
    int drawwidth_ = 0, drawheight_ = 0; ///< the drawing buffer's, in device pixels
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    WebGlDraw gl_;
    bool lost_ = false;
    bool fresh_ = false; ///< a frame run since the last drawing was to be shown
    LineBatch batch_;
    PointerInput input_;
    StepClock steps_{60};
    bool pressed_ = false; ///< this frame took a press, not yet answered in words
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
