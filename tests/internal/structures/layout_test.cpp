/*
 * Checks, on text alone, how resource paths are split at the pack folder: what is shown to the
 * user, and which pack a path belongs to.
 */
#include "internal/structures/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brimlow::structures {
namespace {

TEST(Layout, ShownNameDropsThePackLevel) {
  EXPECT_EQ(ShownName("res://packs/abcdefgh/walls/a.png"), "walls/a.png");
  EXPECT_EQ(ShownName("res://packs/abcdefgh.json"), "packs/abcdefgh.json");
  // The path has 14 bytes, and the length 16 takes in two zero bytes of padding, which must not
  // show.
  EXPECT_EQ(ShownName(std::string_view("res://icon.png\0\0", 16)), "icon.png");
}

TEST(Layout, SplitPackLevel) {
  struct Case {
    std::string path;
    PackLevel::Kind kind;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"res://packs/abc.json", PackLevel::Kind::Metadata, "abc"},
      {std::string("res://packs/abc.json\0\0", 22), PackLevel::Kind::Metadata, "abc"},
      {"res://packs/a b-c_d.e/x/y.png", PackLevel::Kind::InPack, "a b-c_d.e"},
      {"res://packs/.json", PackLevel::Kind::Other, ""},
      {"res://packs/abc.json/x", PackLevel::Kind::InPack, "abc.json"},
      {"res://packs//x.png", PackLevel::Kind::Other, ""},
      {"res://packs/ab\xc3\xa9/x.png", PackLevel::Kind::Other, ""},
      {"res://icon.png", PackLevel::Kind::Other, ""},
      {"packs/abc/x.png", PackLevel::Kind::Other, ""},
  };
  for (const Case& c : cases) {
    const PackLevel got = SplitPackLevel(c.path);
    EXPECT_EQ(got.kind, c.kind) << c.path;
    EXPECT_EQ(got.id, c.id) << c.path;
  }
}

}  // namespace
}  // namespace brimlow::structures
