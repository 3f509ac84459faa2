#include "pkg/inspect/run.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/captured_log.h"
#include "tests/support/pack_builder.h"
#include "tests/support/support.h"

namespace brimlow::inspect {
namespace {

using brimlow::testing::BuildPack;
using brimlow::testing::CapturedLog;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// A pack or folder that can not be read gives status 1 after a Fatal line,
// the last line logged; a pack that can be read, 0 (the listing and the
// check themselves are tested end to end).
TEST(InspectRun, StatusAndTheFatalLine) {
  const std::string pack = BuildPack({{"res://packs/abcdefgh/a.png", "0123"}});
  // Nothing to tell from a folder that has nothing: a comparison that went
  // on after its Fatal line would find no difference.
  const std::string empty = BuildPack({});
  const struct {
    const char* what;
    std::string packBytes;  // "": no pack file
    bool check;
    bool compareMissingFolder;
    int status;
    const char* fatal;  // "" when the run succeeds
  } cases[] = {
      {"no pack file", "", false, false, 1, "could not open file for reading."},
      {"not a pack", "not a pack at all", false, false, 1, "failed to read package"},
      {"not a pack, checked", "not a pack at all", true, false, 1, "failed to read package"},
      {"no folder to compare with", empty, false, true, 1, "failed to read pack folder"},
      {"checked without an error", pack, true, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.packBytes.empty()) WriteFileBytes(dir / "Stone.brimlow_pack", c.packBytes);
    CapturedLog log;
    RunSettings s;
    s.packFile = dir / "Stone.brimlow_pack";
    s.packName = "Stone";
    s.check = c.check;
    if (c.compareMissingFolder) s.compare = dir / "missing";
    s.root = log.scope();
    s.log = log.scope().with("filename", "Stone.brimlow_pack");
    EXPECT_EQ(inspect::Run(s), c.status);
    const std::string text = log.text();
    if (*c.fatal == '\0') {
      EXPECT_EQ(text.find("FATA"), std::string::npos) << text;
      continue;
    }
    const std::string last = brimlow::testing::LastLine(text);
    EXPECT_NE(last.find("FATA"), std::string::npos) << text;
    EXPECT_NE(last.find(c.fatal), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace brimlow::inspect
