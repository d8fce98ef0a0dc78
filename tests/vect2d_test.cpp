#include "vector/vect2d.hpp"

#include <gtest/gtest.h>

TEST(Vect2d, Placeholder) { EXPECT_EQ(vect2d::Create(3, -4).x, 3.0); }
