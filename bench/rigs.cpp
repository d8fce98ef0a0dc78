#include "rigs.hpp"

#include <malloc.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <utility>

#include "platform/random.hpp"

namespace bench {
namespace {

using ropephysics::damping;
using ropephysics::impulsefactor;

/// Steps of the circling anchor's one turn (4 s at 60 Hz), its centre and radius in pixels.
constexpr int turnsteps = 240;
constexpr vect2d turncentre{256.0, 192.0};
constexpr double turnradius = 64.0;

/// Steps a floor and its tree take side by side before they are compared.
constexpr int checksteps = 12;

/// Heap in use: small blocks plus the large ones malloc maps separately.
double heapinuse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

/// Visits every node depth first, each before its children in list order (the order in which
/// update steps them), with its index (the root is 1) and its parent's index (0: the anchor).
template <class Visit>
void preorder(ropenode& root, Visit visit) {
    std::vector<std::pair<ropenode*, std::int32_t>> stack{{&root, 0}};
    std::vector<ropenode*> kids;
    std::int32_t index = 0;
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        visit(*node, ++index, parent);
        kids.clear();
        for (auto& child : node->children) kids.push_back(child.get());
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.emplace_back(*k, index);
    }
}

bool scattered = false;

/// Fills malloc's free lists with small blocks in random address order: for every block size
/// from 32 to 176 bytes, `count` holes, each between two blocks that stay allocated so that no
/// two holes merge, freed in shuffled order. An allocator that hands freed blocks out first then
/// puts consecutive allocations far apart.
void scatterheap(std::size_t count) {
    static auto& pinned = *new std::vector<void*>;
    std::vector<void*> holes;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t size = 24; size <= 168; size += 16) {
            holes.push_back(std::malloc(size));
            pinned.push_back(std::malloc(16));
        }
    }
    std::uint64_t state = 0x2545f4914f6cdd1du;
    for (std::size_t i = holes.size() - 1; i > 0; --i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        std::swap(holes[i], holes[(state >> 33) % (i + 1)]);
    }
    for (void* hole : holes) std::free(hole);
    scattered = true;
}

/// The program's rope at `nodes` nodes: the generator starts where a fresh process starts it,
/// the chain is built, then branches are hung from the tail one after the other.
std::unique_ptr<Tree> build(std::int64_t nodes, bool swinging) {
    if (nodes < chainnodes || (nodes - chainnodes) % branchnodes != 0) {
        std::fprintf(stderr, "no program rope has %lld nodes\n", static_cast<long long>(nodes));
        std::abort();
    }
    if (scattered) {
        std::fprintf(stderr, "a tree was to be built on a scattered heap: run the benchmarks in "
                             "their order, without interleaving\n");
        std::abort();
    }
    auto tree = std::make_unique<Tree>();
    tree->anchor.swinging = swinging;
    tree->nodes = nodes;
    SetRandomState(randominitialstate);
    const double before = heapinuse();
    tree->scene = Scene::Build();
    for (std::int64_t b = (nodes - chainnodes) / branchnodes; b > 0; --b) addbranch(tree->scene);
    tree->bytes = heapinuse() - before;
    return tree;
}

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool subnormal(const vect2d& v) {
    return std::fpclassify(v.x) == FP_SUBNORMAL || std::fpclassify(v.y) == FP_SUBNORMAL;
}

NodeState stateof(const ropenode& node, std::int32_t parent) {
    return {*node.pos, node.lpos, node.vel, node.hvel, node.length, node.weight, parent};
}

bool same(const vect2d& a, const vect2d& b) { return same(a.x, b.x) && same(a.y, b.y); }

/// A floor of the tree as it is now: the anchor, then every node depth first.
template <class F>
std::unique_ptr<F> copyof(Tree& tree) {
    const double before = heapinuse();
    auto floor = std::make_unique<F>();
    floor->reserve(static_cast<std::size_t>(tree.nodes) + 1);
    NodeState anchor;
    anchor.pos = *tree.scene.anchor;
    floor->push(anchor);
    preorder(*tree.scene.root, [&floor](ropenode& node, std::int32_t, std::int32_t parent) {
        floor->push(stateof(node, parent));
    });
    floor->bytes = heapinuse() - before;
    floor->steps = tree.steps;
    floor->anchor = tree.anchor;
    return floor;
}

/// Steps tree and floor side by side and aborts unless every field of every node agrees to the
/// bit: a floor that computed something else would be no floor.
template <class F>
void check(Tree& tree, F& floor, const char* what) {
    if (floor.size() != static_cast<std::size_t>(tree.nodes) + 1) {
        std::fprintf(stderr, "%s has %zu nodes, the tree %lld\n", what, floor.size() - 1,
                     static_cast<long long>(tree.nodes));
        std::abort();
    }
    for (int s = 0; s < checksteps; ++s) {
        tree.step();
        floor.step();
    }
    std::int64_t differing = 0;
    std::int32_t first = 0;
    preorder(*tree.scene.root, [&](ropenode& node, std::int32_t i, std::int32_t parent) {
        const NodeState f = floor.at(static_cast<std::size_t>(i));
        const bool equal = f.parent == parent && same(*node.pos, f.pos) &&
                           same(node.lpos, f.lpos) && same(node.vel, f.vel) &&
                           same(node.hvel, f.hvel);
        if (!equal && differing++ == 0) first = i;
    });
    if (differing != 0) {
        const NodeState f = floor.at(static_cast<std::size_t>(first));
        std::fprintf(stderr,
                     "%s differs from the tree of %lld nodes after %d steps at %lld nodes, "
                     "first at node %d: floor pos (%.17g, %.17g)\n",
                     what, static_cast<long long>(tree.nodes), checksteps,
                     static_cast<long long>(differing), first, f.pos.x, f.pos.y);
        std::abort();
    }
}

// Rigs live until the process ends; tearing a million nodes down at exit would only cost time.
auto& swinging = *new std::map<std::int64_t, std::unique_ptr<Tree>>;
auto& resting = *new std::map<std::int64_t, std::unique_ptr<Tree>>;
auto& scatteredtrees = *new std::map<std::int64_t, std::unique_ptr<Tree>>;
auto& floors = *new std::map<const Tree*, std::unique_ptr<Floor>>;
auto& packedfloors = *new std::map<const Tree*, std::unique_ptr<PackedFloor>>;

} // namespace

vect2d AnchorSchedule::at(std::uint64_t step) const {
    if (!swinging) return restpoint;
    static const auto path = [] {
        std::array<vect2d, turnsteps> p;
        for (int i = 0; i < turnsteps; ++i) {
            const double a = 2.0 * std::numbers::pi * i / turnsteps;
            p[static_cast<std::size_t>(i)] = {turncentre.x + turnradius * std::cos(a),
                                              turncentre.y + turnradius * std::sin(a)};
        }
        return p;
    }();
    return path[step % turnsteps];
}

void Tree::moveanchor() { scene.anchor->setto(anchor.at(steps++)); }

void Tree::step() {
    moveanchor();
    scene.root->update();
}

void Tree::frame() {
    moveanchor();
    scene.root->drawandupdate();
}

void Floor::reserve(std::size_t n) {
    for (auto* column : {&x, &y, &lx, &ly, &vx, &vy, &hx, &hy, &length, &weight})
        column->reserve(n);
    parent.reserve(n);
}

void Floor::push(const NodeState& s) {
    parent.push_back(s.parent);
    x.push_back(s.pos.x);
    y.push_back(s.pos.y);
    lx.push_back(s.lpos.x);
    ly.push_back(s.lpos.y);
    vx.push_back(s.vel.x);
    vy.push_back(s.vel.y);
    hx.push_back(s.hvel.x);
    hy.push_back(s.hvel.y);
    length.push_back(s.length);
    weight.push_back(s.weight);
}

NodeState Floor::at(std::size_t i) const {
    return {{x[i], y[i]}, {lx[i], ly[i]}, {vx[i], vy[i]}, {hx[i], hy[i]},
            length[i],    weight[i],      parent[i]};
}

void Floor::step() {
    const vect2d a = anchor.at(steps++);
    double* const px = x.data();
    double* const py = y.data();
    double* const plx = lx.data();
    double* const ply = ly.data();
    double* const pvx = vx.data();
    double* const pvy = vy.data();
    double* const phx = hx.data();
    double* const phy = hy.data();
    const double* const pl = length.data();
    const double* const pw = weight.data();
    const std::int32_t* const pp = parent.data();
    px[0] = a.x;
    py[0] = a.y;
    const std::size_t n = x.size();
    for (std::size_t i = 1; i < n; ++i) {
        plx[i] = px[i];
        ply[i] = py[i];
        px[i] += pvx[i];
        py[i] += pvy[i];
        const auto p = static_cast<std::size_t>(pp[i]);
        const double dx = px[p] - px[i];
        const double dy = py[p] - py[i];
        const double len = std::sqrt(dx * dx + dy * dy);
        const double l = pl[i];
        if (len > l) {
            const double nx = dx / len;
            const double ny = dy / len;
            const double cx = dx - nx * l;
            const double cy = dy - ny * l;
            phx[i] = cx;
            phy[i] = cy;
            px[i] += cx;
            py[i] += cy;
            const double k = impulsefactor * l;
            pvx[i] += cx * k;
            pvy[i] += cy * k;
        }
        const double g = pw[i] * l;
        pvx[i] += gravity.x * g;
        pvy[i] += gravity.y * g;
        pvx[i] *= damping;
        pvy[i] *= damping;
    }
}

void PackedFloor::push(const NodeState& s) {
    nodes.push_back({s.pos.x, s.pos.y, s.vel.x, s.vel.y, s.lpos.x, s.lpos.y, s.length, s.hvel.x,
                     s.hvel.y, s.weight, s.parent});
}

NodeState PackedFloor::at(std::size_t i) const {
    const Node& n = nodes[i];
    return {{n.x, n.y}, {n.lx, n.ly}, {n.vx, n.vy}, {n.hx, n.hy}, n.length, n.weight, n.parent};
}

void PackedFloor::step() {
    const vect2d a = anchor.at(steps++);
    Node* const all = nodes.data();
    all[0].x = a.x;
    all[0].y = a.y;
    const std::size_t n = nodes.size();
    for (std::size_t i = 1; i < n; ++i) {
        Node& q = all[i];
        q.lx = q.x;
        q.ly = q.y;
        q.x += q.vx;
        q.y += q.vy;
        const Node& p = all[q.parent];
        const double dx = p.x - q.x;
        const double dy = p.y - q.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        const double l = q.length;
        if (len > l) {
            const double nx = dx / len;
            const double ny = dy / len;
            const double cx = dx - nx * l;
            const double cy = dy - ny * l;
            q.hx = cx;
            q.hy = cy;
            q.x += cx;
            q.y += cy;
            const double k = impulsefactor * l;
            q.vx += cx * k;
            q.vy += cy * k;
        }
        const double g = q.weight * l;
        q.vx += gravity.x * g;
        q.vy += gravity.y * g;
        q.vx *= damping;
        q.vy *= damping;
    }
}

Tree& swingingtree(std::int64_t nodes) {
    auto& tree = swinging[nodes];
    if (!tree) tree = build(nodes, true);
    return *tree;
}

Tree& restingtree(std::int64_t nodes) {
    auto& tree = resting[nodes];
    if (tree) return *tree;
    tree = build(nodes, false);
    // The swing dies away geometrically; once it is below the normal range the velocities stay
    // subnormal. Settled means: at least half of the nodes carry a subnormal velocity.
    constexpr std::uint64_t chunk = 10000, most = 2000000;
    while (tree->steps < most && 2 * subnormalnodes(*tree->scene.root) < tree->nodes)
        for (std::uint64_t s = 0; s < chunk; ++s) tree->step();
    tree->settle = tree->steps;
    return *tree;
}

Tree& scatteredtree(std::int64_t nodes) {
    auto& tree = scatteredtrees[nodes];
    if (!tree) {
        scatterheap(static_cast<std::size_t>(nodes));
        scattered = false;
        tree = build(nodes, true);
        scattered = true;
    }
    return *tree;
}

Floor& floorof(Tree& tree) {
    auto& floor = floors[&tree];
    if (!floor) {
        floor = copyof<Floor>(tree);
        check(tree, *floor, "the floor");
    }
    return *floor;
}

PackedFloor& packedfloorof(Tree& tree) {
    auto& floor = packedfloors[&tree];
    if (!floor) {
        floor = copyof<PackedFloor>(tree);
        check(tree, *floor, "the packed floor");
    }
    return *floor;
}

std::int64_t subnormalnodes(ropenode& root) {
    std::int64_t count = 0;
    preorder(root, [&count](ropenode& node, std::int32_t, std::int32_t) {
        count += subnormal(node.vel) ? 1 : 0;
    });
    return count;
}

std::int64_t subnormalnodes(const Floor& floor) {
    std::int64_t count = 0;
    for (std::size_t i = 1; i < floor.x.size(); ++i)
        count += subnormal({floor.vx[i], floor.vy[i]}) ? 1 : 0;
    return count;
}

} // namespace bench
