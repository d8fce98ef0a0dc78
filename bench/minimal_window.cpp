// The least a paced OpenGL window can do: the same 512×512 double-buffered SDL2 window as the
// program's, cleared and presented on the same 60 Hz schedule with the same sleep (until the
// frame's millisecond, an absolute deadline on the monotonic clock), and nothing else. Measured
// from outside in the same way as the program, it is the yardstick for CPU use at rest and for
// the spread of frame periods.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "platform/pacing.hpp"
#include "platform/sdl/system.hpp"

namespace {
constexpr std::int64_t nanospermilli = 1'000'000;

/// True once the window was asked to close (or the process to end).
bool closing() {
    SDL_Event e;
    bool close = false;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) close = true;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) close = true;
    }
    return close;
}
} // namespace

int main(int, char**) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_window: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("minimal window", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 512, 512, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    // Whole milliseconds since the start, as the program's clock counts them.
    const std::int64_t epoch = sys::MonotonicNanos();
    FramePacer pacer(60, 0);
    while (!closing()) {
        glClear(GL_COLOR_BUFFER_BIT);
        const std::int64_t now = (sys::MonotonicNanos() - epoch) / nanospermilli;
        if (const std::int32_t wait = pacer.next(static_cast<std::int32_t>(now)); wait > 0)
            sys::SleepUntil(epoch + (now + wait) * nanospermilli);
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
