// Danglewick in the browser: the same rope and frame loop as the desktop program, drawn on the
// page's canvas. The browser drives the frames; this main sets up and hands the loop over.
#include <string>

#include "app/frameloop.hpp"
#include "platform/draw.hpp"
#include "platform/web/webcanvas.hpp"

int main() {
    std::string error;
    auto canvas = WebCanvas::Open("#canvas", 512, 512, error);
    if (!canvas) {
        ShowMessage("Danglewick cannot draw in this browser: WebGL is not available (" + error +
                        ").",
                    true);
        return 1;
    }
    ScopedPlatform platform(*canvas);
    ScopedDrawTarget target(canvas->batch());

    Scene scene = Scene::Build();
    canvas->Run(60, [&scene] { return RunFrame(scene); });
}
