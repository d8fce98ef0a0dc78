// The system seam on Windows: the performance counter and a waitable timer for pacing, SDL's
// "windows" video driver, and each monitor's dots per inch. There is no X display, so no display
// settings to look up and no display errors to report, and no sanitizer build.
#include "platform/sdl/system.hpp"

#include <SDL.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr std::int64_t nanospersecond = 1'000'000'000;

// Windows 10 1803 and later; older headers lack the name.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

/// The timer that the pacing sleeps wait on, for the whole run. A high-resolution timer wakes
/// within a fraction of a millisecond; where the system has none, a plain timer does once the
/// system timer's period is raised from its usual 15.6 ms to 1 ms, for as long as we run.
class Timer {
  public:
    Timer() {
        handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
        if (!handle_) {
            raised_ = timeBeginPeriod(1) == TIMERR_NOERROR;
            handle_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        }
    }
    ~Timer() {
        if (handle_) CloseHandle(handle_);
        if (raised_) timeEndPeriod(1);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Waits `nanos` (> 0) from now.
    void wait(std::int64_t nanos) const {
        LARGE_INTEGER due{};
        due.QuadPart = -std::max<std::int64_t>(nanos / 100, 1); // relative, in 100 ns
        if (handle_ && SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(handle_, INFINITE);
        else
            Sleep(static_cast<DWORD>((nanos + 999'999) / 1'000'000));
    }

  private:
    HANDLE handle_ = nullptr;
    bool raised_ = false;
};
} // namespace

namespace sys {

// Standard streams that are not open (a program started from the desktop) make writes fail,
// and nothing the program opens can take their place. But a window program started from a
// console gets no standard handles either: the answers to --help and --version then go to
// the console it was started from.
bool OpenStandardStreams() {
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    return true;
}

std::int64_t MonotonicNanos() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return std::int64_t{f.QuadPart};
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    return now.QuadPart / frequency * nanospersecond +
           now.QuadPart % frequency * nanospersecond / frequency;
}

void SleepUntil(std::int64_t deadline) {
    static const Timer timer;
    if (const std::int64_t left = deadline - MonotonicNanos(); left > 0) timer.wait(left);
}

// Nothing that the program calls on Windows prints a report of its own.
std::string CatchStderr(const std::function<void()>& f) {
    f();
    return "";
}

std::string VideoDrivers() { return "windows"; }

bool ShowsWindows(const char* name) { return name && std::strcmp(name, "windows") == 0; }

std::string WhyNoDisplay() { return ""; }

std::string WhyNoGlWindow() { return ""; }

void PrepareDisplay() {
    // The manifest declares per-monitor awareness. Without it (an exe stripped of its
    // resources) Windows would report 96 and stretch the window itself, blurring the frame's
    // pixels: scaled by the program, they stay crisp.
    if (!IsProcessDPIAware()) SetProcessDPIAware();
}

double DesktopDpi(int display) {
    // Per monitor, as the manifest's awareness lets SDL read it.
    float monitor = 0;
    if (SDL_GetDisplayDPI(display, nullptr, &monitor, nullptr) == 0 && monitor > 0) return monitor;
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

std::optional<Frame> WindowFrame(SDL_Window* window) {
    // Windows draws the frame from the window's style, shown or not.
    Frame f;
    if (SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) != 0) return Frame{};
    return f;
}

void MoveFrameTo(SDL_Window* window, const Frame& frame, int x, int y) {
    SDL_SetWindowPosition(window, x + frame.left, y + frame.top);
}

bool ErrorsUnseen() {
    if (GetConsoleWindow()) return false; // started from a console, or attached to one
    // A pipe or a file (a script, a test) is read; nothing at all is not.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    return !err || err == INVALID_HANDLE_VALUE || GetFileType(err) == FILE_TYPE_UNKNOWN;
}

void ReportDisplayErrors() {}

void PinGraphicsDriver() {}

} // namespace sys
