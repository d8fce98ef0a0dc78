// The rope as the benchmarks hold it: trees built the way the program builds them, and floors,
// flat copies of a tree that step with the very same arithmetic in the very same order: one as
// a structure of arrays, one as an array of packed node records. All follow one anchor schedule,
// so a floor can be checked bit for bit against the tree it was copied from.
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
    /// The frame loop's part of a frame: moves the anchor, then draws the tree into the current
    /// target and steps it, in the one walk the program uses.
    void frame();

  private:
    /// Puts the anchor where the schedule has it for the next step.
    void moveanchor();
};

/// One node's state as a floor holds it; `parent` is the index of the node it hangs from.
struct NodeState {
    vect2d pos, lpos, vel, hvel;
    double length = 0, weight = 0;
    std::int32_t parent = 0;
};

/// The nodes as a structure of arrays in depth-first order; index 0 is the anchor.
struct Floor {
    std::vector<std::int32_t> parent;
    std::vector<double> x, y, lx, ly, vx, vy, hx, hy, length, weight;
    double bytes = 0;
    std::uint64_t steps = 0;
    AnchorSchedule anchor;

    void reserve(std::size_t n);
    void push(const NodeState& s);
    NodeState at(std::size_t i) const;
    std::size_t size() const { return x.size(); }
    void step();
};

/// The nodes as one array of records in depth-first order, all of a node in two cache lines or
/// fewer; index 0 is the anchor.
struct PackedFloor {
    struct Node {
        double x, y, vx, vy, lx, ly, length, hx, hy, weight;
        std::int32_t parent;
    };
    std::vector<Node> nodes;
    double bytes = 0;
    std::uint64_t steps = 0;
    AnchorSchedule anchor;

    void reserve(std::size_t n) { nodes.reserve(n); }
    void push(const NodeState& s);
    NodeState at(std::size_t i) const;
    std::size_t size() const { return nodes.size(); }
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
/// The tree of `nodes` nodes under a circling anchor, built on a heap whose free blocks were
/// first left in random order: the worst that a long session's churn could do to its layout.
/// Once a heap has been scattered no other tree may be built (the process aborts), so these come
/// last: benchmarks must not be interleaved.
Tree& scatteredtree(std::int64_t nodes);
/// The floors of a tree, copied from it on first use and checked against it bit for bit over a
/// few steps (the process aborts on any difference).
Floor& floorof(Tree& tree);
PackedFloor& packedfloorof(Tree& tree);

/// Nodes with a subnormal component in their velocity.
std::int64_t subnormalnodes(ropenode& root);
std::int64_t subnormalnodes(const Floor& floor);

} // namespace bench
