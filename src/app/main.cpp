// Danglewick: a rope hanging from the mouse pointer. Left press: hang a branch from the rope's
// tail. Right press: take the oldest branch away. Close the window to quit.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/commandline.hpp"
#include "app/frameloop.hpp"
#include "platform/draw.hpp"
#include "platform/sdl/sdlwindow.hpp"
#include "platform/sdl/system.hpp"

namespace {
/// What main is doing, for the report of memory running out, which may come from any thread
/// (the graphics driver's): so it is read and written whole.
std::atomic<const char*> step{"start-up"};

/// Memory ran out, in our code or a library's: nothing can go on without it. Reported here
/// rather than as an exception, which would not get back to main from the graphics driver's
/// threads or through the window system's C code.
[[noreturn]] void outofmemory() {
    std::fprintf(stderr, "danglewick: %s: out of memory\n", step.load());
    std::_Exit(1);
}
} // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a closed stderr would hand its number to the X connection.
    if (!sys::OpenStandardStreams()) return 1;
    std::set_new_handler(outofmemory);
    if (const auto status = HandleCommandLine(argc, argv, stdout, stderr)) return *status;

    step = "SdlWindow::Open";
    std::string error;
    auto window = SdlWindow::Open("Danglewick", 512, 512, 60, error);
    if (!window) {
        const std::string line = "danglewick: " + error;
        std::fprintf(stderr, "%s\n", line.c_str());
        SdlWindow::ShowFailure("Danglewick", line);
        return 1;
    }
    ScopedPlatform platform(*window);
    ScopedDrawTarget target(window->batch());

    step = "Scene::Build";
    Scene scene = Scene::Build();
    step = "RunFrame";
    while (RunFrame(scene)) {
    }
    return 0;
}
