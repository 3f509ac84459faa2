#include "internal/structures/pack_files.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/base/path.h"

namespace brimlow::structures {
namespace {

// Each file's paths as "source | resource path | size".
std::string Row(const PackFileList& list, std::size_t i) {
  return list.SourcePath(i) + " | " + list.ResPath(i) + " | " + std::to_string(list.FileSize(i)) +
         " | " + std::to_string(list.ResPathSize(i));
}

// Files below the root give back the paths they were added with, whatever
// was added or replaced around them and when the root changed.
TEST(PackFileList, PathsComeBackAsAdded) {
  const std::string sep(1, path::Separator());
  const std::string root = sep + "in";
  PackFileList list;
  list.Add("", "", 0);
  list.SetRoot(root, "res://packs/id/");
  list.AddBelow(root + sep + "a" + sep + "b.png", "a/b.png", 3);
  // Not the root and the path below it joined: held as given.
  list.AddBelow(sep + "elsewhere" + sep + "c.png", "c.png", 4);
  list.Add(root + sep + "x.png", "res://other/x.png", 5);
  list.Set(0, root + sep + "pack.json", "res://packs/id.json", 6);
  list.SetRoot(sep + "next", "res://packs/next/");
  list.AddBelow(sep + "next" + sep + "d.png", "d.png", 7);

  const std::string rows[] = {root + sep + "pack.json | res://packs/id.json | 6 | 19",
                              root + sep + "a" + sep + "b.png | res://packs/id/a/b.png | 3 | 22",
                              sep + "elsewhere" + sep + "c.png | res://packs/id/c.png | 4 | 20",
                              root + sep + "x.png | res://other/x.png | 5 | 17",
                              sep + "next" + sep + "d.png | res://packs/next/d.png | 7 | 22"};
  ASSERT_EQ(list.size(), std::size(rows));
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(Row(list, i), rows[i]) << i;

  list.EraseFront();
  ASSERT_EQ(list.size(), std::size(rows) - 1);
  EXPECT_EQ(Row(list, 0), rows[1]);
  EXPECT_EQ(Row(list, 3), rows[4]);
}

}  // namespace
}  // namespace brimlow::structures
