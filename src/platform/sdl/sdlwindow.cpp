#include "platform/sdl/sdlwindow.hpp"

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define DANGLEWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DANGLEWICK_ASAN 1
#endif
#endif
#ifdef DANGLEWICK_ASAN
#include <dlfcn.h>
#include <link.h>
#endif

#include "platform/wrap.hpp"

namespace {
std::string failure(const char* call) { return std::string(call) + ": " + SDL_GetError(); }

/// SDL may fall back to a video driver that shows nothing (offscreen, dummy…) when no display
/// is reachable; a program nobody can see or close is worse than an error.
bool windowing(const char* driver) {
    constexpr std::array<const char*, 4> drivers = {"x11", "wayland", "windows", "cocoa"};
    for (const char* d : drivers)
        if (driver && std::strcmp(driver, d) == 0) return true;
    return false;
}

/// Under AddressSanitizer only: keeps the OpenGL driver (Mesa's *_dri.so) mapped to the end of
/// the process. The driver keeps blocks in its globals and is unloaded when SDL closes the
/// display; LeakSanitizer, which checks at exit, then sees them as leaks whose frames belong to
/// no module, so no suppression can name them. Mapped, they are simply reachable.
void pingraphicsdriver() {
#ifdef DANGLEWICK_ASAN
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

/// When the X server goes away, Xlib calls this and ends the process if it returns; its own
/// handler prints two lines of Xlib's. Ours says what happened in the program's words.
[[noreturn]] int lostdisplay(Display* display) {
    std::fprintf(stderr, "danglewick: lost the connection to the display \"%s\"\n",
                 DisplayString(display));
    std::exit(1);
}

constexpr std::int64_t nanospermilli = 1'000'000;
constexpr std::int64_t nanospersecond = 1'000'000'000;

/// CLOCK_MONOTONIC in nanoseconds: the fine clock that the rest and the pacing sleep are timed
/// with, and that the millisecond clock counts.
std::int64_t monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * nanospersecond + t.tv_nsec;
}

/// Sleeps until the monotonic clock reads `deadline`; returns at once when it has passed.
/// An absolute deadline does not add up oversleeps the way sleeping whole milliseconds does.
void sleepuntil(std::int64_t deadline) {
    const timespec t{static_cast<time_t>(deadline / nanospersecond),
                     static_cast<long>(deadline % nanospersecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

/// A count of milliseconds as the signed 32-bit clock reading it wraps to.
constexpr std::int32_t wrap32(std::int64_t ms) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

/// SDL's numbers for our buttons 1 (left), 2 (right) and 3 (middle).
constexpr Uint8 sdlbuttons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
} // namespace

SdlWindow::SdlWindow(std::unique_ptr<SdlVideo> video, int hertz)
    : video_(std::move(video)), epoch_(monotonic()), pacer_(hertz, 0) {}

std::int64_t SdlWindow::millis(std::int64_t t) const { return (t - epoch_) / nanospermilli; }

std::unique_ptr<SdlWindow> SdlWindow::Open(const char* title, int width, int height, int hertz,
                                           std::string& error) {
    // A click that focuses the window still counts as a press.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Only drivers that show a window (Wayland only in a Wayland session, where its library
    // does not complain); SDL_VIDEODRIVER in the environment still overrides this.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "x11,wayland" : "x11",
                            SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const char* display = std::getenv("DISPLAY");
        error = failure("SDL_Init(SDL_INIT_VIDEO)") + " (no display reachable; DISPLAY is " +
                (display ? std::string("\"") + display + "\"" : std::string("not set")) + ")";
        return nullptr;
    }
    auto video = std::make_unique<SdlVideo>();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!windowing(driver)) {
        error = std::string("SDL_Init(SDL_INIT_VIDEO): no display to open a window on (SDL fell "
                            "back to its '") +
                (driver ? driver : "none") + "' video driver; is DISPLAY set?)";
        return nullptr;
    }
    if (SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) != 0) {
        error = failure("SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER)");
        return nullptr;
    }

    std::unique_ptr<SdlWindow> self(new SdlWindow(std::move(video), hertz));
    self->window_.reset(SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         width, height, SDL_WINDOW_OPENGL));
    if (!self->window_) {
        error = failure("SDL_CreateWindow");
        return nullptr;
    }
    self->context_.reset(SDL_GL_CreateContext(self->window_.get()));
    if (!self->context_) {
        error = failure("SDL_GL_CreateContext");
        return nullptr;
    }
    pingraphicsdriver();
    if (std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(lostdisplay);
    // Pacing is ours, not the vertical blank's. Some servers (Xvfb) refuse: that is harmless.
    SDL_GL_SetSwapInterval(0);

    // One unit per pixel, origin at the top-left, y down; the half-pixel shift puts integer
    // coordinates on pixel centres.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(self->window_.get(), &w, &h);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);

    self->pacer_ = FramePacer(hertz, self->MillisecondClock());
    return self;
}

void SdlWindow::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: // also raised by SIGINT and SIGTERM
            terminate_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) terminate_ = true;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                releaseall();
            break;
        case SDL_MOUSEMOTION:
            x_ = e.motion.x;
            y_ = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            x_ = e.button.x;
            y_ = e.button.y;
            const int held = e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
            for (int i = 0; i < 3; ++i) {
                if (e.button.button != sdlbuttons[i]) continue;
                buttons_[i] = sdlheld_[i] = held;
                lost_[i] = false;
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            // Whole notches, positive away from the user whatever the system's scroll setting.
            const std::int32_t notches =
                e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? wrapsub(0, e.wheel.y) : e.wheel.y;
            wheel_ = wrapadd(wheel_, notches);
            break;
        }
        default:
            break;
        }
    }
    reconcile();
}

void SdlWindow::reconcile() {
    // A focus change clears our button states, but SDL keeps its own: when the button of such a
    // press is released over another window, SDL never hears of it and then drops the next press
    // of that button as a repeat. Watch the real buttons until SDL catches up, and report a
    // press that SDL swallows ourselves.
    Uint32 global = 0;
    bool asked = false;
    for (int i = 0; i < 3; ++i) {
        if (!sdlheld_[i] || buttons_[i]) continue;
        if (!asked) global = SDL_GetGlobalMouseState(nullptr, nullptr), asked = true;
        const bool down = (global & SDL_BUTTON(sdlbuttons[i])) != 0;
        if (!down)
            lost_[i] = true;
        else if (lost_[i])
            buttons_[i] = 1;
    }
}

void SdlWindow::releaseall() {
    buttons_[0] = buttons_[1] = buttons_[2] = 0;
    wheel_ = 0;
}

std::int32_t SdlWindow::MillisecondClock() { return wrap32(millis(monotonic())); }

std::int32_t SdlWindow::PointerX() {
    pump();
    return x_;
}

std::int32_t SdlWindow::PointerY() {
    pump();
    return y_;
}

std::int32_t SdlWindow::PointerWheel() {
    pump();
    return wheel_;
}

int SdlWindow::PointerButtonDown(int n) {
    pump();
    return n >= 1 && n <= 3 ? buttons_[n - 1] : 0;
}

int SdlWindow::TerminateRequested() {
    pump();
    return std::exchange(terminate_, false) ? 1 : 0;
}

void SdlWindow::ClearFrame() {
    batch_.clear(); // anything drawn before the clear would be wiped anyway
    glClear(GL_COLOR_BUFFER_BIT);
}

void SdlWindow::submit() {
    // Segments are x1, y1, x2, y2: lines take every vertex, end pixels every other one.
    const float* coords = batch_.coords();
    for (const LineBatch::Run& run : batch_.runs()) {
        const float* first = coords + std::size_t{run.first} * 4;
        const auto count = static_cast<GLsizei>(run.count);
        glColor4ub(run.r, run.g, run.b, 255);
        glVertexPointer(2, GL_FLOAT, 0, first);
        glDrawArrays(GL_LINES, 0, count * 2);
        if (run.lastpixel) {
            glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), first + 2);
            glDrawArrays(GL_POINTS, 0, count);
        }
    }
    batch_.clear();
}

void SdlWindow::PresentFrame() {
    submit();
    const std::int64_t ready = monotonic();
    if (sampled_ != 0) forecast_.note(ready - sampled_);
    // The schedule is in whole milliseconds: wait for the frame's millisecond to begin.
    const std::int64_t now = millis(ready);
    if (const std::int32_t wait = pacer_.next(wrap32(now)); wait > 0)
        sleepuntil(epoch_ + (now + wait) * nanospermilli);
    SDL_GL_SwapWindow(window_.get());
}

void SdlWindow::RestBeforeFrame() {
    // Wake the forecast render time before the next frame is due: the pointer is then sampled
    // as late as the frame allows, and PresentFrame waits out only what is left.
    const std::int64_t now = millis(monotonic());
    if (const std::int32_t ahead = wrapsub(pacer_.upcoming(), wrap32(now)); ahead > 0)
        sleepuntil(epoch_ + (now + ahead) * nanospermilli - forecast_.predict());
    sampled_ = monotonic();
}
