#include "pkg/inspect/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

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

// A folder the walk went through may be swapped for a link to somewhere
// else before its files are compared (the files there of the same names
// and lengths). -compare opens files as brimlow-pack does: it does not
// read through the link, and ends with the packer's refusal.
TEST(InspectRun, CompareRefusesAFolderSwappedForALink) {
  TempDir dir;
  const std::string meta = R"({"name":"Stone","id":"abcdefgh","version":"1","author":""})";
  WriteFileBytes(dir / "in/pack.json", meta);
  WriteFileBytes(dir / "in/z/b.png", "0123456789");
  WriteFileBytes(dir / "outside/b.png", "secret-bit");
  WriteFileBytes(dir / "Stone.brimlow_pack",
                 BuildPack({{"res://packs/abcdefgh.json", meta},
                            {"res://packs/abcdefgh/pack.json", meta},
                            {"res://packs/abcdefgh/z/b.png", "0123456789"}}));
  CapturedLog log;
  RunSettings s;
  s.packFile = dir / "Stone.brimlow_pack";
  s.packName = "Stone";
  s.compare = dir / "in";
  s.root = log.scope();
  s.log = log.scope().with("filename", "Stone.brimlow_pack");
  const std::string swapped = dir / "in/z";
  std::error_code linked;
  s.afterWalk = [&] {
    std::filesystem::rename(swapped, swapped + ".orig");
    std::filesystem::create_directory_symlink(dir / "outside", swapped, linked);
  };
  const int status = inspect::Run(s);
  if (linked) GTEST_SKIP() << "no links to folders here: " << linked.message();
  EXPECT_EQ(status, 1);
  const std::string last = brimlow::testing::LastLine(log.text());
  EXPECT_NE(last.find("failed to compare package"), std::string::npos) << log.text();
  EXPECT_NE(last.find("folder path crosses a symbolic link"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace brimlow::inspect
