#include "platform/sdl/sdlwindow.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/sdl/danglewick_icon.hpp"
#include "platform/wrap.hpp"

namespace {
std::string failure(const char* call) { return std::string(call) + ": " + SDL_GetError(); }

constexpr std::int64_t nanospermilli = 1'000'000;

/// The desktop's scale for a window on SDL's display `display`: its dpi over 96 (1 below
/// that); 1 on Wayland, whose compositor scales window units to the output itself.
double desktopscale(bool wayland, int display) {
    if (wayland) return 1;
    const double dpi = sys::DesktopDpi(display);
    return dpi > 96 ? dpi / 96 : 1;
}

/// The comma-separated names in `list`.
std::vector<std::string> names(const std::string& list) {
    std::vector<std::string> found;
    for (std::size_t start = 0, end = 0; start <= list.size(); start = end + 1) {
        end = std::min(list.find(',', start), list.size());
        found.push_back(list.substr(start, end - start));
    }
    return found;
}

/// SDL's video driver `name` as a user knows it.
std::string drivertitle(const std::string& name) {
    if (name == "wayland") return "Wayland";
    if (name == "x11") return "X11 (XWayland on a Wayland desktop)";
    return name;
}

/// SDL's buttons as ours: 1 left, 2 right, 3 middle (0: none of them).
int ourbutton(Uint8 sdl) {
    switch (sdl) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 3;
    default:
        return 0;
    }
}

/// The buttons held now, from SDL's global mouse state, in MouseInput's bits; `over` says
/// whether the pointer is over `window`. SDL's mouse focus alone can be stale (the pointer left,
/// a button went down elsewhere, and the leave is not handled yet), so the position read
/// together with the buttons must be inside the window too.
int heldbuttons(SDL_Window* window, bool& over) {
    int x = 0, y = 0, left = 0, top = 0, width = 0, height = 0;
    const Uint32 global = SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(window, &left, &top);
    SDL_GetWindowSize(window, &width, &height);
    over = SDL_GetMouseFocus() == window && x >= left && x < left + width && y >= top &&
           y < top + height;
    return ((global & SDL_BUTTON_LMASK) ? 1 : 0) | ((global & SDL_BUTTON_RMASK) ? 2 : 0) |
           ((global & SDL_BUTTON_MMASK) ? 4 : 0);
}

/// Window events after which the window's picture must be drawn again: it was exposed, shown
/// again or changed size.
bool damages(Uint8 event) {
    switch (event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        return true;
    default:
        return false;
    }
}

/// Ctrl+Q and Ctrl+W: the keyboard's close request.
bool closekey(const SDL_KeyboardEvent& key) {
    return (key.keysym.mod & KMOD_CTRL) != 0 &&
           (key.keysym.sym == SDLK_q || key.keysym.sym == SDLK_w);
}

/// The keys that drive the rope, by where they are on the keyboard's layout; false for others.
bool ropekey(SDL_Keycode sym, Key& key) {
    switch (sym) {
    case SDLK_LEFT:
        key = Key::left;
        return true;
    case SDLK_RIGHT:
        key = Key::right;
        return true;
    case SDLK_UP:
        key = Key::up;
        return true;
    case SDLK_DOWN:
        key = Key::down;
        return true;
    case SDLK_SPACE:
        key = Key::space;
        return true;
    case SDLK_RETURN:
        key = Key::enter;
        return true;
    case SDLK_KP_ENTER:
        key = Key::keypadenter;
        return true;
    case SDLK_BACKSPACE:
        key = Key::backspace;
        return true;
    case SDLK_DELETE:
        key = Key::deletekey;
        return true;
    default:
        return false;
    }
}

/// How SDL is to treat the desktop, set before it starts.
void sethints() {
    // A click that focuses the window still counts as a press.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A small windowed program has no business switching the desktop's compositor off.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Nor has a toy left open in a corner any business keeping the screen awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

/// The program's icon, built into it.
void seticon(SDL_Window* window) {
    // SDL copies the pixels; the surface only lends them.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(iconrgba), iconsize, iconsize,
                                           32, iconsize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return; // a window without its icon still works
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
} // namespace

SdlWindow::SdlWindow(std::unique_ptr<SdlVideo> video, int width, int height, int hertz)
    : video_(std::move(video)), epoch_(sys::MonotonicNanos()), pacer_(hertz, 0), width_(width),
      height_(height) {}

std::int64_t SdlWindow::millis(std::int64_t t) const { return (t - epoch_) / nanospermilli; }

std::unique_ptr<SdlWindow> SdlWindow::Open(const char* title, int width, int height, int hertz,
                                           std::string& error) {
    auto video = startvideo(error);
    if (!video) return nullptr;
    std::unique_ptr<SdlWindow> self(new SdlWindow(std::move(video), width, height, hertz));
    if (!self->create(title, error)) return nullptr;
    self->show();
    self->relayout();
    self->pacer_ = FramePacer(hertz, self->MillisecondClock());
    return self;
}

std::unique_ptr<SdlWindow::SdlVideo> SdlWindow::startvideo(std::string& error) {
    sethints();
    sys::ReportDisplayErrors();
    // Each driver on its own, so that a failed one can be named. SDL_VIDEODRIVER in the
    // environment overrides the hint: then SDL tries what it names.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const auto drivers =
        asked && *asked ? std::vector<std::string>{asked} : names(sys::VideoDrivers());
    int status = -1;
    std::string said, failed;
    for (const std::string& driver : drivers) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_DEFAULT);
        // Xlib prints a display's refusal itself; our report below names it, in one line.
        said = sys::CatchStderr([&status] { status = SDL_Init(SDL_INIT_VIDEO); });
        if (status == 0) break;
        if (failed.empty())
            failed = drivertitle(driver) + " did not start (" + SDL_GetError() + ")";
    }
    if (status != 0) {
        error = failure("SDL_Init(SDL_INIT_VIDEO)");
        if (const std::string why = sys::WhyNoDisplay(); !why.empty()) error += "; " + why;
        return nullptr;
    }
    auto video = std::make_unique<SdlVideo>();
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str()); // not ours to hide
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!failed.empty())
        std::fprintf(stderr, "danglewick: %s; using %s instead\n", failed.c_str(),
                     drivertitle(driver ? driver : "").c_str());
    if (!sys::ShowsWindows(driver)) {
        // SDL_VIDEODRIVER asked for a driver that shows nothing: a program nobody can see or
        // close is worse than an error.
        error = std::string("SDL_Init(SDL_INIT_VIDEO): SDL's '") + (driver ? driver : "none") +
                "' video driver shows no window";
        return nullptr;
    }
    if (SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) != 0) {
        error = failure("SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER)");
        return nullptr;
    }
    sys::PrepareDisplay();
    return video;
}

bool SdlWindow::create(const char* title, std::string& error) {
    wayland_ = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
    // Hidden until it has its size: the window manager frames and places it once. Wayland
    // gives the window as many pixels per unit as its output's scale.
    window_.reset(SDL_CreateWindow(
        title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
        SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN));
    if (!window_) {
        error = failure("SDL_CreateWindow");
        if (const std::string why = sys::WhyNoGlWindow(); !why.empty()) error += "; " + why;
        return false;
    }
    seticon(window_.get());
    // Smaller, the rope would hardly show.
    SDL_SetWindowMinimumSize(window_.get(), width_ / 4, height_ / 4);
    context_.reset(SDL_GL_CreateContext(window_.get()));
    if (!context_) {
        error = failure("SDL_GL_CreateContext");
        return false;
    }
    sys::PinGraphicsDriver();
    // Pacing is ours, not the vertical blank's. Some servers (Xvfb) refuse: that is harmless.
    SDL_GL_SetSwapInterval(0);
    draw_.open(width_, height_, SDL_GL_GetProcAddress);
    return true;
}

void SdlWindow::place(const sys::Frame& frame, bool centre) {
    SDL_Window* window = window_.get();
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    double scale = desktopscale(wayland_, display);
    const int framew = frame.left + frame.right, frameh = frame.top + frame.bottom;
    SDL_Rect area{};
    const bool bounded = SDL_GetDisplayUsableBounds(display, &area) == 0;
    if (bounded)
        scale = std::max(1.0, std::min({scale, static_cast<double>(area.w - framew) / width_,
                                        static_cast<double>(area.h - frameh) / height_}));
    const int w = static_cast<int>(std::lround(width_ * scale));
    scale_ = static_cast<double>(w) / width_; // what whole pixels make of it
    const int h = static_cast<int>(std::lround(height_ * scale_));
    SDL_SetWindowSize(window, w, h);
    if (centre && bounded)
        sys::MoveFrameTo(window, frame, area.x + (area.w - w - framew) / 2,
                         area.y + (area.h - h - frameh) / 2);
}

void SdlWindow::show() {
    const std::optional<sys::Frame> frame = sys::WindowFrame(window_.get());
    place(frame.value_or(sys::Frame{}), true);
    SDL_ShowWindow(window_.get());
    // A window manager that tells its frame only around a shown window: sized again with it.
    if (!frame) {
        if (const std::optional<sys::Frame> shown = sys::WindowFrame(window_.get()))
            place(*shown, true);
    }
}

void SdlWindow::ShowFailure(const char* title, const std::string& line) {
    if (sys::ErrorsUnseen())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, line.c_str(), nullptr);
}

void SdlWindow::rescale() {
    // A window that the user resized, maximised or made full screen keeps its size; one still
    // at the size it was made for takes the new display's scale, where the user moved it.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.get(), &w, &h);
    if (w != static_cast<int>(std::lround(width_ * scale_)) ||
        (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0)
        return;
    place(sys::WindowFrame(window_.get()).value_or(sys::Frame{}), false);
}

void SdlWindow::relayout() {
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window_.get(), &dw, &dh);
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    if (dw == drawwidth_ && dh == drawheight_ && ww == windowwidth_ && wh == windowheight_) return;
    drawwidth_ = dw;
    drawheight_ = dh;
    windowwidth_ = ww;
    windowheight_ = wh;
    const double perunit = ww > 0 && dw > 0 ? static_cast<double>(dw) / ww : 1;
    const FrameView view = FrameView::Fit({.framewidth = width_,
                                           .frameheight = height_,
                                           .drawwidth = dw,
                                           .drawheight = dh,
                                           .perunit = perunit});
    input_.view(view);
    pending_ = view; // for the next frame: this one may be half drawn
    damaged_ = true;
}

void SdlWindow::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (input_.unsure() != 0) reconcile();
}

void SdlWindow::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: // also raised by SIGINT and SIGTERM
        terminate_ = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        keyboard(e.key);
        break;
    case SDL_WINDOWEVENT:
        windowchange(e.window.event);
        break;
    case SDL_MOUSEMOTION:
        input_.motion(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        input_.down(ourbutton(e.button.button), e.button.x, e.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        release(e.button);
        break;
    case SDL_MOUSEWHEEL:
        // Whole notches, away from the user whatever the system's scroll setting.
        input_.wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? wrapsub(0, e.wheel.y)
                                                                 : e.wheel.y);
        break;
    default:
        break;
    }
}

void SdlWindow::keyboard(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    if (down && closekey(key)) {
        terminate_ = true;
        return;
    }
    // A rope key held with Ctrl, Alt or the system key is the desktop's shortcut; its release
    // still counts, whatever is held then.
    if (Key k; ropekey(key.keysym.sym, k) &&
               (!down || (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0))
        input_.key(k, down, width_, height_);
}

void SdlWindow::windowchange(Uint8 event) {
    if (event == SDL_WINDOWEVENT_CLOSE) terminate_ = true;
    if (event == SDL_WINDOWEVENT_SIZE_CHANGED) relayout();
    if (event == SDL_WINDOWEVENT_DISPLAY_CHANGED) rescale();
    if (damages(event)) damaged_ = true;
    if (event == SDL_WINDOWEVENT_FOCUS_LOST || event == SDL_WINDOWEVENT_FOCUS_GAINED)
        input_.focuschange();
}

void SdlWindow::release(const SDL_MouseButtonEvent& button) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    const int x = button.x, y = button.y;
    input_.up(ourbutton(button.button), x, y, x >= 0 && x < width && y >= 0 && y < height);
}

void SdlWindow::reconcile() {
    bool over = false;
    const int held = heldbuttons(window_.get(), over);
    input_.reconcile(held, over);
}

std::int32_t SdlWindow::MillisecondClock() { return wrap32(millis(sys::MonotonicNanos())); }

std::int32_t SdlWindow::PointerX() { return input_.x(); }

std::int32_t SdlWindow::PointerY() { return input_.y(); }

std::int32_t SdlWindow::PointerWheel() { return input_.wheelsum(); }

int SdlWindow::PointerButtonDown(int n) { return input_.button(n); }

void SdlWindow::BeginFrame() {
    pump(); // a press that came before the frame is this frame's
    input_.beginframe();
}

int SdlWindow::TerminateRequested() {
    pump();
    return std::exchange(terminate_, false) ? 1 : 0;
}

void SdlWindow::ClearFrame() {
    // A Wayland output's scale can change the pixels without an event about the size.
    relayout();
    if (pending_) draw_.setview(*std::exchange(pending_, std::nullopt));
    // The back buffer is cleared when the frame is drawn, if it is: a kept frame costs no GL.
    batch_.clear(); // anything drawn before the clear would be wiped anyway
}

void SdlWindow::rest(std::int64_t deadline) const {
    const std::int64_t longest = std::int64_t{pacer_.longest()} * nanospermilli;
    sys::SleepUntil(std::min(deadline, sys::MonotonicNanos() + longest));
}

void SdlWindow::PresentFrame() {
    draw_.clear();
    draw_.draw(batch_);
    draw_.finish();
    const std::int64_t ready = sys::MonotonicNanos();
    if (sampled_ != 0) forecast_.note(ready - sampled_);
    // The schedule is in whole milliseconds: wait for the frame's millisecond to begin.
    const std::int64_t now = millis(ready);
    if (const std::int32_t wait = pacer_.next(wrap32(now)); wait > 0)
        rest(epoch_ + (now + wait) * nanospermilli);
    SDL_GL_SwapWindow(window_.get());
}

void SdlWindow::KeepFrame() {
    // Nothing to draw or swap: the schedule moves on by the frame, and the next rest waits for
    // the next frame's turn.
    pacer_.next(MillisecondClock());
}

int SdlWindow::WindowDamaged() { return std::exchange(damaged_, false) ? 1 : 0; }

bool SdlWindow::hidden() const {
    return (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

void SdlWindow::waitshown() {
    // No timer and no frame while nothing can be seen: only an event wakes the program. SDL's
    // wait returns on SIGINT and SIGTERM too, which it turns into a close request.
    while (hidden() && !terminate_) {
        SDL_WaitEvent(nullptr);
        pump();
    }
    // The picture may be gone: the next frame is drawn whatever it holds, and at once.
    damaged_ = true;
    pacer_.resume(MillisecondClock());
}

void SdlWindow::RestBeforeFrame() {
    if (hidden()) waitshown();
    // Wake the forecast render time before the next frame is due: the pointer is then sampled
    // as late as the frame allows, and PresentFrame waits out only what is left.
    const std::int64_t now = millis(sys::MonotonicNanos());
    if (const std::int32_t ahead = pacer_.untilupcoming(wrap32(now)); ahead > 0)
        rest(epoch_ + (now + ahead) * nanospermilli - forecast_.predict());
    // BeginFrame, right after this, handles what came until now.
    sampled_ = sys::MonotonicNanos();
}
