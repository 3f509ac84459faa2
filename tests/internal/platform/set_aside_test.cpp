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
// kept as they are, whether the run drops what it set aside or puts it back;
// the first free name is taken, up to the hundredth. With all hundred taken
// nothing is set aside and nothing changes.
TEST(SetAside, NamesLeftByKilledRunsAreLeftAlone) {
  const struct {
    int taken;  // .pack.json.0.old up to this one are there before
    bool drop;
    const char* kept;  // "" when it fails
  } cases[] = {
      {0, true, ".pack.json.0.old"},
      {2, true, ".pack.json.2.old"},
      {2, false, ".pack.json.2.old"},
      {99, true, ".pack.json.99.old"},
      {100, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.taken) + (c.drop ? ", dropped" : ", put back"));
    TempDir dir;
    const std::string file = dir / "pack.json";
    WriteFileBytes(file, "old");
    const auto left = [&](int n) { return dir / (".pack.json." + std::to_string(n) + ".old"); };
    for (int n = 0; n < c.taken; ++n) WriteFileBytes(left(n), "killed " + std::to_string(n));
    {
      Result<SetAside> kept = SetAside::Keep(file);
      if (*c.kept == '\0') {
        EXPECT_TRUE(kept.err);
        EXPECT_FALSE(kept.value.active());
      } else {
        ASSERT_FALSE(kept.err) << kept.err.message();
        EXPECT_EQ(kept.value.kept(), dir / c.kept);
        EXPECT_EQ(ReadFileBytes(dir / c.kept), "old");
        std::filesystem::remove(file);
        WriteFileBytes(file, "new");
        EXPECT_FALSE(c.drop ? kept.value.Drop() : kept.value.PutBack());
      }
    }
    EXPECT_EQ(ReadFileBytes(file), *c.kept != '\0' && c.drop ? "new" : "old");
    for (int n = 0; n < c.taken; ++n) {
      EXPECT_EQ(ReadFileBytes(left(n)), "killed " + std::to_string(n));
    }
    EXPECT_FALSE(std::filesystem::exists(left(c.taken)));
  }
}

}  // namespace
}  // namespace brimlow::fs
