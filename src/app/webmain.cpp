// Danglewick in the browser: the same rope and frame loop as the desktop program, drawn on the
// page's canvas. The browser drives the frames; this main sets up and hands the loop over.
#include <cstddef>
#include <string>

#include "app/frameloop.hpp"
#include "platform/draw.hpp"
#include "platform/web/webcanvas.hpp"

int main() {
    std::string error;
    auto canvas = WebCanvas::Open("#canvas", 512, 512, error);
    if (!canvas) {
        ShowMessage("Danglewick cannot run in this browser: " + error + ".", true);
        return 1;
    }
    ScopedPlatform platform(*canvas);
    ScopedDrawTarget target(canvas->batch());

    Scene scene = Scene::Build();
    std::size_t branches = 0; // as last announced
    canvas->Run(60, [&scene, &branches] {
        const bool more = RunFrame(scene);
        if (const std::size_t n = scene.tail->children.size(); n != branches) {
            branches = n;
            AnnounceBranches(n);
        }
        return more;
    });
}
