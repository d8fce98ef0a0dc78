// The rope's step on its own, built the same way natively and as WebAssembly, so that
// scripts/bench-web can time both in one run and report their ratio. Trees as the program builds
// them (the chain, then 4-node branches at the tail); the anchor sweeps in integer zig-zags so
// that the rope keeps moving and no maths library takes part. Prints "nodes ns-per-node" lines,
// the median of `reps` timings of `steps` steps each.
//   stepbench [reps]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/frameloop.hpp"

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::atoi(argv[1]) : 5;
    for (const long nodes : {10037L, 40037L, 100037L}) {
        Scene scene = Scene::Build();
        while (chainnodes + branchnodes * static_cast<long>(scene.tail->children.size()) < nodes)
            addbranch(scene);
        const long steps = 4000000 / nodes; // about the same work at every size
        long step = 0;
        auto run = [&] {
            for (long i = 0; i < steps; ++i, ++step) {
                const long sx = step % 800, sy = (step * 3) % 480;
                scene.anchor->set(static_cast<double>(56 + (sx < 400 ? sx : 800 - sx)),
                                  static_cast<double>(80 + (sy < 240 ? sy : 480 - sy)));
                scene.root->update();
            }
        };
        run(); // warm-up: caches, and for WebAssembly the engine's optimising tier
        std::vector<double> times;
        for (int r = 0; r < reps; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            run();
            const auto t1 = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() /
                            (static_cast<double>(steps) * static_cast<double>(nodes)));
        }
        std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
        std::printf("%ld %.3f\n", nodes, times[static_cast<std::size_t>(reps / 2)]);
    }
    return 0;
}
