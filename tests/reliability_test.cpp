// Long and hostile runs of the headless frame loop: many clicks, wild pointer values, hours of
// frames. Run under AddressSanitizer/LeakSanitizer/UBSan as well as in the optimised builds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/frameloop.hpp"
#include "app/mousestate.hpp"
#include "platform/random.hpp"
#include "support.hpp"

namespace {

/// Bytes taken through operator new and not given back. Every allocation of this program comes
/// through the replacements below (the node pools' included), on every platform and under the
/// sanitizers alike. Blocks the pools or containers keep for reuse count as taken, so "flat"
/// allows a little slack; a leak per frame or per command would be far beyond it.
std::size_t heaplive = 0;
std::size_t heapinuse() { return heaplive; }
constexpr std::size_t heapslack = 4096;

/// Kept just before each block: where malloc's block starts and how much was asked for.
struct Header {
    void* raw;
    std::size_t size;
};

void* allocate(std::size_t size, std::size_t align) {
    if (align < alignof(Header)) align = alignof(Header);
    void* raw = std::malloc(size + sizeof(Header) + align);
    if (!raw) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(Header);
    void* block = reinterpret_cast<void*>((start + align - 1) / align * align);
    static_cast<Header*>(block)[-1] = {raw, size};
    heaplive += size;
    return block;
}

void release(void* block) noexcept {
    if (!block) return;
    const Header header = static_cast<Header*>(block)[-1];
    heaplive -= header.size;
    std::free(header.raw);
}

void* tryallocate(std::size_t size, std::size_t align) noexcept {
    try {
        return allocate(size, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
} // namespace

// Every form, the arrays' and the nothrow ones too: a sanitizer's runtime has its own of each,
// and a block that one of them made would reach the replaced delete without a header (googletest
// itself allocates with new (std::nothrow)).
void* operator new(std::size_t size) { return allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new[](std::size_t size) { return allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new(std::size_t size, std::align_val_t align) {
    return allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocate(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tryallocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tryallocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return tryallocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return tryallocate(size, static_cast<std::size_t>(align));
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    release(block);
}

namespace {

/// Counts segments and nothing else, so long runs do not hoard memory.
struct CountingCanvas final : DrawTarget {
    std::uint64_t segments = 0;
    void SetDrawColor(int, int, int) override {}
    void DrawLineSegment(float, float, float, float, int) override { ++segments; }
};

class Reliability : public ::testing::Test {
  protected:
    Reliability() : use_platform_(platform), use_canvas_(canvas) {
        platform.logging = false; // millions of frames: keep memory flat
        resetmousestate();
        SetRandomState(randominitialstate);
        scene = Scene::Build();
    }

    /// One frame with the given buttons held (1 left, 2 right, 3 middle).
    void frame(int left, int right, int middle = 0) {
        platform.buttons[0] = left, platform.buttons[1] = right, platform.buttons[2] = middle;
        platform.clock += 16;
        ASSERT_TRUE(RunFrame(scene));
    }

    /// Every position finite and every node within its length (to rounding) of its parent.
    void expectsound() {
        std::vector<ropenode*> todo{scene.root.get()};
        while (!todo.empty()) {
            ropenode* n = todo.back();
            todo.pop_back();
            ASSERT_TRUE(std::isfinite(n->pos->x) && std::isfinite(n->pos->y));
            ASSERT_TRUE(std::isfinite(n->vel.x) && std::isfinite(n->vel.y));
            ASSERT_LE(n->pos->dist(*n->parent), n->length + 1e-9);
            for (auto& c : n->children) todo.push_back(c.get());
        }
    }

    ScriptedPlatform platform;
    CountingCanvas canvas;
    Scene scene;

  private:
    ScopedPlatform use_platform_;
    ScopedDrawTarget use_canvas_;
};

TEST_F(Reliability, AMillionClickCommandsLeaveNothingBehind) {
    const std::size_t start = ropenode::live();
    std::size_t heap = 0;
    long commands = 0;
    // Bursts: a thousand branches hung, then all taken away, then right presses on nothing.
    for (int burst = 0; burst < 10; ++burst) {
        for (int i = 0; i < 1000; ++i) frame(1, 0), frame(0, 0), ++commands;
        EXPECT_EQ(scene.tail->children.size(), 1000u);
        for (int i = 0; i < 1000; ++i) frame(0, 1), frame(0, 0), ++commands;
        for (int i = 0; i < 100; ++i) frame(0, 1), frame(0, 0), ++commands;
        EXPECT_TRUE(scene.tail->children.empty());
        EXPECT_EQ(ropenode::live(), start);
        // After the first burst the pools and the tail's queue have all they will ever need.
        if (burst == 0) heap = heapinuse();
        EXPECT_LE(heapinuse(), heap + heapslack) << "burst " << burst;
    }
    // Alternating: left and right swap every frame, so every frame carries one command.
    while (commands < 1000000) {
        frame(1, 0), ++commands;
        frame(0, 1), ++commands;
    }
    EXPECT_TRUE(scene.tail->children.empty());
    EXPECT_EQ(ropenode::live(), start) << "every branch made was destroyed";
    EXPECT_LE(heapinuse(), heap + heapslack);
    expectsound();
}

TEST_F(Reliability, HostilePointerKeepsTheRopeFiniteAndWhole) {
    const std::int32_t wheels[] = {INT_MAX, INT_MIN, 0, -1, INT_MAX - 1};
    constexpr int frames = 10000;
    for (int i = 0; i < frames; ++i) {
        const int corner = i % 4;
        platform.x = corner & 1 ? 32767 : -32767;
        platform.y = corner & 2 ? 32767 : -32767;
        platform.wheel = wheels[i % 5];
        const int held = i % 2; // every button pressed one frame, released the next
        frame(held, held, held);
        // The whole tree (up to 20k nodes) every 100th frame and after the last, which keeps the
        // sanitizer builds quick; a non-finite value, once in the rope, stays there.
        if (i % 100 == 0 || i == frames - 1) expectsound();
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(scene.tail->children.size(), 5000u) << "left wins every press";
}

TEST_F(Reliability, AnHourOfFramesAtRestAndInSlowMotion) {
    const std::size_t live = ropenode::live();
    // 2·10⁵ frames: an hour at 60 Hz; first hanging still, then drifting slowly in a circle.
    platform.x = 256, platform.y = 40;
    for (int i = 0; i < 1000; ++i) frame(0, 0);
    const std::size_t heap = heapinuse();
    for (int i = 1000; i < 100000; ++i) frame(0, 0);
    expectsound();
    for (int i = 0; i < 100000; ++i) {
        platform.x = 256 + static_cast<int>(100 * std::cos(i * 0.001));
        platform.y = 150 + static_cast<int>(100 * std::sin(i * 0.001));
        frame(0, 0);
        if (i % 10000 == 0) expectsound();
    }
    expectsound();
    EXPECT_EQ(ropenode::live(), live) << "nothing made or lost at rest";
    EXPECT_LE(heapinuse(), heap + heapslack) << "memory flat over the hour";
    EXPECT_EQ(canvas.segments, 37u * 200000u);
}

} // namespace
