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

// The step's constants: single-precision values widened to double, as the rope uses them.
constexpr double impulsefactor = 0.0012f;
constexpr double damping = 0.998f;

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

/// The program's rope at `nodes` nodes: the generator starts where a fresh process starts it,
/// the chain is built, then branches are hung from the tail one after the other.
std::unique_ptr<Tree> build(std::int64_t nodes, bool swinging) {
    if (nodes < chainnodes || (nodes - chainnodes) % branchnodes != 0) {
        std::fprintf(stderr, "no program rope has %lld nodes\n", static_cast<long long>(nodes));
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

std::unique_ptr<Floor> copyof(Tree& tree) {
    const double before = heapinuse();
    auto floor = std::make_unique<Floor>();
    Floor& f = *floor;
    const auto size = static_cast<std::size_t>(tree.nodes) + 1;
    for (auto* column :
         {&f.x, &f.y, &f.lx, &f.ly, &f.vx, &f.vy, &f.hx, &f.hy, &f.length, &f.weight})
        column->reserve(size);
    f.parent.reserve(size);
    const vect2d& anchor = *tree.scene.anchor;
    f.parent.push_back(0);
    for (auto* column : {&f.lx, &f.ly, &f.vx, &f.vy, &f.hx, &f.hy, &f.length, &f.weight})
        column->push_back(0.0);
    f.x.push_back(anchor.x);
    f.y.push_back(anchor.y);
    preorder(*tree.scene.root, [&f](ropenode& node, std::int32_t, std::int32_t parent) {
        f.parent.push_back(parent);
        f.x.push_back(node.pos->x);
        f.y.push_back(node.pos->y);
        f.lx.push_back(node.lpos.x);
        f.ly.push_back(node.lpos.y);
        f.vx.push_back(node.vel.x);
        f.vy.push_back(node.vel.y);
        f.hx.push_back(node.hvel.x);
        f.hy.push_back(node.hvel.y);
        f.length.push_back(node.length);
        f.weight.push_back(node.weight);
    });
    f.bytes = heapinuse() - before;
    f.steps = tree.steps;
    f.anchor = tree.anchor;
    return floor;
}

/// Steps tree and floor side by side and aborts unless every field of every node agrees to the
/// bit: a floor that computed something else would be no floor.
void check(Tree& tree, Floor& floor) {
    if (floor.nodes() != static_cast<std::size_t>(tree.nodes)) {
        std::fprintf(stderr, "floor has %zu nodes, tree %lld\n", floor.nodes(),
                     static_cast<long long>(tree.nodes));
        std::abort();
    }
    for (int s = 0; s < checksteps; ++s) {
        tree.step();
        floor.step();
    }
    std::int64_t differing = 0;
    std::int32_t first = 0;
    const Floor& f = floor;
    preorder(*tree.scene.root, [&](ropenode& node, std::int32_t i, std::int32_t parent) {
        const auto k = static_cast<std::size_t>(i);
        const bool equal =
            f.parent[k] == parent && same(node.pos->x, f.x[k]) && same(node.pos->y, f.y[k]) &&
            same(node.lpos.x, f.lx[k]) && same(node.lpos.y, f.ly[k]) && same(node.vel.x, f.vx[k]) &&
            same(node.vel.y, f.vy[k]) && same(node.hvel.x, f.hx[k]) && same(node.hvel.y, f.hy[k]);
        if (!equal && differing++ == 0) first = i;
    });
    if (differing != 0) {
        const auto k = static_cast<std::size_t>(first);
        std::fprintf(stderr,
                     "floor differs from the tree of %lld nodes after %d steps at %lld nodes, "
                     "first at node %d: floor pos (%.17g, %.17g)\n",
                     static_cast<long long>(tree.nodes), checksteps,
                     static_cast<long long>(differing), first, f.x[k], f.y[k]);
        std::abort();
    }
}

// Rigs live until the process ends; tearing a million nodes down at exit would only cost time.
auto& swinging = *new std::map<std::int64_t, std::unique_ptr<Tree>>;
auto& resting = *new std::map<std::int64_t, std::unique_ptr<Tree>>;
auto& floors = *new std::map<const Tree*, std::unique_ptr<Floor>>;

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

void Tree::step() {
    const vect2d a = anchor.at(steps++);
    scene.anchor->x = a.x;
    scene.anchor->y = a.y;
    scene.root->update();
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

Floor& floorof(Tree& tree) {
    auto& floor = floors[&tree];
    if (!floor) {
        floor = copyof(tree);
        check(tree, *floor);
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
