// One frame of the program through a scripted platform: the order of its calls, the two
// click commands, the close request, and which frames are shown.
#include "app/frameloop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "scriptedprocess.hpp"

namespace {

using FrameLoop = ScriptedProcess;

TEST_F(FrameLoop, FirstFrameDrawsTheChainAsBuiltWithTheRootToThePointer) {
    Scene scene = Scene::Build();
    std::vector<vect2d> built;
    for (ropenode* n = scene.root.get();; n = n->children.front().get()) {
        built.push_back(*n->pos);
        if (n->children.empty()) break;
    }
    platform.x = 200, platform.y = 100;
    ASSERT_TRUE(frame(scene, 0, 0));

    ASSERT_EQ(canvas.segments.size(), 37u);
    const auto& root = canvas.segments[0];
    EXPECT_EQ(root.x1, 0.0f);
    EXPECT_EQ(root.y1, 0.0f);
    EXPECT_EQ(root.x2, 200.0f);
    EXPECT_EQ(root.y2, 100.0f);
    for (std::size_t k = 1; k < built.size(); ++k) {
        EXPECT_EQ(canvas.segments[k].y1, static_cast<float>(built[k].y)) << k;
        EXPECT_EQ(canvas.segments[k].y2, static_cast<float>(built[k - 1].y)) << k;
    }
    EXPECT_NE(scene.root->pos->x, 0.0) << "stepped after drawing";
    // The rest and the frame's beginning come before the pointer is sampled, and nothing comes
    // between the present and the close query.
    const std::vector<std::string> order = {"rest",    "begin",   "clock",    "x",     "y",
                                            "button1", "button2", "button3",  "wheel", "clear",
                                            "damaged", "present", "terminate"};
    EXPECT_EQ(platform.log, order);
}

TEST_F(FrameLoop, LeftPressHangsABranchDrawnInItsFrame) {
    Scene scene = Scene::Build();
    for (int i = 0; i < 10; ++i) frame(scene, 0, 0);
    const vect2d tail = *scene.tail->pos;
    frame(scene, 1, 0);
    ASSERT_EQ(scene.tail->children.size(), 1u);
    ropenode& first = *scene.tail->children.front();
    EXPECT_EQ(first.parent, scene.tail->pos) << "hangs from the tail's pos object itself";
    ASSERT_EQ(canvas.segments.size(), 41u);
    const auto& s = canvas.segments[37];
    EXPECT_EQ(s.x1, static_cast<float>(tail.x));
    EXPECT_EQ(s.y1, static_cast<float>(tail.y + scene.tail->length));
    EXPECT_EQ(s.x2, static_cast<float>(tail.x));
    EXPECT_EQ(s.y2, static_cast<float>(tail.y));
}

TEST_F(FrameLoop, BranchesComeAndGoFirstInFirstOut) {
    Scene scene = Scene::Build();
    std::vector<ropenode*> made;
    for (int i = 0; i < 3; ++i) {
        frame(scene, 1, 0);
        made.push_back(scene.tail->children.back().get());
        frame(scene, 0, 0);
    }
    ASSERT_EQ(scene.tail->children.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        frame(scene, 0, 1);
        frame(scene, 0, 0);
    }
    ASSERT_EQ(scene.tail->children.size(), 1u);
    EXPECT_EQ(scene.tail->children.front().get(), made[2]);
    frame(scene, 0, 1);
    frame(scene, 0, 0);
    EXPECT_TRUE(scene.tail->children.empty());
    frame(scene, 0, 1); // nothing left: nothing happens
    EXPECT_TRUE(scene.tail->children.empty());
    EXPECT_EQ(canvas.segments.size(), 37u);
}

TEST_F(FrameLoop, LeftWinsWhenBothGoDownAndHoldingAddsOnce) {
    Scene scene = Scene::Build();
    frame(scene, 1, 0);
    frame(scene, 0, 0);
    frame(scene, 1, 1); // both in one frame: add, remove nothing
    EXPECT_EQ(scene.tail->children.size(), 2u);
    for (int i = 0; i < 30; ++i) frame(scene, 1, 1);
    EXPECT_EQ(scene.tail->children.size(), 2u) << "a held button is one press";
}

TEST_F(FrameLoop, CloseRequestEndsTheLoopAfterTheFrameIsShown) {
    Scene scene = Scene::Build();
    platform.terminate = true;
    EXPECT_FALSE(frame(scene, 0, 0));
    ASSERT_GE(platform.log.size(), 2u);
    EXPECT_EQ(platform.log[platform.log.size() - 2], "present");
    EXPECT_EQ(platform.log.back(), "terminate");
    EXPECT_EQ(canvas.segments.size(), 37u) << "the frame was finished";
    EXPECT_TRUE(frame(scene, 0, 0)) << "reading the request cleared it";
}

TEST_F(FrameLoop, AFrameThatWouldShowTheSamePictureIsKeptUntilTheWindowIsDamaged) {
    Scene scene = Scene::Build();
    LineBatch batch; // a window's batch, which can tell a repeated frame
    ScopedDrawTarget target(batch);
    platform.batch = &batch;
    platform.x = 200, platform.y = 100;
    // Runs a frame: true when it was shown, false when kept; `drawn` is what it drew.
    std::vector<float> drawn, before;
    auto run = [&] {
        platform.log.clear();
        EXPECT_TRUE(RunFrame(scene));
        before = std::exchange(
            drawn, std::vector<float>(batch.coords(), batch.coords() + 4 * batch.segments()));
        const auto& log = platform.log;
        const bool shown = std::find(log.begin(), log.end(), "present") != log.end();
        const bool kept = std::find(log.begin(), log.end(), "keep") != log.end();
        EXPECT_NE(shown, kept) << "each frame is shown or kept";
        EXPECT_EQ(log.back(), "terminate");
        return shown;
    };

    // The rope swings to rest under the still pointer: a frame is shown exactly when it draws
    // something else than the frame before, until the rope stops to the last bit (in about
    // 1,600 frames).
    int shown = 0, still = 0;
    for (int frame = 0; still < 120; ++frame) {
        ASSERT_LT(frame, 10'000) << "the rope never came to rest";
        const bool show = run();
        ASSERT_EQ(show, drawn != before) << "frame " << frame;
        shown += show;
        still = show ? 0 : still + 1;
    }
    EXPECT_GT(shown, 1000);

    platform.damaged = true; // exposed, say
    EXPECT_TRUE(run()) << "a damaged window gets the frame at once";
    EXPECT_FALSE(run()) << "and only that one";
    platform.x += 1;
    EXPECT_TRUE(run()) << "a still rope whose pointer moved one pixel";
}

} // namespace
