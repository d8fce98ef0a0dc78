// Danglewick: a rope hanging from the mouse pointer. Left press: hang a branch from the rope's
// tail. Right press: take the oldest branch away. Close the window to quit.
#include <cstdio>
#include <string>

#include "app/commandline.hpp"
#include "app/frameloop.hpp"
#include "platform/draw.hpp"
#include "platform/sdl/sdlwindow.hpp"

int main(int argc, char** argv) {
    if (const auto status = HandleCommandLine(argc, argv, stdout, stderr)) return *status;

    std::string error;
    auto window = SdlWindow::Open("Danglewick", 512, 512, 60, error);
    if (!window) {
        std::fprintf(stderr, "danglewick: %s\n", error.c_str());
        return 1;
    }
    ScopedPlatform platform(*window);
    ScopedDrawTarget target(window->batch());

    Scene scene = Scene::Build();
    while (RunFrame(scene)) {
    }
    return 0;
}
