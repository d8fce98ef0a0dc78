#include "rope/ropenode.hpp"

#include <utility>
#include <vector>

#include "platform/draw.hpp"
#include "platform/linebatch.hpp"
#include "platform/random.hpp"

namespace {
// Single-precision constants, widened to double where they are used.
constexpr double minlengthfactor = 0.8f;
constexpr double impulsefactor = 0.0012f;
constexpr double damping = 0.998f;
constexpr double restlength = 6.0;

/// Asks for the memory of a subtree before it is walked. Nodes and their points are cut from
/// the pool in the order they are made, so a branch lies right after its first node; this many
/// bytes cover a 4-node branch with its points.
constexpr int prefetchlines = 12;
inline void prefetchsubtree(const ropenode* first) {
    const char* at = reinterpret_cast<const char*>(first);
    for (int line = 0; line < prefetchlines; ++line) __builtin_prefetch(at + 64 * line);
}

/// Walks a subtree depth first, each node before its children in list order. Runs of only
/// children are followed in a loop, so recursion happens only where the tree forks.
template <class Visit>
void depthfirst(ropenode& top, Visit visit) {
    ropenode* node = &top;
    for (;;) {
        visit(*node);
        if (node->children.size() != 1) break;
        node = node->children.front().get();
    }
    // Where the tree forks (the tail holds every branch) the children's addresses are known
    // ahead: fetch a few subtrees early so the walk is not one memory latency per branch.
    constexpr std::size_t ahead = 16; // subtrees
    auto& kids = node->children;
    const std::size_t count = kids.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + ahead < count) prefetchsubtree(kids.begin()[i + ahead].get());
        depthfirst(*kids.begin()[i], visit);
    }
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
      length(restlength * RandomRange(minlengthfactor, 1.25)), weight(RandomRange(0.75, 1.5)) {}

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
    depthfirst(*this, [](ropenode& node) { node.step(); });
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

template <class Target>
void drawtree(ropenode& top, Target& target) {
    depthfirst(top, [&target](ropenode& node) {
        target.SetDrawColor(255, 192, 64);
        target.DrawLineSegment(static_cast<float>(node.pos->x), static_cast<float>(node.pos->y),
                               static_cast<float>(node.parent->x),
                               static_cast<float>(node.parent->y), 1);
    });
}
} // namespace

int ropenode::draw() {
    // The window's own batch gets the calls inlined; any other target goes through the seam.
    if (auto* batch = dynamic_cast<LineBatch*>(CurrentDrawTarget())) {
        drawtree(*this, *batch);
    } else {
        currenttarget seam;
        drawtree(*this, seam);
    }
    return 0;
}

ropenode& ropenode::lastchild() {
    ropenode* node = this;
    while (!node->children.empty()) node = node->children.front().get();
    return *node;
}
