// A node's children: one inline, more in a queue.
#include "rope/childlist.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace {

TEST(Childlist, BehavesAsAQueueThroughGrowthAndSliding) {
    // Random appends and front removals against std::deque: exercises the inline slot, growth,
    // sliding down when the front is free, and emptying back to the inline slot.
    childlist<int> list;
    std::deque<int> model;
    std::uint32_t rng = 12345;
    for (int i = 0; i < 20000; ++i) {
        rng = rng * 1664525u + 1013904223u;
        const bool push = model.empty() || (rng >> 16) % 100 < (i < 10000 ? 60u : 40u);
        if (push) {
            list.push_back(std::make_unique<int>(i));
            model.push_back(i);
        } else {
            ASSERT_EQ(*list.front(), model.front());
            list.pop_front();
            model.pop_front();
        }
        ASSERT_EQ(list.size(), model.size());
        ASSERT_EQ(list.empty(), model.empty());
        if (!model.empty()) {
            ASSERT_EQ(*list.back(), model.back());
        }
    }
    std::vector<int> seen;
    for (auto& p : list) seen.push_back(*p);
    EXPECT_EQ(seen, std::vector<int>(model.begin(), model.end()));
    list.clear();
    EXPECT_TRUE(list.empty());
}

} // namespace
