// Frame timing from outside a program, loaded with LD_PRELOAD. It stands in front of the calls
// that mark a frame's phases, calls the real ones (the next definition, through dlsym), and
// notes the time of each:
//   glClear            the frame's clear (its own duration is the driver's)
//   glDrawArrays       the first one ends the program's own CPU work; the rest is submission
//   clock_nanosleep    before the frame's clear, the rest that lets the frame sample the pointer
//                      late; after it, the pacing sleep
//   SDL_GL_SwapWindow  presentation; its end is the frame's present time
// At exit it writes a summary (key value lines) to $DW_FRAMETIMING_OUT, or to stderr, and every
// frame as CSV to $DW_FRAMETIMING_RAW when that is set. $DW_FRAMETIMING_T0, a CLOCK_MONOTONIC
// reading in nanoseconds taken by the launcher just before it started the program, lets it
// report the time from start to the first presented frame.
//
// Times are CLOCK_MONOTONIC nanoseconds, the same clock a launcher's time.monotonic_ns() reads.
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct SDL_Window;

namespace {

using nanos = std::int64_t;

nanos now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return nanos{t.tv_sec} * 1000000000 + t.tv_nsec;
}

constexpr unsigned gllines = 0x0001;

/// One presented frame, from the end of the previous present to the end of its own.
struct Frame {
    nanos start = 0;      ///< end of the previous present (or the moment this library loaded)
    nanos workend = 0;    ///< first draw call, pacing sleep or present: the own work is done
    bool cleared = false; ///< glClear has been called: a sleep from now on is the pacing sleep
    nanos clear = 0;      ///< time inside glClear before the work ended (scaled up, the window's
                          ///< own clear comes after the draw calls and is the driver's)
    nanos draw = 0;       ///< time inside glDrawArrays
    nanos drawcalls = 0;  ///< glDrawArrays calls
    nanos lines = 0;      ///< line segments drawn
    nanos rest = 0;       ///< time asleep before the frame's work began
    nanos delay = 0;      ///< time asleep after it (the pacing sleep)
    nanos swapbegin = 0, swapend = 0;
};

// Enough for over an hour at 60 Hz; later frames are counted but not kept.
constexpr std::size_t maxframes = 1 << 18;
Frame frames[maxframes];
std::size_t presented = 0;
Frame current;
nanos loaded = 0;

template <class Fn>
Fn next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "frametiming: no %s to call\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(symbol);
}

void endwork(nanos t) {
    if (current.workend == 0) current.workend = t;
}

double ms(nanos n) { return static_cast<double>(n) / 1e6; }

/// The q-quantile (nearest rank) of `v`, which it sorts.
double quantile(std::vector<nanos>& v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return ms(v[std::min(rank, v.size() - 1)]);
}

void writeraw(const char* path, std::size_t kept) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) return;
    std::fprintf(out, "frame,start_ns,workend_ns,clear_ns,draw_ns,drawcalls,lines,rest_ns,"
                      "delay_ns,swapbegin_ns,swapend_ns\n");
    for (std::size_t i = 0; i < kept; ++i) {
        const Frame& f = frames[i];
        std::fprintf(out, "%zu,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld\n", i,
                     static_cast<long long>(f.start), static_cast<long long>(f.workend),
                     static_cast<long long>(f.clear), static_cast<long long>(f.draw),
                     static_cast<long long>(f.drawcalls), static_cast<long long>(f.lines),
                     static_cast<long long>(f.rest), static_cast<long long>(f.delay),
                     static_cast<long long>(f.swapbegin), static_cast<long long>(f.swapend));
    }
    std::fclose(out);
}

/// Summary over every frame after the first (whose start includes the program's start-up).
void report() {
    const std::size_t kept = std::min(presented, maxframes);
    if (const char* raw = std::getenv("DW_FRAMETIMING_RAW")) writeraw(raw, kept);

    std::FILE* out = stderr;
    if (const char* path = std::getenv("DW_FRAMETIMING_OUT")) {
        if (std::FILE* f = std::fopen(path, "w")) out = f;
    }
    std::fprintf(out, "frames %zu\n", presented);
    if (kept > 0) {
        const nanos first = frames[0].swapend;
        std::fprintf(out, "load_to_first_frame_ms %.3f\n", ms(first - loaded));
        if (const char* t0 = std::getenv("DW_FRAMETIMING_T0"))
            std::fprintf(out, "start_to_first_frame_ms %.3f\n", ms(first - std::atoll(t0)));
    }
    if (kept > 1) {
        std::vector<nanos> period, work, clear, draw, delay, swap;
        for (std::size_t i = 1; i < kept; ++i) {
            const Frame& f = frames[i];
            period.push_back(f.swapend - frames[i - 1].swapend);
            work.push_back(f.workend - f.start - f.rest - f.clear);
            clear.push_back(f.clear);
            draw.push_back(f.draw);
            delay.push_back(f.delay);
            swap.push_back(f.swapend - f.swapbegin);
        }
        const nanos span = frames[kept - 1].swapend - frames[0].swapend;
        std::fprintf(out, "fps %.3f\n", static_cast<double>(kept - 1) / (ms(span) / 1000.0));
        std::fprintf(out, "period_p50_ms %.3f\nperiod_p99_ms %.3f\nperiod_max_ms %.3f\n",
                     quantile(period, 0.50), quantile(period, 0.99), quantile(period, 1.0));
        struct Phase {
            const char* name;
            std::vector<nanos>* v;
        };
        for (const Phase& p : {Phase{"work", &work}, Phase{"clear", &clear}, Phase{"draw", &draw},
                               Phase{"delay", &delay}, Phase{"swap", &swap}})
            std::fprintf(out, "%s_p50_ms %.3f\n%s_p99_ms %.3f\n", p.name, quantile(*p.v, 0.50),
                         p.name, quantile(*p.v, 0.99));
    }
    if (out != stderr) std::fclose(out);
}

struct Lifetime {
    Lifetime() { loaded = current.start = now(); }
    ~Lifetime() { report(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
} lifetime;

} // namespace

extern "C" {

void glClear(unsigned mask) {
    static const auto real = next<void (*)(unsigned)>("glClear");
    const nanos t = now();
    real(mask);
    if (current.workend == 0) current.clear += now() - t;
    current.cleared = true;
}

void glDrawArrays(unsigned mode, int first, int count) {
    static const auto real = next<void (*)(unsigned, int, int)>("glDrawArrays");
    const nanos t = now();
    endwork(t);
    real(mode, first, count);
    current.draw += now() - t;
    ++current.drawcalls;
    if (mode == gllines) current.lines += count / 2;
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
    static const auto real =
        next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
    const nanos t = now();
    // Before the clear, the rest; after it, the pacing sleep, which also ends the frame's work.
    if (current.cleared) endwork(t);
    const int result = real(clock, flags, request, remain);
    (current.cleared ? current.delay : current.rest) += now() - t;
    return result;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static const auto real = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    const nanos t = now();
    endwork(t);
    real(window);
    const nanos end = now();
    current.swapbegin = t;
    current.swapend = end;
    if (presented < maxframes) frames[presented] = current;
    ++presented;
    current = Frame{};
    current.start = end;
}

} // extern "C"
