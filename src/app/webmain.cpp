// Danglewick in the browser: the same rope and frame loop as the desktop program, drawn on the
// page's canvas. The browser drives the frames; this main sets up and hands the loop over.

#include "app/frameloop.hpp"
#include "platform/draw.hpp"
#include "platform/web/webcanvas.hpp"

int main() {
    StartError error;
    auto canvas = WebCanvas::Open("#canvas", 512, 512, error);
    if (!canvas) {
        ShowFailure(error);
        return 1;
    }
    ScopedPlatform platform(*canvas);
    ScopedDrawTarget target(canvas->batch());

    Scene scene = Scene::Build();
    canvas->Run(60, [&scene, &canvas] {
        const bool more = RunFrame(scene);
        canvas->tell(scene.tail->children.size());
        return more;
    });
}
