// The SDL2 window with OpenGL drawing: the one place that knows SDL or OpenGL.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/linebatch.hpp"
#include "platform/pacing.hpp"
#include "platform/platform.hpp"

class SdlWindow final : public Platform {
  public:
    /// Starts SDL's video, opens a fixed-size, centred, double-buffered window with an OpenGL
    /// context and a drawing space of one unit per pixel, origin top-left, y down, and sets up
    /// pacing at `hertz`. On failure returns nullptr and sets `error` to "<call>: <SDL's reason>".
    static std::unique_ptr<SdlWindow> Open(const char* title, int width, int height, int hertz,
                                           std::string& error);

    /// Where the frame's segments gather until PresentFrame submits them.
    LineBatch& batch() { return batch_; }

    std::int32_t MillisecondClock() override;
    std::int32_t PointerX() override;
    std::int32_t PointerY() override;
    std::int32_t PointerWheel() override;
    int PointerButtonDown(int n) override;
    int TerminateRequested() override;
    void ClearFrame() override;
    void PresentFrame() override;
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

    SdlWindow(std::unique_ptr<SdlVideo> video, int hertz);
    /// Whole milliseconds since epoch_ at the monotonic time `t`, not wrapped.
    std::int64_t millis(std::int64_t t) const;
    /// Handles every pending window event without waiting.
    void pump();
    void releaseall();
    /// Repairs button states after a release SDL never saw (see the definition).
    void reconcile();
    void submit();

    std::unique_ptr<SdlVideo> video_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<void, ContextDeleter> context_;
    std::int64_t epoch_;       ///< monotonic nanoseconds at which MillisecondClock reads 0
    std::int64_t sampled_ = 0; ///< when the current frame's rest ended (0: no rest yet)
    FramePacer pacer_;
    RenderForecast forecast_;
    LineBatch batch_;
    std::int32_t x_ = 0, y_ = 0, wheel_ = 0;
    int buttons_[3] = {0, 0, 0};           ///< as reported: cleared when focus changes
    int sdlheld_[3] = {0, 0, 0};           ///< as SDL last reported them, focus changes or not
    bool lost_[3] = {false, false, false}; ///< SDL's press ended where SDL could not see it
    bool terminate_ = false;
};
