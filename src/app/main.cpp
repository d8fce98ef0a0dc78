// Danglewick: a rope hanging from the mouse pointer. Left press: hang a branch from the rope's
// tail. Right press: take the oldest branch away. Close the window to quit.
#include <cstdio>
#include <new>
#include <string>

#include "app/commandline.hpp"
#include "app/frameloop.hpp"
#include "platform/draw.hpp"
#include "platform/sdl/sdlwindow.hpp"
#include "platform/sdl/system.hpp"

int main(int argc, char** argv) {
    // Before any file is opened: a closed stderr would hand its number to the X connection.
    if (!sys::OpenStandardStreams()) return 1;
    if (const auto status = HandleCommandLine(argc, argv, stdout, stderr)) return *status;

    const char* call = "SdlWindow::Open"; // for a report of memory running out
    try {
        std::string error;
        auto window = SdlWindow::Open("Danglewick", 512, 512, 60, error);
        if (!window) {
            std::fprintf(stderr, "danglewick: %s\n", error.c_str());
            return 1;
        }
        ScopedPlatform platform(*window);
        ScopedDrawTarget target(window->batch());

        call = "Scene::Build";
        Scene scene = Scene::Build();
        call = "RunFrame";
        while (RunFrame(scene)) {
        }
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "danglewick: %s: out of memory\n", call);
        return 1;
    }
}
