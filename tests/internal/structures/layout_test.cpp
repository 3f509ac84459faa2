#include "internal/structures/layout.h"

#include <gtest/gtest.h>

#include <string_view>

namespace brimlow::structures {
namespace {

TEST(Layout, ShownNameDropsThePackLevel) {
  EXPECT_EQ(ShownName("res://packs/abcdefgh/walls/a.png"), "walls/a.png");
  EXPECT_EQ(ShownName("res://packs/abcdefgh.json"), "packs/abcdefgh.json");
  EXPECT_EQ(ShownName(std::string_view("res://icon.png\0\0", 16)), "icon.png");
}

}  // namespace
}  // namespace brimlow::structures
