/*
 * Checks the small file, list and I/O-check helpers against real temporary files and a captured
 * log. The existence helpers are run over paths of different kinds, symbolic links included where
 * the platform has them. The CheckError functions return true and stay silent on success; on
 * failure they return false and log one line, which is compared with a line that ErrorLine builds
 * through the same formatter. A detached log scope then shows that the result does not depend on
 * logging.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "internal/utils/log.h"
#include "internal/utils/utils.h"
#include "tests/support/captured_log.h"
#include "tests/support/support.h"

namespace brimlow::utils {
namespace {

using brimlow::testing::CapturedLog;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

TEST(HelpersTest, FileAndDirExists) {
  TempDir dir;
  WriteFileBytes(dir / "file", "x");
  // The "sub" case below relies on this write creating the folder on the way to inner.
  WriteFileBytes(dir / "sub/inner", "");
#ifndef _WIN32
  // Links are judged by their target, so filelink counts as a file and dirlink as a folder. The
  // target "gone" is never created, which makes dangling neither of the two.
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "filelink").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
#endif
  // Both flags false means that the path is neither a file nor a folder; a failed lookup gives the
  // same answer.
  struct ExistsCase {
    std::string path;
    bool file, folder;
  };
  const std::vector<ExistsCase> cases = {
      {dir / "file", true, false},
      {dir / "sub", false, true},
      {dir.path(), false, true},
      {dir / "missing", false, false},
      {dir / "file/below", false, false},  // cannot be looked up
      {"", false, false},
#ifndef _WIN32
      {dir / "filelink", true, false},
      {dir / "dirlink", false, true},
      {dir / "dangling", false, false},
#endif
  };
  for (const ExistsCase& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << "FileExists " << c.path;
    EXPECT_EQ(DirExists(c.path), c.folder) << "DirExists " << c.path;
  }
}

TEST(HelpersTest, StringInSliceIsExact) {
  // The empty entry is deliberate: an empty string is found because the list holds one, not
  // because it matches everything. With an empty list nothing is found.
  const std::vector<std::string> exts = {".png", ".webp", ".json", ""};
  EXPECT_TRUE(StringInSlice(".png", exts));
  EXPECT_TRUE(StringInSlice(".json", exts));
  EXPECT_TRUE(StringInSlice("", exts));
  EXPECT_FALSE(StringInSlice(".PNG", exts));
  EXPECT_FALSE(StringInSlice("png", exts));
  EXPECT_FALSE(StringInSlice(".pn", exts));
  EXPECT_FALSE(StringInSlice(".png ", exts));
  EXPECT_FALSE(StringInSlice(".png", {}));
}

std::string ErrorLine(std::string_view message, std::vector<log::Field> fields) {
  // Elapsed time is fixed at 0, so the expected line carries the same time text on each run;
  // captured lines are compared after untimed() has evened out theirs.
  return log::FormatLine(log::Level::Error, 0, message, fields);
}

TEST(HelpersTest, ChecksPassWithoutLogging) {
  CapturedLog captured;
  const log::LogScope& scope = captured.scope();
  // A default-constructed Error stands for no error.
  EXPECT_TRUE(CheckErrorWrite(scope, Error()));
  EXPECT_TRUE(CheckErrorSeek(scope, Error()));
  EXPECT_TRUE(CheckErrorRead(scope, Error(), 4, 4));
  EXPECT_TRUE(CheckErrorRead(scope, Error(), 5, 4));  // more than expected passes
  EXPECT_TRUE(CheckErrorRead(scope, Error(), 0, 0));
  EXPECT_EQ(captured.untimed(), "");
}

TEST(HelpersTest, ChecksLogFailuresWithCallerFields) {
  struct CheckCase {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each gets its scope
    // as an argument.
    bool (*run)(const log::LogScope&);
    std::string message;
    std::vector<log::Field> fields;  // sorted by key
  };
  // An error takes precedence over the count: "read error" also has 3 of 4 bytes but logs the
  // error without counts. Counts are logged when there is no error and too few bytes came. The
  // value 5000000000 does not fit in 32 bits, so a narrowed count would show up.
  const std::vector<CheckCase> cases = {
      {"write",
       [](const log::LogScope& l) { return CheckErrorWrite(l, Error("disk full")); },
       "write error",
       {{"error", "disk full"}, {"file", "a.png"}}},
      {"seek",
       [](const log::LogScope& l) { return CheckErrorSeek(l, Error("seek x: invalid argument")); },
       "seek failure",
       {{"error", "seek x: invalid argument"}, {"file", "a.png"}}},
      {"read error",
       [](const log::LogScope& l) { return CheckErrorRead(l, Error("unexpected EOF"), 3, 4); },
       "read error",
       {{"error", "unexpected EOF"}, {"file", "a.png"}}},
      {"short read",
       [](const log::LogScope& l) { return CheckErrorRead(l, Error(), 3, 4); },
       "wrong number of bytes read",
       {{"expectedBytes", "4"}, {"file", "a.png"}, {"readBytes", "3"}}},
      {"large short read",
       [](const log::LogScope& l) { return CheckErrorRead(l, Error(), 0, 5000000000LL); },
       "wrong number of bytes read",
       {{"expectedBytes", "5000000000"}, {"file", "a.png"}, {"readBytes", "0"}}},
  };
  for (const CheckCase& c : cases) {
    // A new capture for each case keeps earlier lines out of the comparison.
    CapturedLog captured;
    const log::LogScope parent = captured.scope().with("file", "a.png");
    EXPECT_FALSE(c.run(parent)) << c.what;
    EXPECT_EQ(captured.untimed(), ErrorLine(c.message, c.fields)) << c.what;
    // The fields added for the message stay out of the caller's scope.
    EXPECT_EQ(parent.fields().size(), 1u) << c.what;
  }
}

TEST(HelpersTest, FailedChecksStillReportWhenLoggingIsOff) {
  // A default-constructed scope has no logger behind it; the checks must still return false so
  // that callers stop.
  const log::LogScope silent;
  EXPECT_FALSE(CheckErrorWrite(silent, Error("x")));
  EXPECT_FALSE(CheckErrorSeek(silent, Error("x")));
  EXPECT_FALSE(CheckErrorRead(silent, Error(), 3, 4));
}

}  // namespace
}  // namespace brimlow::utils
