/*
 * Checks the rope tree in parts and as a whole: how chains are built, what one step does to a
 * node, how branches come and go, what is drawn, and how nodes return to their pool. Lengths and
 * weights come from a process-wide generator, so tests that compare ropes or states set it back
 * again before each build. Nodes share their points: a node's parent is the very pos object of the
 * node above, so moving the anchor and calling update on the root carries the motion down the
 * tree. One helper flattens a tree for inspection and another folds its state into a single hash
 * for exact comparison.
 */
#include "rope/ropenode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/frameloop.hpp"
#include "platform/linebatch.hpp"
#include "platform/random.hpp"
#include "support.hpp"

namespace {

using namespace ropephysics;

// Each call makes a new object, so comparing two of these pointers tests for the same shared point
// and not for equal coordinates.
std::shared_ptr<vect2d> at(double x, double y) { return std::make_shared<vect2d>(x, y); }

/// Every test starts from the generator state of a fresh process.
class Rope : public ::testing::Test {
  protected:
    void SetUp() override { SetRandomState(randominitialstate); }
};

/// The nodes of a tree in depth-first order, each before its children.
std::vector<ropenode*> nodes(ropenode& top) {
    std::vector<ropenode*> out{&top};
    // The vector is result and worklist at once, so its size is read again on every turn. With
    // children B and C under A, and D under B, it grows from A to A B C to A B D C. Being a loop,
    // it also copes with chains far too long for recursion.
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::vector<ropenode*> kids;
        for (auto& c : out[i]->children) kids.push_back(c.get());
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i) + 1, kids.begin(), kids.end());
    }
    return out;
}

// The branch is drawn from the generator after the rope, so its two numbers also change if
// building the rope consumes a different number of generator steps.
TEST_F(Rope, ProgramRopeDrawsTheKnownLengthsAndWeights) {
    Scene scene = Scene::Build();
    EXPECT_NEAR(scene.root->length, 5.93126960464, 1e-10);
    EXPECT_NEAR(scene.root->weight, 0.909422337827, 1e-11);
    EXPECT_NEAR(scene.tail->length, 6.0719363467, 1e-9);
    EXPECT_NEAR(scene.tail->weight, 0.761433714381, 1e-11);
    addbranch(scene);
    const ropenode& branch = *scene.tail->children.front();
    EXPECT_NEAR(branch.length, 5.83745512445, 1e-10);
    EXPECT_NEAR(branch.weight, 0.986162020094, 1e-11);

    for (ropenode* n : nodes(*scene.root)) {
        // The ranges are half open: the lower bound may be drawn, the upper one may not.
        EXPECT_GE(n->length, restlength * minlengthfactor);
        EXPECT_LT(n->length, restlength * maxlengthfactor);
        EXPECT_GE(n->weight, minweight);
        EXPECT_LT(n->weight, maxweight);
    }
}

TEST_F(Rope, CreateBuildsAChainHangingStraightDownWithSharedPoints) {
    auto p = at(10, 20), a = at(1, 2);
    auto root = ropenode::Create(36, p, a);
    const auto chain = nodes(*root);
    // The count given to Create is the number of nodes below the top one, so 36 makes 37.
    ASSERT_EQ(chain.size(), 37u);
    EXPECT_EQ(root->pos, p) << "the given pos object itself";
    EXPECT_EQ(root->parent, a) << "the given parent object itself";
    EXPECT_EQ(&root->lastchild(), chain.back());
    for (std::size_t k = 1; k < chain.size(); ++k) {
        const ropenode& above = *chain[k - 1];
        EXPECT_EQ(chain[k]->parent, above.pos) << k;
        EXPECT_EQ(above.children.size(), 1u);
        // Node k starts the length of node k − 1 below it (not its own).
        EXPECT_EQ(chain[k]->pos->x, 10.0);
        // Exact equality holds because the expected value is the same single addition of the same
        // two doubles.
        EXPECT_EQ(chain[k]->pos->y, above.pos->y + above.length) << k;
        EXPECT_EQ(chain[k]->vel.x, 0.0);
        EXPECT_EQ(chain[k]->hvel.y, 0.0);
    }
    EXPECT_TRUE(chain.back()->children.empty());

    // Moving a shared point in place is seen by whatever hangs from it.
    a->set(-5, 7);
    EXPECT_EQ(root->parent->x, -5.0);
    // The point is changed through set. Putting a new pointer into pos would leave the child
    // holding the old point.
    chain[3]->pos->set(1, 1);
    EXPECT_EQ(chain[4]->parent->y, 1.0);
}

TEST_F(Rope, CreateWithNoFurtherNodesOrANegativeCountMakesOneNode) {
    for (int n : {0, -1, -100}) {
        SetRandomState(randominitialstate);
        auto p = at(0, 0), q = at(0, -6);
        auto node = ropenode::Create(n, p, q);
        EXPECT_TRUE(node->children.empty()) << n;
        EXPECT_EQ(node->pos, p);
        EXPECT_EQ(node->parent, q);
        SetRandomState(randominitialstate);
        // Two draws give the reference state that creating one node has to reproduce. If a node
        // took more or fewer steps, the nodes made after it would get other lengths and weights.
        RandomRange(0, 1), RandomRange(0, 1);
        const std::int32_t afterone = RandomState();
        SetRandomState(randominitialstate);
        // The returned node is dropped at once; only its effect on the generator matters here.
        ropenode::Create(n, p, q);
        EXPECT_EQ(RandomState(), afterone) << "one node consumes four generator steps";
    }
}

TEST_F(Rope, NodeExactlyAtItsLengthGetsNoCorrection) {
    auto anchor = at(0, 0);
    auto node = ropenode::Create(0, at(0, 0), anchor);
    // The length is known only once the node exists, so the node is made at the anchor and then
    // moved to exactly its length below it.
    node->pos->set(0, node->length);
    // Values a step would hardly produce by itself, so a reset or recalculation of hvel would
    // show.
    node->hvel.set(123, 456);

    node->update();
    EXPECT_EQ(node->pos->y, node->length) << "left in place";
    EXPECT_EQ(node->hvel.x, 123.0) << "hvel kept when the constraint does not act";
    EXPECT_EQ(node->hvel.y, 456.0);
    // The node starts at rest, so gravity is the only term. The product of weight and length is
    // formed first and damping comes last; another grouping could differ in the last bit.
    const double expected = (0.0 + gravity.y * (node->weight * node->length)) * damping;
    EXPECT_EQ(node->vel.y, expected);
    EXPECT_EQ(node->lpos.y, node->length) << "lpos is where the step started";
}

TEST_F(Rope, SlackNodeFeelsOnlyGravityAndDamping) {
    // The node lies about 3.16 from its parent point and about 3.58 after the step, which has to
    // be below its length for the constraint to stay out of play.
    auto node = ropenode::Create(0, at(3, 1), at(0, 0));
    node->vel.set(0.5, -0.25);
    node->update();
    // The position advances by the velocity the step began with: 3 + 0.5 and 1 − 0.25. Gravity
    // enters the velocity afterwards and so moves the node only in the next step. These values are
    // exact in binary.
    EXPECT_EQ(node->pos->x, 3.5);
    EXPECT_EQ(node->pos->y, 0.75);
    const double g = gravity.y * (node->weight * node->length);
    EXPECT_EQ(node->vel.x, (0.5 + 0.0 * (node->weight * node->length)) * damping);
    EXPECT_EQ(node->vel.y, (-0.25 + g) * damping);
    EXPECT_EQ(node->hvel.x, 0.0);
}

TEST_F(Rope, StretchedNodeIsPulledBackAndGetsTheImpulse) {
    auto node = ropenode::Create(0, at(0, 30), at(0, 0));
    const double L = node->length;
    node->update();
    // d = (0, −30): the correction is the overshoot toward the parent point.
    const vect2d d{0, -30};
    // With a length of 6, say, this gives −30 + 6 = −24, and the node goes from 30 to 6, straight
    // onto its limit.
    const vect2d hvel = d.sub(d.normalize().scale(L));
    EXPECT_EQ(node->hvel.y, hvel.y);
    EXPECT_EQ(node->pos->y, 30.0 + hvel.y);
    // Only near, because 30 + (−30 + L) may round.
    EXPECT_NEAR(node->pos->y, L, 1e-12);
    // The correction also feeds the velocity, scaled by the impulse factor and the length, before
    // gravity is added and damping applied to the sum.
    const double vy =
        (0.0 + hvel.y * (impulsefactor * L) + gravity.y * (node->weight * L)) * damping;
    EXPECT_EQ(node->vel.y, vy);
}

TEST_F(Rope, HangingNodeVelocityApproachesItsFixedPoint) {
    auto node = ropenode::Create(0, at(0, 0), at(0, 0));
    node->pos->set(0, node->length);
    const double L = node->length, w = node->weight;
    for (int i = 0; i < 20000; ++i) node->update();
    EXPECT_NEAR(node->pos->y, L, 1e-9) << "held at its length below the anchor";
    const double k = impulsefactor * L;
    // At the limit a step moves the node down by v and the correction takes the same v back, so
    // hvel.y is −v. The next velocity is then damping · (v − k·v + gravity.y·w·L), and solving for
    // the v that maps to itself gives this formula.
    const double fixed = damping * gravity.y * w * L / (1 - damping * (1 - k));
    EXPECT_NEAR(node->vel.y, fixed, 1e-6);
}

TEST_F(Rope, EveryNodeEndsWithinItsLengthAfterAnyAnchorJump) {
    Scene scene = Scene::Build();
    for (int i = 0; i < 3; ++i) addbranch(scene);
    // Velocities carry over from one jump to the next, so later jumps act on a rope already in
    // motion.
    const double jumps[][2] = {{0, 0}, {500, 500}, {-32767, 32767}, {32767, -32767}, {7, 3}};
    for (const auto& j : jumps) {
        scene.anchor->set(j[0], j[1]);
        // A single step has to restore every length, which works only if a node is placed against
        // the new position of the node above it.
        scene.root->update();
        for (ropenode* n : nodes(*scene.root))
            ASSERT_LE(n->pos->dist(*n->parent), n->length + 1e-9) << j[0] << "," << j[1];
    }
}

TEST_F(Rope, DrawIssuesEverySegmentRootFirstInOrange) {
    Scene scene = Scene::Build();
    // No step follows, so the rope itself stays where it was built and only the upper end of the
    // root's segment moves.
    scene.anchor->set(100, 50);
    addbranch(scene);
    RecordingCanvas canvas;
    ScopedDrawTarget target(canvas);
    scene.root->draw();

    const auto all = nodes(*scene.root);
    ASSERT_EQ(canvas.segments.size(), all.size());
    EXPECT_EQ(canvas.colorcalls, static_cast<int>(all.size())) << "colour set for every node";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& s = canvas.segments[i];
        // Positions are doubles and are narrowed to float when drawn, so the expected values are
        // narrowed the same way.
        EXPECT_EQ(s.x1, static_cast<float>(all[i]->pos->x));
        EXPECT_EQ(s.y1, static_cast<float>(all[i]->pos->y));
        EXPECT_EQ(s.x2, static_cast<float>(all[i]->parent->x));
        EXPECT_EQ(s.y2, static_cast<float>(all[i]->parent->y));
        EXPECT_EQ(s.lastpixel, 1);
        EXPECT_EQ(s.r, 255);
        EXPECT_EQ(s.g, 192);
        EXPECT_EQ(s.b, 64);
    }
    EXPECT_EQ(canvas.segments[0].x2, 100.0f) << "the root's segment ends at the anchor";
}

TEST_F(Rope, LastchildFollowsTheOldestChild) {
    // Three nodes in a line: the root, the middle one and the end.
    auto root = ropenode::Create(2, at(0, 0), at(0, 0));
    ropenode& end = root->lastchild();
    ropenode& mid = *root->children.front();
    // Give the middle node two more children, each a chain of its own.
    mid.children.push_back(ropenode::Create(5, at(1, 1), mid.pos));
    mid.children.push_back(ropenode::Create(0, at(2, 2), mid.pos));
    EXPECT_EQ(&root->lastchild(), &end) << "the first child, not the last";
    ropenode& leaf = *mid.children.back();
    EXPECT_EQ(&leaf.lastchild(), &leaf);
}

TEST_F(Rope, RemovingABranchDestroysOnlyThatBranch) {
    Scene scene = Scene::Build();
    addbranch(scene);
    addbranch(scene);
    // Weak pointers watch the points without keeping them alive, and they do not add to the use
    // count checked at the end.
    std::weak_ptr<vect2d> oldest = scene.tail->children.front()->pos;
    ropenode* second = scene.tail->children.back().get();
    const std::weak_ptr<vect2d> tailpos = scene.tail->pos;
    removebranch(scene);
    EXPECT_TRUE(oldest.expired()) << "the branch's own vectors are gone";
    EXPECT_FALSE(tailpos.expired());
    ASSERT_EQ(scene.tail->children.size(), 1u);
    EXPECT_EQ(scene.tail->children.front().get(), second);
    EXPECT_EQ(scene.tail->pos.use_count(), 2) << "the tail's own hold and the remaining branch's";
}

TEST_F(Rope, VeryLongChainsBuildStepAndDieWithoutDeepRecursion) {
    auto root = ropenode::Create(200000, at(0, 0), at(0, 0));
    // One nested call per node would go 200001 levels deep here; the same holds for owning
    // pointers that destroy their children in turn.
    root->update();
    EXPECT_EQ(nodes(*root).size(), 200001u);
    root.reset(); // must not overflow the stack
}

TEST_F(Rope, NodesGoBackToThePoolWhenBranchesAreRemoved) {
    const std::size_t before = ropenode::live();
    {
        Scene scene = Scene::Build();
        for (int i = 0; i < 1000; ++i) addbranch(scene);
        // The rope has 37 nodes and each branch adds 4, so 1000 branches add 4000.
        EXPECT_EQ(ropenode::live(), before + 37 + 4000);
        for (int i = 0; i < 1000; ++i) removebranch(scene);
        EXPECT_EQ(ropenode::live(), before + 37);
    }
    EXPECT_EQ(ropenode::live(), before);
}

TEST(Pool, ArenaCutsAlignedBlocksInOrderAcrossChunks) {
#ifdef DANGLEWICK_POOL_BYPASS
    GTEST_SKIP() << "under AddressSanitizer the pools take their blocks from the heap";
#else
    // A node-sized and a point-sized block in turn, so the larger one needs padding; 2 × 4 MiB of
    // them, so two chunks fill up. Each block lies aligned right after the previous one (with
    // less than its alignment of padding), or at the start of a new chunk.
    const std::size_t sizes[][2] = {{24, 8}, {48, 16}, {128, 16}};
    std::uintptr_t end = 0;
    int chunks = 0;
    // The upper bound on i ends the loop even if no third chunk ever appears; the final check then
    // fails.
    for (int i = 0; chunks < 3 && i < 1000000; ++i) {
        const auto [size, align] = sizes[i % 3];
        const auto block =
            reinterpret_cast<std::uintptr_t>(blockarena::instance().take(size, align));
        ASSERT_EQ(block % align, 0u) << i;
        // A gap smaller than the alignment is padding: after a block that ends at offset 24, one
        // aligned to 16 starts at 32. A larger gap, or a lower address, means a new chunk.
        if (end == 0 || block < end || block - end >= align) {
            ASSERT_EQ(block % blockarena::maxalign, 0u) << "a new chunk, " << i;
            ++chunks;
        }
        end = block + size;
    }
    EXPECT_EQ(chunks, 3);
#endif
}

/// FNV-1a over the bits of every node's pos, vel, hvel and lpos, depth first.
std::uint64_t ropehash(ropenode& root) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](double v) {
        std::uint64_t bits = bitsof(v);
        // Bytes are taken by shifting, lowest first, so the hash does not depend on the machine's
        // byte order, and hashing bits keeps −0 apart from +0.
        for (int i = 0; i < 8; ++i, bits >>= 8) h = (h ^ (bits & 0xff)) * 1099511628211ull;
    };
    for (ropenode* n : nodes(root)) {
        for (const vect2d* v : {n->pos.get(), &n->vel, &n->hvel, &n->lpos}) mix(v->x), mix(v->y);
    }
    return h;
}

/// A batch's segments as a recording canvas holds them: each with its run's colour and
/// last-pixel choice (as 1 or 0), read from the coordinate array the GL backends submit.
std::vector<RecordingCanvas::Segment> unbatch(const LineBatch& batch) {
    std::vector<RecordingCanvas::Segment> out;
    for (const LineBatch::Run& run : batch.runs()) {
        for (std::uint32_t i = run.first; i < run.first + run.count; ++i) {
            // Runs count segments, and a segment is four floats: a run with first 2 and count 3
            // covers floats 8 to 19.
            const float* c = batch.coords() + 4 * std::size_t{i};
            out.push_back({c[0], c[1], c[2], c[3], run.lastpixel ? 1 : 0, run.r, run.g, run.b});
        }
    }
    return out;
}

TEST_F(Rope, OneWalkDrawsAndStepsExactlyAsDrawThenUpdate) {
    // Three identical ropes: one drawn and stepped separately through the seam, two in the frame
    // loop's single walk, one into a recording canvas (the seam) and one into the window's batch
    // (the inlined path the program takes).
    auto build = [] {
        SetRandomState(randominitialstate);
        Scene scene = Scene::Build();
        for (int i = 0; i < 5; ++i) addbranch(scene);
        return scene;
    };
    Scene apart = build(), fused = build(), batched = build();
    LineBatch batch;

    for (int frame = 0; frame < 200; ++frame) {
        const double ax = 100 + (frame * 37) % 300, ay = 50 + (frame * 11) % 200;
        if (frame == 120) { // the same draws for all
            // Each rope must get the same new branch, so the state is saved once and put back
            // before each addbranch; otherwise the second rope would draw the numbers that follow
            // the first one's.
            const std::int32_t state = RandomState();
            for (Scene* scene : {&apart, &fused, &batched}) {
                SetRandomState(state);
                addbranch(*scene);
            }
        }
        if (frame == 150) removebranch(apart), removebranch(fused), removebranch(batched);
        for (Scene* scene : {&apart, &fused, &batched}) scene->anchor->set(ax, ay);
        RecordingCanvas a, f;
        {
            ScopedDrawTarget target(a);
            // Drawing comes first, so the segments show the rope before the step. The single walk
            // has to match this even where a parent has moved before its child is drawn.
            apart.root->draw();
            apart.root->update();
        }
        {
            ScopedDrawTarget target(f);
            fused.root->drawandupdate();
        }
        // The batch outlives the frame, and without this the segments of earlier frames would
        // still be in it.
        batch.clear();
        {
            ScopedDrawTarget target(batch);
            batched.root->drawandupdate();
        }
        ASSERT_EQ(a.colorcalls, f.colorcalls);
        ASSERT_EQ(batch.runs().size(), 1u) << "one colour, one last-pixel choice";
        for (const auto& [name, drawn] :
             {std::pair{"seam", f.segments}, std::pair{"batch", unbatch(batch)}}) {
            ASSERT_EQ(a.segments.size(), drawn.size()) << name;
            for (std::size_t i = 0; i < a.segments.size(); ++i) {
                const auto &p = a.segments[i], &q = drawn[i];
                ASSERT_TRUE(p.x1 == q.x1 && p.y1 == q.y1 && p.x2 == q.x2 && p.y2 == q.y2 &&
                            p.lastpixel == q.lastpixel && p.r == q.r && p.g == q.g && p.b == q.b)
                    << name << ", frame " << frame << ", segment " << i;
            }
        }
        const std::uint64_t h = ropehash(*apart.root);
        ASSERT_EQ(ropehash(*fused.root), h) << "frame " << frame;
        ASSERT_EQ(ropehash(*batched.root), h) << "frame " << frame;
    }
}

TEST_F(Rope, DeterminismGuard) {
    // A fixed anchor path with branches hung and taken away along the way. Any change to the
    // order of the step's arithmetic, to the generator or to the tree's order moves this hash.
    Scene scene = Scene::Build();
    for (int step = 0; step < 5000; ++step) {
        // Integer zig-zags (no libm): slow sweeps with an occasional long jump.
        const int sx = step % 800, sy = (step * 3) % 480;
        // x runs from 56 to 456 and back over 800 steps, y from 80 to 320 and back over 160.
        scene.anchor->set(56 + (sx < 400 ? sx : 800 - sx), 80 + (sy < 240 ? sy : 480 - sy));
        if (step % 500 == 100) addbranch(scene);
        if (step % 1500 == 1400) removebranch(scene);
        scene.root->update();
    }
    // Branches are added at steps 100, 600 and so on up to 4600, ten in all, and removed at 1400,
    // 2900 and 4400. Seven remain, with 4 nodes each.
    EXPECT_EQ(nodes(*scene.root).size(), 37u + 4 * 7);
    EXPECT_EQ(ropehash(*scene.root), 14603812910544499563u);
}

} // namespace
