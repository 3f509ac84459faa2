#include "internal/utils/wrong_drop.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/support.h"

namespace brimlow::entry {
namespace {

using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// A pack is known by its extension in any letter case; any other file, a
// folder and nothing at all get their own line or none.
TEST(WrongDrop, APackInAnyLetterCaseAFileAFolder) {
  TempDir dir;
  const std::string pack = "this is a pack: drop it on brimlow-unpack to unpack it";
  const std::string file =
      "this is a file, not a pack folder: drop the folder that holds pack.json on brimlow-pack";
  const std::string folder = "this is a folder, not a pack: drop it on brimlow-pack to pack it";
  for (const char* name : {"a.brimlow_pack", "X.BRIMLOW_PACK", "b.Brimlow_Pack", "a.png",
                           "a.brimlow_pac", "brimlow_pack"}) {
    WriteFileBytes(dir / name, "x");
  }
  WriteFileBytes(dir / "in/pack.json", "{}");
  const struct {
    std::string dropped;
    std::string onPack;
    std::string onUnpack;
  } cases[] = {
      {dir / "a.brimlow_pack", pack, ""}, {dir / "X.BRIMLOW_PACK", pack, ""},
      {dir / "b.Brimlow_Pack", pack, ""}, {dir / "a.png", file, ""},
      {dir / "a.brimlow_pac", file, ""},  {dir / "brimlow_pack", file, ""},
      {dir / "in", "", folder},           {dir / "missing.brimlow_pack", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped);
    EXPECT_EQ(WrongDropOnPack(c.dropped), c.onPack);
    EXPECT_EQ(WrongDropOnUnpack(c.dropped), c.onUnpack);
  }
}

}  // namespace
}  // namespace brimlow::entry
