/*
 * Writes a pack.json into a temporary folder, opens the folder with OpenPackFolder, and checks the
 * returned Result together with the captured log. A refusal is looked at from both sides: the
 * error handed back, and the log line of the stage that failed, which may be finding the folder,
 * finding, reading or parsing pack.json, or checking its fields. Each table case gets a fresh log,
 * so a line found there comes from that case alone.
 */
#include "internal/packfolder/pack_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "internal/base/path.h"
#include "internal/structures/package.h"
#include "tests/support/captured_log.h"
#include "tests/support/support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace brimlow::packfolder {
namespace {

using brimlow::testing::CapturedLog;
using brimlow::testing::FieldText;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

TEST(OpenPackFolder, ReadsPackJSON) {
  TempDir dir;
  CapturedLog log;
  // Keys match whatever their letter case: Name and ID fill name and id. The unknown key is
  // ignored.
  WriteFileBytes(dir / "in/pack.json", R"({"Name": "Stone", "ID": "abcdefgh", "extra": 1})");
  // The folder goes in as in/./ and path() gives it back cleaned, as in.
  const Result<PackFolder> p = OpenPackFolder(log.scope(), dir / "in/./");
  ASSERT_FALSE(p.err) << p.err.message();
  EXPECT_EQ(p.value.name(), "Stone");
  EXPECT_EQ(p.value.id(), "abcdefgh");
  EXPECT_EQ(p.value.path(), path::Join(dir.path(), "in"));
  EXPECT_EQ(log.text(), "");
}

TEST(OpenPackFolder, Refusals) {
  // The logged text tells the stages apart: no file, not parsed, or parsed but with a bad field.
  // Columns count from 1, and an early end is placed just after the last character: the cut short
  // text has 9 characters, so its error is at column 10. With {} both fields are missing and name
  // is the one reported, so it is checked before id.
  const struct {
    const char* what;
    const char* packJSON;  // nullptr: none; "/": a folder
    const char* error;     // nullptr: any text
    const char* logged;
  } cases[] = {
      {"no pack.json", nullptr, "no pack.json in directory, generate one first.",
       "can't package without a pack.json"},
      {"folder named pack.json", "/", "no pack.json in directory, generate one first.",
       "can't package without a pack.json"},
      // A syntax error is named where it is, as -check names it.
      {"not JSON", "name: x",
       "JSON error at line 1, column 1: invalid literal (true, false or null?)",
       "can't parse pack.json"},
      {"no comma", "{\n  \"name\": \"x\"\n  \"id\": \"y\"\n}",
       "JSON error at line 3, column 3: expected ',' or '}'", "can't parse pack.json"},
      {"cut short", "{\"name\": ", "JSON error at line 1, column 10: unexpected end of the file",
       "can't parse pack.json"},
      {"not an object", "[\"x\"]", nullptr, "can't parse pack.json"},
      {"number name", R"({"name": 5, "id": "x"})", nullptr, "can't parse pack.json"},
      {"no name", R"({"id": "abcdefgh"})", "pack.json's name field can not be empty",
       "invalid pack.json"},
      {"no id", R"({"name": "x", "version": "1"})", "pack.json's id field can not be empty",
       "invalid pack.json"},
      {"neither", "{}", "pack.json's name field can not be empty", "invalid pack.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CapturedLog log;
    // Made even for the case without a pack.json, which would otherwise fail with the error for a
    // missing folder.
    std::filesystem::create_directory(dir / "in");
    // Turned into a std::string first, since == on two const char pointers would compare
    // addresses, not text.
    if (c.packJSON != nullptr && std::string(c.packJSON) == "/") {
      std::filesystem::create_directory(dir / "in/pack.json");
    } else if (c.packJSON != nullptr) {
      WriteFileBytes(dir / "in/pack.json", c.packJSON);
    }
    const Result<PackFolder> p = OpenPackFolder(log.scope(), dir / "in");
    ASSERT_TRUE(p.err);
    if (c.error != nullptr) {
      EXPECT_EQ(p.err.message(), c.error);
    }
    const std::string line = log.line(c.logged);
    ASSERT_NE(line, "") << log.text();
    EXPECT_NE(line.find(FieldText("error", p.err.message())), std::string::npos) << line;
    EXPECT_NE(line.find(FieldText("path", path::Join(dir.path(), "in"))), std::string::npos)
        << line;
    // Once the file is there, its path is named too.
    const bool found = std::string(c.logged) != "can't package without a pack.json";
    // Tests absence as well as presence: the two cases with no pack.json file must not log a
    // packJSONPath.
    EXPECT_EQ(line.find(FieldText("packJSONPath", path::Join(dir.path(), "in/pack.json"))) !=
                  std::string::npos,
              found)
        << line;
  }
}

// The id is the folder of every resource path: ids that would leave
// res://packs/<id>/ or break the path are refused when pack.json is read.
TEST(OpenPackFolder, PackIDs) {
  // As written in pack.json (JSON text).
  const std::string refused[] = {".",    "..",    "../../x",   "a/b",       "a\\\\b", "x/..",
                                 "/abs", "a\\tb", "a\\u007fb", "a\\u0000b", "\\n",    "\\\\"};
  // Only the whole elements "." and ".." are special in a path, so "...", ".x" and "x." pass, as
  // do letters outside ASCII and an id of 5000 characters. GenPackID is included so that a
  // generated id must pass the same check as a written one.
  const std::string accepted[] = {"abcdefgh",
                                  "a.b-c_d",
                                  "...",
                                  ".x",
                                  "x.",
                                  "\u00dcml",
                                  std::string(5000, 'z'),
                                  structures::GenPackID()};
  for (const std::string& id : refused) {
    SCOPED_TRACE(id);
    TempDir dir;
    CapturedLog log;
    WriteFileBytes(dir / "in/pack.json", R"({"name": "x", "id": ")" + id + R"("})");
    const Result<PackFolder> p = OpenPackFolder(log.scope(), dir / "in");
    ASSERT_TRUE(p.err);
    EXPECT_EQ(p.err.message(), "pack.json's id field can not be used in resource paths");
    const std::string line = log.line("invalid pack.json");
    EXPECT_NE(line.find(FieldText("error", p.err.message())), std::string::npos) << line;
    EXPECT_NE(line.find(FieldText("packJSONPath", path::Join(dir.path(), "in/pack.json"))),
              std::string::npos)
        << line;
    // The refused id must be logged as a field of its own. The leading space and the colour codes
    // around the key keep other text that contains "id" from matching.
    EXPECT_NE(line.find(" \x1b[31mid\x1b[0m="), std::string::npos) << line;
  }
  for (const std::string& id : accepted) {
    SCOPED_TRACE(id);
    TempDir dir;
    CapturedLog log;
    WriteFileBytes(dir / "in/pack.json", R"({"name": "x", "id": ")" + id + R"("})");
    const Result<PackFolder> p = OpenPackFolder(log.scope(), dir / "in");
    EXPECT_FALSE(p.err) << p.err.message();
    EXPECT_TRUE(structures::IsValidPackID(p.value.id()));
  }
  EXPECT_TRUE(structures::IsValidPackID("a.b"));
  // The length is given because a string built from the bare literal would stop at the zero byte
  // and test just "a".
  EXPECT_FALSE(structures::IsValidPackID(std::string("a\0b", 3)));
  EXPECT_FALSE(structures::IsValidPackID(""));
}

// pack.json is read only when it is a regular file (a link to one counts),
// and no further than the size limit, whatever size it claims.
TEST(OpenPackFolder, PackJSONMustBeARegularFileOfBoundedSize) {
  TempDir dir;
  WriteFileBytes(dir / "elsewhere.json", R"({"name": "x", "id": "abcdefgh"})");
  // Unused on Windows, where the cases that call it are compiled out.
  [[maybe_unused]] const auto notRegular = [&](const char* folder) {
    return "open " + (dir / folder) + "/pack.json: not a regular file";
  };
  // A plain open of a fifo for reading waits for a writer, and the two devices deliver bytes
  // without end, so reading any of these to the end would hang the test. The link to
  // elsewhere.json shows that the kind of the target counts, not that of the link.
  const struct {
    const char* folder;
    // Returns void because ASSERT_EQ, used in the fifo case, needs a void function. A failure
    // there leaves the lambda only, and the test goes on.
    std::function<void(const std::string&)> make;
    std::string error;  // "": it is read
  } cases[] = {
      {"large",
       [&](const std::string& p) {
         WriteFileBytes(p, "");
         // One byte past the limit: 16 << 20 is 16777216, so the file has 16777217 bytes. Growing
         // it by resizing saves writing them.
         std::filesystem::resize_file(p, (16u << 20) + 1);
       },
       "pack.json is too large (more than 16777216 bytes)"},
#ifndef _WIN32
      {"linked",
       [&](const std::string& p) { std::filesystem::create_symlink(dir / "elsewhere.json", p); },
       ""},
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       notRegular("fifo")},
      {"zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       notRegular("zero")},
      {"urandom", [](const std::string& p) { std::filesystem::create_symlink("/dev/urandom", p); },
       notRegular("urandom")},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = dir / c.folder;
    std::filesystem::create_directories(folder);
    // The folder has to exist by now, as make creates only the entry inside it.
    c.make(path::Join(folder, "pack.json"));
    CapturedLog log;
    const Result<PackFolder> p = OpenPackFolder(log.scope(), folder);
    if (c.error.empty()) {
      ASSERT_FALSE(p.err) << log.text();
      EXPECT_EQ(p.value.id(), "abcdefgh");
      continue;
    }
    ASSERT_TRUE(p.err);
    EXPECT_EQ(p.err.message(), c.error);
    // Refused at the reading stage, so the line differs from the one for a pack.json that can't be
    // parsed.
    const std::string line = log.line("can't read pack.json");
    EXPECT_NE(line.find(FieldText("error", c.error)), std::string::npos) << log.text();
  }
}

// A missing folder has its own error and log line, apart from those for a folder that lacks a
// pack.json.
TEST(OpenPackFolder, MissingFolder) {
  TempDir dir;
  CapturedLog log;
  const Result<PackFolder> p = OpenPackFolder(log.scope(), dir / "nope");
  ASSERT_TRUE(p.err);
  EXPECT_EQ(p.err.message(), "directory does not exists");
  EXPECT_NE(log.line("can't package a non existent folder"), "");
}

}  // namespace
}  // namespace brimlow::packfolder
