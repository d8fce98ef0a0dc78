// Prints the segments the program draws, frame by frame, for a given pointer history: what the
// browser tests compare the page's canvas with. The history is a list of "frames:x,y,buttons"
// (buttons: 1 left, 2 right, 4 middle, as a mask); frames from `--from N` on (1 = the first) are
// printed, one line each: x1 y1 x2 y2 of every segment, space-separated.
//   ropetrace --from 600 600:256,128,0
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/frameloop.hpp"
#include "support.hpp"

int main(int argc, char** argv) {
    long from = 1;
    ScriptedPlatform platform;
    platform.logging = false;
    RecordingCanvas canvas;
    ScopedPlatform useplatform(platform);
    ScopedDrawTarget usecanvas(canvas);
    Scene scene = Scene::Build();
    long frame = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
            from = std::atol(argv[++i]);
            continue;
        }
        long frames = 0;
        int x = 0, y = 0, buttons = 0;
        if (std::sscanf(argv[i], "%ld:%d,%d,%d", &frames, &x, &y, &buttons) != 4) {
            std::fprintf(stderr, "ropetrace: cannot read '%s' (frames:x,y,buttons)\n", argv[i]);
            return 2;
        }
        for (long f = 0; f < frames; ++f) {
            platform.x = x, platform.y = y;
            for (int b = 0; b < 3; ++b) platform.buttons[b] = (buttons >> b) & 1;
            platform.clock += 16;
            canvas.segments.clear();
            RunFrame(scene);
            if (++frame < from) continue;
            for (const auto& s : canvas.segments)
                std::printf("%.3f %.3f %.3f %.3f ", static_cast<double>(s.x1),
                            static_cast<double>(s.y1), static_cast<double>(s.x2),
                            static_cast<double>(s.y2));
            std::printf("\n");
        }
    }
    return 0;
}
