/*
 * Runs whole unpackings against real files in a temporary folder and checks the status, the log
 * and the files left behind. Each such test creates its folder, writes a pack or leaves it out,
 * and passes Run settings whose log scopes write into a CapturedLog, so that log must outlive the
 * call. The wording of the replaced-files count is checked apart, without a run.
 */
#include "pkg/unpack/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pkg/unpack/closing.h"
#include "tests/pkg/unpack/unpack_fixture.h"
#include "tests/support/support.h"

namespace brimlow::unpack {
namespace {

using brimlow::testing::LastLine;
using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;
using testing::BuildPack;
using testing::CapturedLog;

struct Unpacking {
  TempDir dir;
  RunSettings settings(const CapturedLog& log) const {
    RunSettings s;
    s.packFile = dir / "Stone.brimlow_pack";
    s.packName = "Stone";
    s.outPath = dir / "out";
    s.root = log.scope();
    s.log = log.scope().with("filename", "Stone.brimlow_pack");
    return s;
  }
};

// A failed run returns 1 after its Fatal line, the last line logged, and
// writes nothing.
TEST(UnpackRun, FailuresEndOnAFatalLineWithStatusOne) {
  const struct {
    const char* what;
    const char* packBytes;  // null: no pack file
    const char* fatal;
    const char* error;
  } cases[] = {
      {"no pack file", nullptr, "FATA[0000] could not open file for reading.", "path="},
      {"not a pack", "not a pack at all", "FATA[0000] failed to extract package",
       "error=\"not a valid package\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Unpacking s;
    // A null packBytes leaves the folder without the pack, so Run meets a missing file rather than
    // an empty one.
    if (c.packBytes != nullptr) WriteFileBytes(s.dir / "Stone.brimlow_pack", c.packBytes);
    CapturedLog log;
    EXPECT_EQ(unpack::Run(s.settings(log)), 1);
    const std::string last = LastLine(log.plain());
    // rfind from position 0 can match only at the start, so the line must begin with this text.
    // The stamp is compared too: [0000] holds only within the log's first second.
    EXPECT_EQ(last.rfind(c.fatal, 0), 0u) << log.plain();
    EXPECT_NE(last.find(c.error), std::string::npos) << log.plain();
    EXPECT_FALSE(std::filesystem::exists(s.dir / "out/Stone"));
  }
}

TEST(UnpackRun, SuccessIsStatusZero) {
  Unpacking s;
  WriteFileBytes(s.dir / "Stone.brimlow_pack", BuildPack({{"res://packs/abcdefgh/a.png", "0123"}}));
  CapturedLog log;
  EXPECT_EQ(unpack::Run(s.settings(log)), 0) << log.plain();
  EXPECT_EQ(ReadFileBytes(s.dir / "out/Stone/a.png"), "0123");
}

TEST(UnpackRun, ReplacedInTheClosingLine) {
  EXPECT_EQ(Replaced(0), "; replaced no existing file");
  EXPECT_EQ(Replaced(1), "; replaced 1 existing file");
  EXPECT_EQ(Replaced(1981), "; replaced 1,981 existing files");
}

}  // namespace
}  // namespace brimlow::unpack
