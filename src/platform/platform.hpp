// The window system as the frame loop and the pointer tracker see it: a millisecond clock,
// polled pointer input, the close request, the frame to clear and present (or to keep, when it
// shows nothing new), and the rest before a frame. Each backend implements it (SdlWindow on the
// desktop, WebCanvas in the browser); tests install a scripted one. BeginFrame and
// TerminateRequested handle every window event that came before them (the desktop handles the
// pending ones then; the browser delivers them between frames), and the pointer queries answer
// with what BeginFrame handled; the clock and the frame operations handle none.
#pragma once

#include <cstdint>

#include "platform/scoped.hpp"

class Platform {
  public:
    virtual ~Platform() = default;
    /// Milliseconds from an arbitrary start, wrapping as a signed 32-bit count.
    virtual std::int32_t MillisecondClock() = 0;
    /// The last reported pointer position in client pixels (0 before any report). While a
    /// button is held the pointer is captured, so values outside the window occur.
    virtual std::int32_t PointerX() = 0;
    virtual std::int32_t PointerY() = 0;
    /// Running sum of whole wheel notches, wrapping; reset when the window loses or gains focus.
    virtual std::int32_t PointerWheel() = 0;
    /// 1 while button n (1 left, 2 right, 3 middle) is held in this frame, else 0.
    virtual int PointerButtonDown(int n) = 0;
    /// A new frame begins: the button queries answer for it until the next BeginFrame. Presses
    /// that came faster than the frames are shown one a frame (a button held in one frame shows
    /// up in the next before its next press), so the frame loop calls this exactly once a frame,
    /// before it samples the pointer. A platform that shows buttons as they are does nothing.
    virtual void BeginFrame() {}
    /// 1 if a close request came since the last call, else 0; reading clears it.
    virtual int TerminateRequested() = 0;
    /// Starts the frame on black: nothing drawn before it shows. Exactly once a frame: the
    /// window's LineBatch then takes what was drawn as the frame before, which KeepFrame's
    /// choice compares the new frame with (LineBatch::repeats).
    virtual void ClearFrame() = 0;
    /// Shows the frame: on the desktop after waiting for its turn in the 60 Hz schedule; in the
    /// browser the animation frame that runs it is the turn.
    virtual void PresentFrame() = 0;
    /// In place of PresentFrame for a frame that would show just what the window shows already:
    /// the frame takes its turn in the schedule, but nothing is drawn or shown. A platform that
    /// cannot keep a picture presents the frame.
    virtual void KeepFrame() { PresentFrame(); }
    /// 1 if the window's picture was lost or no longer fits since the last call (exposed, shown
    /// again, resized, rescaled, its drawing context restored), so that the next frame must be
    /// shown whatever it holds, else 0; reading clears it.
    virtual int WindowDamaged() { return 0; }
    /// Before a frame: sleeps until shortly before the frame's turn, so that the frame samples
    /// the pointer as late as it can and is shown as soon as it is drawn. While the window
    /// cannot be seen (hidden, minimised) it waits for it to show again, or for a close request,
    /// and the frame after is due at once. A platform whose frames are driven from outside (the
    /// browser's animation frames) does nothing here.
    virtual void RestBeforeFrame() {}
};

/// The platform in use; nullptr before one is installed.
Platform* CurrentPlatform();
/// Makes `platform` current and returns the previous one.
Platform* SetPlatform(Platform* platform);

/// Installs a platform for one scope and puts the previous one back at its end.
using ScopedPlatform = ScopedCurrent<Platform, SetPlatform>;
