// ropenode: one node of the rope tree, the lower end of one segment. A node sits at `pos` and
// hangs from `parent`, which is the very `pos` object of the node above (or, for the root, the
// anchor the frame loop moves to the pointer): shared, never copied, changed only in place.
#pragma once

#include <cstddef>
#include <memory>

#include "rope/childlist.hpp"
#include "rope/physics.hpp"
#include "rope/pool.hpp"
#include "vector/vect2d.hpp"

/// A new shared point at `at`, from the pool that keeps a rope's points close together.
inline std::shared_ptr<vect2d> newpoint(const vect2d& at = {}) {
    return std::allocate_shared<vect2d>(poolallocator<vect2d>{}, at);
}

class ropenode {
  public:
    using childlist = ::childlist<ropenode>;

    std::shared_ptr<vect2d> pos;    ///< shared with every child as its parent
    vect2d lpos;                    ///< pos at the start of the latest step
    vect2d vel;                     ///< velocity, pixels per step
    vect2d hvel;                    ///< the latest length correction, toward the parent point
    std::shared_ptr<vect2d> parent; ///< the node above's pos, or the anchor
    childlist children;             ///< owned, in the order they were appended
    double length;                  ///< rest length (see rope/physics.hpp), never changed
    double weight;                  ///< factor on gravity (see rope/physics.hpp), never changed

    /// A chain of n + 1 nodes (n ≤ 0 gives one). The first takes `pos` and `parent` as the very
    /// objects given; each further node starts its parent's length straight below it and hangs
    /// from its `pos`. Every node draws its length, then its weight, before the next is made.
    static std::unique_ptr<ropenode> Create(int n, std::shared_ptr<vect2d> pos,
                                            std::shared_ptr<vect2d> parent);

    /// One simulation step of this node, then of its subtree, depth first. Always 0.
    int update();
    /// This node's segment, pos to parent, in (255, 192, 64) with its last pixel, then its
    /// subtree, depth first, on the current draw target. Always 0.
    int draw();
    /// draw() then update(), in one walk of the tree: each segment is drawn just before its node
    /// steps, to the parent's lpos (its position before this step), so the drawing and the new
    /// state are exactly those of the two calls. Every node must hang from its tree parent's
    /// pos, as Create and the frame loop's branches do. Always 0.
    int drawandupdate();
    /// The node reached by following first (oldest) children down to one without children.
    ropenode& lastchild();

    ~ropenode();
    ropenode(const ropenode&) = delete;
    ropenode& operator=(const ropenode&) = delete;

    /// Nodes come from a pool, in the order they are made (see pool.hpp).
    static void* operator new(std::size_t size);
    static void operator delete(void* node, std::size_t size);
    /// Nodes alive now (for leak checks).
    static std::size_t live();

  private:
    /// Takes `at` and `from` as pos and parent, then draws length and weight, in that order.
    ropenode(std::shared_ptr<vect2d> at, std::shared_ptr<vect2d> from);
    void step();
};
