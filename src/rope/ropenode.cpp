#include "rope/ropenode.hpp"

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif

#include "platform/draw.hpp"
#include "platform/linebatch.hpp"
#include "platform/random.hpp"

namespace {
using namespace ropephysics;

/// Asks for the memory of a subtree before it is walked. Nodes and their points are cut from
/// the pool in the order they are made, so a branch lies right after its first node; this many
/// many 64-byte lines cover a 4-node branch with its points (nodes are smaller where pointers
/// take 32 bits, as in WebAssembly).
constexpr int prefetchlines = sizeof(void*) == 8 ? 12 : 8;
inline void prefetchsubtree(const ropenode* first) {
    const char* at = reinterpret_cast<const char*>(first);
#ifdef __EMSCRIPTEN__
    // WebAssembly has no prefetch instruction. Loads whose results nothing waits for do the same
    // job; they stay inside the heap, where any address can be read.
    if (reinterpret_cast<std::uintptr_t>(at) + 64 * prefetchlines > emscripten_get_heap_size())
        return;
    const volatile char* touch = at;
    for (int line = 0; line < prefetchlines; ++line) static_cast<void>(touch[64 * line]);
#else
    for (int line = 0; line < prefetchlines; ++line) __builtin_prefetch(at + 64 * line);
#endif
}

/// Where the tree forks, how many subtrees ahead the walk prefetches.
constexpr std::size_t prefetchahead = 16;

/// Visits a run of only children, from `node` down to the first node with no child or several,
/// which it returns. visit(node, above) gets each node's parent in the tree (nullptr for a top).
template <class Visit>
ropenode* visitrun(ropenode* node, ropenode* above, Visit& visit) {
    for (;;) {
        visit(*node, above);
        if (node->children.size() != 1) return node;
        above = node;
        node = node->children.front().get();
    }
}

/// Visits every subtree below a node with several children, in list order. Their addresses are
/// known ahead (the tail holds every branch), so their memory is fetched early and the walk does
/// not wait one memory latency per branch. Recursion happens only where a branch forks again.
template <class Visit>
void visitforks(ropenode& fork, Visit& visit) {
    auto& kids = fork.children;
    const std::size_t count = kids.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + prefetchahead < count) prefetchsubtree(kids.begin()[i + prefetchahead].get());
        ropenode* end = visitrun(kids.begin()[i].get(), &fork, visit);
        if (!end->children.empty()) visitforks(*end, visit);
    }
}

/// Walks a subtree depth first, each node before its children in list order, calling
/// visit(node, above) with the node's parent in the tree (nullptr for `top`).
template <class Visit>
void depthfirst(ropenode& top, Visit visit) {
    ropenode* end = visitrun(&top, nullptr, visit);
    if (!end->children.empty()) visitforks(*end, visit);
}

using nodepool = blockpool<128, 16>;
} // namespace

void* ropenode::operator new(std::size_t size) {
    static_assert(sizeof(ropenode) <= 128);
    if (size != sizeof(ropenode)) return ::operator new(size);
    return nodepool::instance().allocate();
}

void ropenode::operator delete(void* node, std::size_t size) {
    if (size != sizeof(ropenode)) return ::operator delete(node);
    nodepool::instance().deallocate(node);
}

std::size_t ropenode::live() { return nodepool::instance().live(); }

ropenode::ropenode(std::shared_ptr<vect2d> at, std::shared_ptr<vect2d> from)
    : pos(std::move(at)), parent(std::move(from)),
      length(restlength * RandomRange(minlengthfactor, maxlengthfactor)),
      weight(RandomRange(minweight, maxweight)) {}

ropenode::~ropenode() {
    // Tear the subtree down without recursion, so that no depth of tree can exhaust the stack.
    // Each node is detached from its children before it goes, so its own destructor finds none.
    std::vector<std::unique_ptr<ropenode>> doomed;
    auto adopt = [&doomed](childlist& list) {
        for (auto& child : list) doomed.push_back(std::move(child));
        list.clear();
    };
    adopt(children);
    while (!doomed.empty()) {
        std::unique_ptr<ropenode> node = std::move(doomed.back());
        doomed.pop_back();
        adopt(node->children);
    }
}

std::unique_ptr<ropenode> ropenode::Create(int n, std::shared_ptr<vect2d> pos,
                                           std::shared_ptr<vect2d> parent) {
    std::unique_ptr<ropenode> first(new ropenode(std::move(pos), std::move(parent)));
    ropenode* node = first.get();
    for (; n > 0; --n) {
        auto below = newpoint(node->pos->add(vect2d::Create(0, node->length)));
        std::unique_ptr<ropenode> child(new ropenode(std::move(below), node->pos));
        node = node->children.emplace_back(std::move(child)).get();
    }
    return first;
}

inline void ropenode::step() {
    // 1. Remember where the step starts.
    lpos = pos->copy();
    // 2. Move by the velocity.
    pos->applyadd(vel);
    // 3. Offset from the moved position to the parent point.
    const vect2d d = parent->sub(*pos);
    // 4. One-sided length constraint: pulled back onto the circle of radius `length` around the
    //    parent point, the overshoot fed back into the velocity as a small impulse.
    if (d.length() > length) {
        hvel = d.sub(d.normalize().scale(length));
        pos->applyadd(hvel);
        vel.applyadd(hvel.scale(impulsefactor * length));
    }
    // 5. Gravity, scaled by weight and length.
    vel.applyadd(gravity.scale(weight * length));
    // 6. Damping.
    vel.applyscale(damping);
}

int ropenode::update() {
    depthfirst(*this, [](ropenode& node, ropenode*) { node.step(); });
    return 0;
}

namespace {
/// The drawing seam as a target type: whatever target is current, one virtual call per call.
struct currenttarget {
    void SetDrawColor(int r, int g, int b) { ::SetDrawColor(r, g, b); }
    void DrawLineSegment(float x1, float y1, float x2, float y2, int lastpixel) {
        ::DrawLineSegment(x1, y1, x2, y2, lastpixel);
    }
};

/// Calls `walk` with the current draw target as its concrete type where that is the window's
/// batch (calls inlined), or through the seam otherwise.
template <class Walk>
void withtarget(Walk walk) {
    if (auto* batch = dynamic_cast<LineBatch*>(CurrentDrawTarget())) {
        walk(*batch);
    } else {
        currenttarget seam;
        walk(seam);
    }
}

/// One segment of the rope, from a node's position to the point it hangs from.
template <class Target>
void drawsegment(Target& target, const vect2d& pos, const vect2d& from) {
    target.SetDrawColor(255, 192, 64);
    target.DrawLineSegment(static_cast<float>(pos.x), static_cast<float>(pos.y),
                           static_cast<float>(from.x), static_cast<float>(from.y), 1);
}

} // namespace

int ropenode::draw() {
    withtarget([this](auto& target) {
        depthfirst(*this, [&target](ropenode& node, ropenode*) {
            drawsegment(target, *node.pos, *node.parent);
        });
    });
    return 0;
}

int ropenode::drawandupdate() {
    withtarget([this](auto& target) {
        depthfirst(*this, [&target](ropenode& node, ropenode* above) {
            // A parent has stepped already: its lpos is where it was when the frame began.
            assert(!above || node.parent == above->pos);
            drawsegment(target, *node.pos, above ? above->lpos : *node.parent);
            node.step();
        });
    });
    return 0;
}

ropenode& ropenode::lastchild() {
    ropenode* node = this;
    while (!node->children.empty()) node = node->children.front().get();
    return *node;
}
