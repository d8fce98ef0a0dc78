// The rope as the benchmarks hold it: trees built the way the program builds them, and the
// floor, a flat structure-of-arrays copy of a tree that steps with the very same arithmetic in
// the very same order. Both follow one anchor schedule, so a floor can be checked bit for bit
// against the tree it was copied from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/frameloop.hpp"
#include "vector/vect2d.hpp"

namespace bench {

/// Where the anchor is before step `step`: circling, as a pointer that keeps moving does (the
/// rope never comes to rest), or held still at one point.
struct AnchorSchedule {
    bool swinging = true;
    vect2d at(std::uint64_t step) const;
};

/// A still anchor away from where the rope is built, so that the rope swings before it settles.
inline constexpr vect2d restpoint{256.0, 64.0};

/// A program rope: Scene::Build, then addbranch until it holds `nodes` nodes.
struct Tree {
    Scene scene;
    std::int64_t nodes = 0;
    double bytes = 0;         ///< heap growth while it was built
    std::uint64_t steps = 0;  ///< steps taken, the anchor schedule's clock
    std::uint64_t settle = 0; ///< steps taken to reach the resting state (rest trees only)
    AnchorSchedule anchor;

    /// Moves the anchor to its place for the next step, then steps the whole tree.
    void step();
};

/// The same nodes as flat arrays in depth-first order; index 0 is the anchor.
struct Floor {
    std::vector<std::int32_t> parent;
    std::vector<double> x, y, lx, ly, vx, vy, hx, hy, length, weight;
    double bytes = 0;
    std::uint64_t steps = 0;
    AnchorSchedule anchor;

    std::size_t nodes() const { return x.size() - 1; }
    void step();
};

/// Node counts of the trees the benchmarks use: the 37-node chain with 0, 10^3, 10^4, 10^5 and
/// 250000 branches of 4.
inline constexpr std::int64_t treesizes[] = {37, 37 + 4 * 1000, 37 + 4 * 10000, 37 + 4 * 100000,
                                             37 + 4 * 250000};

/// The tree of `nodes` nodes under a circling anchor, built on first use and kept.
Tree& swingingtree(std::int64_t nodes);
/// A tree of `nodes` nodes left under a still anchor until its velocities have decayed into
/// subnormal numbers, built on first use and kept.
Tree& restingtree(std::int64_t nodes);
/// The floor of a tree, copied from it on first use and checked against it bit for bit over a
/// few steps (the process aborts on any difference).
Floor& floorof(Tree& tree);

/// Nodes with a subnormal component in their velocity.
std::int64_t subnormalnodes(ropenode& root);
std::int64_t subnormalnodes(const Floor& floor);

} // namespace bench
