// What the desktop program needs from the operating system and its window system beyond SDL:
// one small function each, so that another OS fills in one file. CMake picks the file:
// system_linux.cpp (POSIX clocks, Xlib, the dynamic loader) on Linux, system_windows.cpp (the
// performance counter, waitable timers) on Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct SDL_Window;

namespace sys {

/// Makes sure that standard input, output and error are open, on /dev/null where they were
/// closed, so that no file or connection opened later takes their numbers (an X connection on
/// fd 2 would receive whatever a library prints). Call before anything else opens a file.
/// Returns false when they cannot be opened.
bool OpenStandardStreams();

/// A steady clock in nanoseconds from an arbitrary start; the sleeps below are timed with it.
std::int64_t MonotonicNanos();
/// Sleeps until MonotonicNanos() reads `deadline`; returns at once when it has passed.
void SleepUntil(std::int64_t deadline);

/// Runs `f` with whatever it writes on stderr caught instead of shown, and returns that text
/// without trailing newlines (libraries that print their own report of a failure we report).
/// Without a spare file it runs `f` uncaught and returns "".
std::string CatchStderr(const std::function<void()>& f);

/// The SDL video drivers to try, in order, comma-separated: only drivers that show a window,
/// the desktop session's own first (Wayland in a Wayland session, X11 after it).
std::string VideoDrivers();
/// Whether SDL's video driver `name` shows a window (not offscreen, dummy…).
bool ShowsWindows(const char* name);
/// Why SDL found no display to open a window on, in a few words (a display refused, none
/// named, a limit hit), or "" when no cause is known beyond SDL's own.
std::string WhyNoDisplay();
/// Why SDL could not create an OpenGL window on a display that answers (a colour depth without
/// OpenGL visuals), or "" when no cause is known beyond SDL's own.
std::string WhyNoGlWindow();

/// Readies the process for its window, once, after SDL_Init and before the window opens: notes
/// what ReportDisplayErrors needs to name failed requests (X), and declares the process aware
/// of each monitor's DPI where its manifest did not already (Windows).
void PrepareDisplay();

/// The desktop's resolution from its settings on SDL's display `display` (X: the Xft.dpi
/// resource, as xrdb sets it, the same on every display; Windows: that monitor's dots per
/// inch), or 0 when it sets none. Reads only.
double DesktopDpi(int display);

/// What the window manager puts around a window's client area, in pixels on each side.
struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
};
/// The frame around `window`, which need not be shown yet, as the window manager tells it (X11:
/// _NET_FRAME_EXTENTS, asked for with _NET_REQUEST_FRAME_EXTENTS and waited for briefly;
/// Windows: the window's style), or a frame of 0 where nothing frames the window or nobody
/// says (no window manager; Wayland, where the client's size is its content's). nullopt while
/// the window manager frames windows but says how only once the window shows.
std::optional<Frame> WindowFrame(SDL_Window* window);
/// Asks for `window`, with `frame` around it, to be placed with the frame's top-left corner at
/// (x, y) on the screen: X11 window managers place the frame there themselves (the window's
/// gravity), Windows places the client area.
void MoveFrameTo(SDL_Window* window, const Frame& frame, int x, int y);

/// Whether nobody sees what the program writes on stderr (Windows: a program started from the
/// desktop, with no console and stderr going nowhere), so that a failure should be shown in a
/// message box too.
bool ErrorsUnseen();

/// From now on a protocol error or a lost connection to the display ends the process with one
/// line on stderr naming the failed request or the display, and status 1, instead of the
/// window system library's own report.
void ReportDisplayErrors();

/// Sanitizer builds only: keeps the OpenGL driver loaded until the process ends, so that the
/// leak check at exit can still see whose its blocks are. Does nothing elsewhere.
void PinGraphicsDriver();

} // namespace sys
