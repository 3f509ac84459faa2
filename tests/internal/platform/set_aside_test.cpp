#include "internal/platform/set_aside.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace brimlow::fs {
namespace {

using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// The kept file goes back over whatever replaced it; when it cannot (a
// folder stands at its name now), it stays under its hidden name: a failed
// put-back never loses it, neither the first time nor again at the end.
TEST(SetAside, PutBackOrKeptAside) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "a folder in the way" : "a file in the way");
    TempDir dir;
    const std::string file = dir / "pack.json";
    WriteFileBytes(file, "old");
    std::string hidden;
    {
      Result<SetAside> kept = SetAside::Keep(file);
      ASSERT_FALSE(kept.err) << kept.err.message();
      hidden = kept.value.kept();
      EXPECT_EQ(ReadFileBytes(hidden), "old");
      std::filesystem::remove(file);
      if (blocked) {
        WriteFileBytes(dir / "pack.json/x", "x");
      } else {
        WriteFileBytes(file, "new");
      }
      const Error err = kept.value.PutBack();
      EXPECT_EQ(static_cast<bool>(err), blocked);
      EXPECT_FALSE(kept.value.active());
    }
    if (blocked) {
      EXPECT_EQ(ReadFileBytes(hidden), "old");
    } else {
      EXPECT_EQ(ReadFileBytes(file), "old");
      EXPECT_FALSE(std::filesystem::exists(hidden));
    }
  }
}

// Hidden names left by earlier runs that were killed are passed over and
// kept as they are, whether the run drops what it set aside or puts it back.
TEST(SetAside, NamesLeftByKilledRunsAreLeftAlone) {
  for (const bool drop : {true, false}) {
    SCOPED_TRACE(drop ? "dropped" : "put back");
    TempDir dir;
    const std::string file = dir / "pack.json";
    WriteFileBytes(file, "old");
    WriteFileBytes(dir / ".pack.json.0.old", "killed 0");
    WriteFileBytes(dir / ".pack.json.1.old", "killed 1");
    {
      Result<SetAside> kept = SetAside::Keep(file);
      ASSERT_FALSE(kept.err) << kept.err.message();
      EXPECT_EQ(kept.value.kept(), dir / ".pack.json.2.old");
      EXPECT_EQ(ReadFileBytes(dir / ".pack.json.2.old"), "old");
      std::filesystem::remove(file);
      WriteFileBytes(file, "new");
      EXPECT_FALSE(drop ? kept.value.Drop() : kept.value.PutBack());
    }
    EXPECT_EQ(ReadFileBytes(file), drop ? "new" : "old");
    EXPECT_EQ(ReadFileBytes(dir / ".pack.json.0.old"), "killed 0");
    EXPECT_EQ(ReadFileBytes(dir / ".pack.json.1.old"), "killed 1");
    EXPECT_FALSE(std::filesystem::exists(dir / ".pack.json.2.old"));
  }
}

}  // namespace
}  // namespace brimlow::fs
