/*
 * Runs whole pack runs against a throwaway input and output folder and checks the returned status,
 * the captured log and the files left on disk. Each run gets its own folders and log, so no run
 * sees what another wrote. Failing runs must return 1 and leave the input's pack.json as it was,
 * while successful ones return 0. The last test checks only the text reported for an interrupted
 * pack.
 */
#include "pkg/pack/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "internal/structures/package.h"
#include "pkg/pack/closing.h"
#include "tests/pkg/pack/pack_fixture.h"
#include "tests/support/support.h"

namespace brimlow::pack {
namespace {

using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;
using testing::CapturedLog;

const std::string kPackJSON = structures::EncodePackage({"Stone", "oldOLD00", "0.1", "Someone"});

// A pack folder "in" with pack.json and one file, and an empty folder "out".
struct Folders {
  TempDir dir;
  Folders() {
    WriteFileBytes(dir / "in/pack.json", kPackJSON);
    WriteFileBytes(dir / "in/a.png", "png bytes");
    std::filesystem::create_directory(dir / "out");
  }
  // Sets only the folders and the log; a test adds name, version, editpack or genpack on top, so
  // plain settings pack the folder under the name in its pack.json.
  RunSettings settings(const CapturedLog& log) const {
    RunSettings s;
    s.input = dir / "in";
    s.output = dir / "out";
    s.log = log.scope();
    return s;
  }
};

// The line a failed run ends on, and what the run left: it returns 1, the
// Fatal line is the last line logged, and nothing goes on after it.
TEST(PackRun, FailuresEndOnAFatalLineWithStatusOne) {
  const struct {
    const char* what;
    std::string name;
    std::string version;
    bool genpack;
    void (*prepare)(const Folders&);
    const char* fatal;
  } cases[] = {
      {"name without version", "Other", "", false, nullptr,
       "if a package name, author, or version are specified, or genpack is set; then package "
       "name and version can not be blank"},
      {"genpack without name", "", "", true, nullptr,
       "then package name and version can not be blank"},
      {"pack name that names no file", "a/b", "1", false, nullptr, "packing failure"},
      {"no pack.json", "", "", false,
       [](const Folders& f) { std::filesystem::remove(f.dir / "in/pack.json"); },
       "could not build Packer"},
      {"pack.json there without editpack", "Other", "1", false, nullptr, "could not build Packer"},
      {"pack already there", "", "", false,
       [](const Folders& f) { WriteFileBytes(f.dir / "out/Stone.brimlow_pack", "x"); },
       "packing failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    // Runs after the folders are filled and before the run, so a case can take away pack.json or
    // put a file where the pack would go.
    if (c.prepare != nullptr) c.prepare(f);
    CapturedLog log;
    RunSettings s = f.settings(log);
    // Empty strings are assigned as well and count as not given: the "pack already there" case has
    // both empty and still gets as far as packing.
    s.name = c.name;
    s.version = c.version;
    s.genpack = c.genpack;
    EXPECT_EQ(pack::Run(s), 1);
    const std::string text = log.text();
    const std::string last = brimlow::testing::LastLine(text);
    EXPECT_NE(last.find("FATA"), std::string::npos) << text;
    EXPECT_NE(last.find(c.fatal), std::string::npos) << text;
    EXPECT_EQ(log.line("pack.json created"), "") << text;
    // The "no pack.json" case has removed the file, so there is nothing to compare unless the run
    // made one.
    if (std::filesystem::exists(f.dir / "in/pack.json")) {
      EXPECT_EQ(ReadFileBytes(f.dir / "in/pack.json"), kPackJSON);
    }
  }
}

// A pack.json that the run replaced goes back when the packing then fails.
TEST(PackRun, FailedPackingPutsBackTheReplacedPackJSON) {
  Folders f;
  CapturedLog log;
  // The blocking file bears the new name, not Stone, because the output is named after the edited
  // pack.json.
  WriteFileBytes(f.dir / "out/Other.brimlow_pack", "x");
  RunSettings s = f.settings(log);
  s.name = std::string("Other");
  s.version = std::string("2");
  // Without this the run would stop at "could not build Packer", before pack.json is replaced, and
  // the restore would go untested.
  s.editpack = true;
  EXPECT_EQ(pack::Run(s), 1);
  EXPECT_NE(log.line("packing failure"), "") << log.text();
  EXPECT_EQ(ReadFileBytes(f.dir / "in/pack.json"), kPackJSON);
  EXPECT_EQ(ReadFileBytes(f.dir / "out/Other.brimlow_pack"), "x");
}

TEST(PackRun, SuccessIsStatusZero) {
  {
    Folders f;
    CapturedLog log;
    EXPECT_EQ(pack::Run(f.settings(log)), 0) << log.text();
    EXPECT_TRUE(std::filesystem::is_regular_file(f.dir / "out/Stone.brimlow_pack"));
  }
  {
    Folders f;
    CapturedLog log;
    RunSettings s = f.settings(log);
    s.name = std::string("New");
    s.version = std::string("3");
    s.editpack = true;
    // With genpack the run ends once pack.json is written, hence the empty output folder below.
    s.genpack = true;
    EXPECT_EQ(pack::Run(s), 0) << log.text();
    EXPECT_NE(log.line("pack.json created"), "");
    EXPECT_NE(ReadFileBytes(f.dir / "in/pack.json").find("\"New\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(f.dir / "out"));
  }
}

TEST(PackRun, InterruptedLine) {
  EXPECT_EQ(InterruptedPack("out/A.brimlow_pack", false), "interrupted: no pack written");
  // The escape byte must come out as the four visible characters \x1b, so that a file name can't
  // send control sequences to the terminal.
  EXPECT_EQ(InterruptedPack("out/\x1b[2J.brimlow_pack", true),
            "interrupted: no pack written; out/\\x1b[2J.brimlow_pack is unchanged");
}

}  // namespace
}  // namespace brimlow::pack
