// The rope's step, drawing and whole CPU-side frame, per node, against the floors: the same
// arithmetic in the same order over flat copies of the tree. Every benchmark takes the node count
// as its argument; the smallest (37, the program's rope before any click) is the CI smoke size.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/draw.hpp"
#include "platform/linebatch.hpp"
#include "rigs.hpp"

namespace {

using benchmark::Counter;

/// Time per node (seconds, shown with an SI prefix: "12n" is 12 ns).
Counter pernode(std::int64_t nodes) {
    return Counter(static_cast<double>(nodes),
                   Counter::kIsIterationInvariantRate | Counter::kInvert);
}

/// Below this size the heap grows by the allocator's chunks rather than by nodes, so heap growth
/// over node count says nothing.
constexpr std::int64_t memorysize = 100000;

/// Size, time per node and, for large trees, heap bytes per node (measured while building).
void tellsize(benchmark::State& state, std::int64_t nodes, double bytes) {
    state.SetComplexityN(nodes);
    state.counters["per_node"] = pernode(nodes);
    state.counters["nodes"] = static_cast<double>(nodes);
    if (nodes >= memorysize) state.counters["bytes_per_node"] = bytes / static_cast<double>(nodes);
}

void tellsubnormal(benchmark::State& state, std::int64_t subnormal, std::int64_t nodes) {
    state.counters["subnormal_share"] = static_cast<double>(subnormal) / static_cast<double>(nodes);
}

void UpdateTree(benchmark::State& state, bench::Tree& tree) {
    for (auto _ : state) tree.step();
    tellsize(state, tree.nodes, tree.bytes);
    tellsubnormal(state, bench::subnormalnodes(*tree.scene.root), tree.nodes);
}

void UpdateFloor(benchmark::State& state, bench::Tree& tree) {
    bench::Floor& floor = bench::floorof(tree);
    for (auto _ : state) {
        floor.step();
        benchmark::ClobberMemory();
    }
    tellsize(state, tree.nodes, floor.bytes);
    tellsubnormal(state, bench::subnormalnodes(floor), tree.nodes);
}

/// The packed floor of the same tree: node records in one array.
void BM_UpdatePackedFloor(benchmark::State& state) {
    bench::Tree& tree = bench::swingingtree(state.range(0));
    bench::PackedFloor& floor = bench::packedfloorof(tree);
    for (auto _ : state) {
        floor.step();
        benchmark::ClobberMemory();
    }
    tellsize(state, tree.nodes, floor.bytes);
}

/// ropenode::update on the program's tree while the pointer keeps moving.
void BM_UpdateTree(benchmark::State& state) {
    UpdateTree(state, bench::swingingtree(state.range(0)));
}

/// The floor of the same tree.
void BM_UpdateFloor(benchmark::State& state) {
    UpdateFloor(state, bench::swingingtree(state.range(0)));
}

/// ropenode::update on the program's tree built on a scattered heap (worst case of a long
/// session); compare with update/tree and update/floor of the same size.
void BM_UpdateTreeScattered(benchmark::State& state) {
    bench::Tree& tree = bench::scatteredtree(state.range(0));
    for (auto _ : state) tree.step();
    state.SetComplexityN(tree.nodes);
    state.counters["per_node"] = pernode(tree.nodes);
    state.counters["nodes"] = static_cast<double>(tree.nodes);
}

/// ropenode::update on a rope left hanging from a still pointer until its velocities are
/// subnormal (no flushing to zero: that would change the rope's results).
void BM_UpdateTreeAtRest(benchmark::State& state) {
    bench::Tree& tree = bench::restingtree(state.range(0));
    UpdateTree(state, tree);
    state.counters["settle_steps"] = static_cast<double>(tree.settle);
}

void BM_UpdateFloorAtRest(benchmark::State& state) {
    bench::Tree& tree = bench::restingtree(state.range(0));
    UpdateFloor(state, tree);
    state.counters["settle_steps"] = static_cast<double>(tree.settle);
}

/// One frame's drawing into the window's segment batch (no GL).
void BM_DrawBatch(benchmark::State& state) {
    bench::Tree& tree = bench::swingingtree(state.range(0));
    LineBatch batch;
    ScopedDrawTarget target(batch);
    for (auto _ : state) {
        batch.clear();
        tree.scene.root->draw();
        benchmark::ClobberMemory();
    }
    if (batch.segments() != static_cast<std::size_t>(tree.nodes))
        state.SkipWithError("the batch does not hold one segment per node");
    tellsize(state, tree.nodes, tree.bytes);
}

/// The CPU side of one frame as the frame loop runs it: drawn into the batch and stepped in one
/// walk of the tree.
void BM_Frame(benchmark::State& state) {
    bench::Tree& tree = bench::swingingtree(state.range(0));
    LineBatch batch;
    ScopedDrawTarget target(batch);
    for (auto _ : state) {
        batch.clear();
        tree.frame();
    }
    tellsize(state, tree.nodes, tree.bytes);
    state.counters["frames_per_s"] = Counter(1, Counter::kIsIterationInvariantRate);
}

void treesizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t n : bench::treesizes) b->Arg(n);
    b->Complexity(benchmark::oN);
}

} // namespace

BENCHMARK(BM_UpdateTree)->Name("update/tree")->Apply(treesizes);
BENCHMARK(BM_UpdateFloor)->Name("update/floor")->Apply(treesizes);
BENCHMARK(BM_UpdatePackedFloor)->Name("update/packedfloor")->Apply(treesizes);
BENCHMARK(BM_UpdateTreeAtRest)->Name("update_rest/tree")->Arg(37)->Arg(4037);
BENCHMARK(BM_UpdateFloorAtRest)->Name("update_rest/floor")->Arg(37)->Arg(4037);
BENCHMARK(BM_DrawBatch)->Name("draw/batch")->Apply(treesizes);
BENCHMARK(BM_Frame)->Name("frame/cpu")->Arg(37)->Arg(1000037)->Unit(benchmark::kMillisecond);
// Last: once the heap is scattered, no other tree can be built honestly.
BENCHMARK(BM_UpdateTreeScattered)->Name("update_scattered/tree")->Arg(37)->Arg(40037)->Arg(400037);
