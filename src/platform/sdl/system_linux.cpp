// The system seam on Linux: POSIX clocks and file descriptors, Xlib for the display's settings
// and errors, the dynamic loader for the sanitizer's pin of the GL driver.
#include "platform/sdl/system.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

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

namespace {
constexpr std::int64_t nanospersecond = 1'000'000'000;

/// The extensions whose requests fail in practice (OpenGL's, and input's when the window is
/// destroyed under us), with their request numbers on the display, for naming them in errors.
struct Extension {
    const char* name;
    int opcode;
};
Extension extensions[] = {{"GLX", -1}, {"XInputExtension", -1}};

std::string quoted(const char* s) { return std::string("\"") + s + "\""; }

/// Where libwayland looks for the compositor's socket, or "" when it cannot tell.
std::string waylandsocket() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!name || !*name) return "";
    if (name[0] == '/') return name;
    if (!runtime || !*runtime) return "";
    return std::string(runtime) + "/" + name;
}

/// The 32-bit values of `window`'s property `name` (of any type); empty when it is not set.
std::vector<long> cardinals(Display* display, Window window, Atom name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        format == 32 && data)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return values;
}

/// Whether the window manager lists `atom` among what it supports (_NET_SUPPORTED).
bool wmsupports(Display* display, Atom atom) {
    const auto supported = cardinals(display, DefaultRootWindow(display),
                                     XInternAtom(display, "_NET_SUPPORTED", False));
    return std::find(supported.begin(), supported.end(), static_cast<long>(atom)) !=
           supported.end();
}

/// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), if the window manager set it.
std::optional<sys::Frame> frameextents(Display* display, Window window, Atom extents) {
    const auto v = cardinals(display, window, extents);
    if (v.size() != 4) return std::nullopt;
    return sys::Frame{static_cast<int>(v[2]), static_cast<int>(v[0]), static_cast<int>(v[3]),
                      static_cast<int>(v[1])};
}

/// Protocol errors: Xlib's own handler prints five to nine lines and ends the process.
int protocolerror(Display* display, XErrorEvent* e) {
    char reason[256] = "";
    XGetErrorText(display, e->error_code, reason, sizeof reason);
    std::string key = std::to_string(e->request_code);
    for (const Extension& x : extensions)
        if (e->request_code == x.opcode) key = x.name + ("." + std::to_string(e->minor_code));
    char request[128] = "";
    XGetErrorDatabaseText(display, "XRequest", key.c_str(), "", request, sizeof request);
    const std::string name = *request ? std::string(request)
                                      : "request " + std::to_string(e->request_code) + "." +
                                            std::to_string(e->minor_code);
    std::fprintf(stderr, "danglewick: the display %s refused %s: %s\n",
                 quoted(DisplayString(display)).c_str(), name.c_str(), reason);
    std::exit(1);
}

/// The connection is gone: Xlib calls this and ends the process if it returns; its own handler
/// prints two lines of Xlib's.
[[noreturn]] int lostdisplay(Display* display) {
    std::fprintf(stderr, "danglewick: lost the connection to the display %s\n",
                 quoted(DisplayString(display)).c_str());
    std::exit(1);
}
} // namespace

namespace sys {

bool OpenStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDWR); // the lowest free number: this one
        if (opened != fd) {
            if (opened >= 0) close(opened);
            return false;
        }
    }
    return true;
}

std::int64_t MonotonicNanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * nanospersecond + t.tv_nsec;
}

void SleepUntil(std::int64_t deadline) {
    // An absolute deadline does not add up oversleeps the way relative sleeps do.
    const timespec t{static_cast<time_t>(deadline / nanospersecond),
                     static_cast<long>(deadline % nanospersecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

std::string CatchStderr(const std::function<void()>& f) {
    std::FILE* catcher = std::tmpfile();
    const int saved = catcher ? dup(2) : -1;
    if (saved < 0) {
        if (catcher) std::fclose(catcher);
        f();
        return "";
    }
    std::fflush(stderr);
    dup2(fileno(catcher), 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(catcher);
    for (int c; (c = std::fgetc(catcher)) != EOF;) text += static_cast<char>(c);
    std::fclose(catcher);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string VideoDrivers() {
    // Wayland first in a Wayland session: through XWayland the compositor would scale the
    // window itself, blurring it. Only where libwayland can find a compositor's socket:
    // elsewhere it complains on stderr before SDL moves on to X11.
    return waylandsocket().empty() ? "x11" : "wayland,x11";
}

bool ShowsWindows(const char* name) {
    return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

std::string WhyNoDisplay() {
    std::string why;
    if (const char* name = std::getenv("WAYLAND_DISPLAY"); name && *name) {
        const std::string socket = waylandsocket();
        struct stat st {};
        if (socket.empty())
            why = "WAYLAND_DISPLAY is set but XDG_RUNTIME_DIR is not; ";
        else if (stat(socket.c_str(), &st) != 0)
            why = "no Wayland compositor at " + quoted(socket.c_str()) + "; ";
    }
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return why + "DISPLAY is not set";

    // Xlib prints a server's refusal (a wrong cookie…) itself: take it as the reason.
    Display* display = nullptr;
    errno = 0;
    std::string said = CatchStderr([&display] { display = XOpenDisplay(nullptr); });
    const int error = errno;
    if (!display) {
        if (said.empty()) said = error ? std::strerror(error) : "no X server answers";
        return why + "XOpenDisplay(" + quoted(name) + "): " + said;
    }
    // The display answers, so SDL ran out of something else: most often file descriptors,
    // of which SDL needs several more than one connection.
    const int spare = open("/dev/null", O_RDONLY);
    const int spareerror = errno;
    if (spare >= 0) close(spare);
    XCloseDisplay(display);
    if (spare < 0 && spareerror == EMFILE) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        return why + "the display " + quoted(name) + " answers, but " + std::strerror(EMFILE) +
               " (RLIMIT_NOFILE is " + std::to_string(limit.rlim_cur) + ")";
    }
    return why;
}

std::string WhyNoGlWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "";
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    // OpenGL draws in true colour; a display without such a visual has no OpenGL visual.
    bool truecolour = false;
    for (int d : {24, 32, 30, 16, 15}) {
        XVisualInfo info{};
        if (XMatchVisualInfo(display, screen, d, TrueColor, &info)) truecolour = true;
    }
    XCloseDisplay(display);
    if (truecolour) return "";
    return "the display has no OpenGL visual at its colour depth of " + std::to_string(depth) +
           " bits (OpenGL needs a true-colour visual of 15 bits or more)";
}

void PrepareDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return; // SDL runs on Wayland: no X requests to name
    for (Extension& x : extensions) {
        int event = 0, error = 0;
        if (!XQueryExtension(display, x.name, &x.opcode, &event, &error)) x.opcode = -1;
    }
    XCloseDisplay(display);
}

double DesktopDpi(int /*display*/) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    double dpi = 0;
    // What xrdb loaded into the root window's RESOURCE_MANAGER, as desktops set it.
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                dpi = std::strtod(value.addr, nullptr);
            XrmDestroyDatabase(db);
        }
    }
    XCloseDisplay(display);
    return dpi;
}

std::optional<Frame> WindowFrame(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return Frame{};
    // A connection of our own, whose event mask on the window is ours alone.
    Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (!display) return Frame{};
    const Window xwindow = info.info.x11.window;
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    std::optional<Frame> frame;
    if (!wmsupports(display, extents)) {
        frame = Frame{}; // no window manager, or one that does not say
    } else {
        XSelectInput(display, xwindow, PropertyChangeMask);
        frame = frameextents(display, xwindow, extents);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, xwindow, &attributes);
        bool answers = attributes.map_state != IsUnmapped; // framed once mapped
        if (!frame && wmsupports(display, request)) {
            // The window manager sets the extents it will give the window before it shows.
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = xwindow;
            e.xclient.message_type = request;
            e.xclient.format = 32;
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &e);
            answers = true;
        }
        XFlush(display);
        // A window manager answers at once; one that does not within a second leaves the
        // window as it is rather than hold up the start.
        const std::int64_t deadline = MonotonicNanos() + nanospersecond;
        while (!frame && answers) {
            const std::int64_t left = (deadline - MonotonicNanos()) / 1'000'000;
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (XPending(display) == 0 &&
                (left <= 0 || poll(&connection, 1, static_cast<int>(left)) <= 0))
                break;
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
            }
            frame = frameextents(display, xwindow, extents);
        }
    }
    XCloseDisplay(display);
    return frame;
}

void MoveFrameTo(SDL_Window* window, const Frame& /*frame*/, int x, int y) {
    // A window manager puts the frame's corner where a window of the default (north-west)
    // gravity asks to be.
    SDL_SetWindowPosition(window, x, y);
}

// Started from a desktop, stderr goes to the session's log, where it is looked for.
bool ErrorsUnseen() { return false; }

void ReportDisplayErrors() {
    XSetErrorHandler(protocolerror);
    XSetIOErrorHandler(lostdisplay);
}

void PinGraphicsDriver() {
#ifdef DANGLEWICK_ASAN
    // Mesa's *_dri.so keeps blocks in its globals and is unloaded when SDL closes the display;
    // LeakSanitizer, which checks at exit, then sees them as leaks whose frames belong to no
    // module, so no suppression can name them. Mapped, they are simply reachable.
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

} // namespace sys
