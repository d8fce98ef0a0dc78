// The desktop's Platform: an SDL2 window with an OpenGL context. This glue owns the window,
// turns SDL's events into MouseInput calls and close requests, and paces the frames; GlDraw
// draws, MouseInput keeps the pointer, and sys:: (system.hpp) does what SDL does not.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/linebatch.hpp"
#include "platform/pacing.hpp"
#include "platform/platform.hpp"
#include "platform/sdl/gldraw.hpp"
#include "platform/sdl/mouseinput.hpp"
#include "platform/sdl/system.hpp"

class SdlWindow final : public Platform {
  public:
    /// Starts SDL's video and opens a double-buffered window with an OpenGL context, showing a
    /// width × height frame at the desktop's scale: the window as many times bigger, smaller
    /// where it would not fit the work area with the window manager's frame around it, and
    /// centred there. The user may resize or maximise it (FrameView places the frame in any
    /// size). Sets up pacing at `hertz`. On failure returns nullptr and sets `error` to
    /// "<call>: <reason>".
    static std::unique_ptr<SdlWindow> Open(const char* title, int width, int height, int hertz,
                                           std::string& error);

    /// Shows a start-up failure's line in a message box too where nobody sees stderr (a
    /// program started from the Windows desktop); does nothing elsewhere.
    static void ShowFailure(const char* title, const std::string& line);

    /// Where the frame's segments gather until PresentFrame submits them.
    LineBatch& batch() { return batch_; }

    std::int32_t MillisecondClock() override;
    std::int32_t PointerX() override;
    std::int32_t PointerY() override;
    std::int32_t PointerWheel() override;
    int PointerButtonDown(int n) override;
    void BeginFrame() override;
    int TerminateRequested() override;
    void ClearFrame() override;
    void PresentFrame() override;
    void KeepFrame() override;
    int WindowDamaged() override;
    void RestBeforeFrame() override;

  private:
    struct SdlVideo {
        ~SdlVideo() { SDL_Quit(); }
    };
    struct WindowDeleter {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    struct ContextDeleter {
        void operator()(void* c) const { SDL_GL_DeleteContext(c); }
    };

    SdlWindow(std::unique_ptr<SdlVideo> video, int width, int height, int hertz);
    /// Starts SDL's video on the first of sys::VideoDrivers() that starts, saying in one line
    /// when the session's own failed and another took over. nullptr on failure, with `error`.
    static std::unique_ptr<SdlVideo> startvideo(std::string& error);
    /// Creates the window, hidden until it has its size, with its icon, OpenGL context and
    /// drawing. False on failure, with `error`.
    bool create(const char* title, std::string& error);
    /// Sizes the window for the desktop's scale on its display, within the work area with
    /// `frame` around it; centred in the work area where `centre`, else left where it is.
    void place(const sys::Frame& frame, bool centre);
    /// Opens the window sized and placed once its frame is known: before it shows where the
    /// window manager says, else (it tells only once the window shows) again after.
    void show();
    /// Whole milliseconds since epoch_ at the monotonic time `t`, not wrapped.
    std::int64_t millis(std::int64_t t) const;
    /// Handles every pending window event without waiting, then asks the window system for
    /// the buttons where MouseInput is unsure of them.
    void pump();
    /// One window event, passed on to what it concerns.
    void handle(const SDL_Event& e);
    /// A key went down or up: a close request, a rope key, or nothing of ours.
    void keyboard(const SDL_KeyboardEvent& key);
    /// The window closed, changed size or display, was exposed, or gained or lost the focus.
    void windowchange(Uint8 event);
    /// A button went up, over the window or elsewhere.
    void release(const SDL_MouseButtonEvent& button);
    /// The buttons held now, from the window system's global state, for MouseInput.
    void reconcile();
    /// The window moved to another display: sized again for its scale (a monitor of another
    /// DPI on Windows), unless the user gave it another size.
    void rescale();
    /// Places the frame in the window's drawable for the drawing and the pointer, when the
    /// window's size or its pixels per unit changed since the last time.
    void relayout();
    /// Sleeps until `deadline` (monotonic nanoseconds), but never longer than one frame period:
    /// a clock that jumped cannot stop the frames.
    void rest(std::int64_t deadline) const;
    /// Whether the window cannot be seen: hidden (unmapped) or minimised.
    bool hidden() const;
    /// While the window cannot be seen, waits for the window system's events alone, until it
    /// shows again or a close request comes; then the next frame is due at once.
    void waitshown();

    std::unique_ptr<SdlVideo> video_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<void, ContextDeleter> context_;
    GlDraw draw_;              ///< after the context: its GL objects go first
    std::int64_t epoch_;       ///< monotonic nanoseconds at which MillisecondClock reads 0
    std::int64_t sampled_ = 0; ///< when the current frame's rest ended (0: no rest yet)
    FramePacer pacer_;
    RenderForecast forecast_;
    LineBatch batch_;
    MouseInput input_;
    int width_ = 0, height_ = 0; ///< the frame, in frame pixels: where the keys move the anchor
    double scale_ = 1;     ///< the frame's scale that the window was sized for, in whole pixels
    bool wayland_ = false; ///< on Wayland, whose compositor scales the window
    int drawwidth_ = 0, drawheight_ = 0, windowwidth_ = 0, windowheight_ = 0; ///< as laid out
    std::optional<FrameView> pending_; ///< a layout the drawing has yet to take
    bool terminate_ = false;
    bool damaged_ = false; ///< the window's picture was lost or changed since WindowDamaged()
};
