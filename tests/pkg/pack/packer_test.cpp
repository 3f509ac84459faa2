/*
 * Runs NewPackerFolder against fresh temporary folders and compares three results of each call:
 * the returned Packer or error, the bytes on disk and the captured log lines. The call picks the
 * pack's id itself, so the expected file text is built from the id the packer reports. Refused and
 * failed calls are also checked for what they leave in the folder. Each case has its own folder
 * and log, so a line found in the log comes from that case alone.
 */
#include "pkg/pack/packer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "internal/base/path.h"
#include "internal/structures/package.h"
#include "tests/pkg/pack/pack_fixture.h"
#include "tests/support/support.h"

namespace brimlow::pack {
namespace {

using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;
using testing::CapturedLog;
using testing::FieldText;

// Serves both as the file to be replaced and as the bytes that must survive a refusal. Its id has
// eight characters like a new one, so only its value tells them apart.
const std::string kOldPackJSON = structures::EncodePackage({"Old", "oldOLD00", "0.1", "Someone"});

// Takes name and id from the packer, so a match with the file shows that both hold the same new
// id.
std::string packJSONFor(const Packer& p, std::string_view version, std::string_view author) {
  return structures::EncodePackage({p.name(), p.id(), std::string(version), std::string(author)});
}

TEST(NewPackerFolder, WritesPackJSON) {
  TempDir dir;
  CapturedLog log;
  std::filesystem::create_directory(dir / "Stone");
#ifndef _WIN32
  // Must be set before the call, as the mask applies when the file is created: 0666 less 022 gives
  // the 0644 expected below, whatever mask the test was started with.
  testing::ScopedUmask mask(022);
#endif
  const Result<Packer> p = NewPackerFolder(log.scope(), dir / "Stone", "A&B", "", "1", false);
  ASSERT_FALSE(p.err) << p.err.message();
  EXPECT_EQ(p.value.name(), "A&B");
  EXPECT_EQ(p.value.path(), path::Join(dir.path(), "Stone"));
  EXPECT_EQ(p.value.id().size(), 8u);
  EXPECT_FALSE(p.value.Overwrite);
  EXPECT_TRUE(p.value.FileList.empty());
  EXPECT_EQ(p.value.ValidExts, structures::DefaultValidExt());

  const std::string text = ReadFileBytes(dir / "Stone/pack.json");
  EXPECT_EQ(text, "{\n  \"name\": \"A\\u0026B\",\n  \"id\": \"" + p.value.id() +
                      "\",\n  \"version\": \"1\",\n  \"author\": \"\"\n}");
#ifndef _WIN32
  EXPECT_EQ(testing::ModeBits(dir / "Stone/pack.json"), 0644u);
#endif
  // Nothing but pack.json is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Stone"),
                          std::filesystem::directory_iterator()),
            1);
  // The packer's scope names the pack.
  p.value.log().error("probe");
  const std::string line = log.line("probe");
  EXPECT_NE(line.find(FieldText("id", p.value.id())), std::string::npos) << line;
  EXPECT_NE(line.find(FieldText("name", "A&B")), std::string::npos) << line;
  EXPECT_NE(line.find(FieldText("path", path::Join(dir.path(), "Stone"))), std::string::npos)
      << line;
}

TEST(NewPackerFolder, Refusals) {
  // The error text must match exactly and also appear in the line that logged finds. The "neither"
  // row shows that the name is checked before the version.
  const struct {
    const char* what;
    bool folder;
    bool existing;
    const char* name;
    const char* version;
    const char* error;
    const char* logged;
  } cases[] = {
      {"missing folder", false, false, "x", "1", "directory does not exists",
       "can't package a non existent folder"},
      {"existing pack.json", true, true, "x", "1",
       "a pack.json already exists and overwrite is not enabled", "a pack.json already exists"},
      {"no name", true, false, "", "1", "name field can not be empty", "invalid pack info"},
      {"no version", true, false, "x", "", "version field can not be empty", "invalid pack info"},
      {"neither", true, false, "", "", "name field can not be empty", "invalid pack info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CapturedLog log;
    const std::string folder = dir / "in";
    if (c.folder) std::filesystem::create_directory(folder);
    if (c.existing) WriteFileBytes(folder + "/pack.json", kOldPackJSON);

    const Result<Packer> p = NewPackerFolder(log.scope(), folder, c.name, "me", c.version, false);
    ASSERT_TRUE(p.err);
    EXPECT_EQ(p.err.message(), c.error);
    const std::string line = log.line(c.logged);
    EXPECT_NE(line.find(FieldText("error", c.error)), std::string::npos) << log.text();
    // The folder is named where it is the reason.
    if (std::string(c.logged) != "invalid pack info") {
      EXPECT_NE(line.find(FieldText("path", path::Join(dir.path(), "in"))), std::string::npos)
          << line;
    }
    // A refusal writes nothing: the old file keeps its bytes, and a folder without pack.json stays
    // without one.
    if (c.existing) {
      EXPECT_EQ(ReadFileBytes(folder + "/pack.json"), kOldPackJSON);
    } else if (c.folder) {
      EXPECT_FALSE(std::filesystem::exists(folder + "/pack.json"));
    }
  }
}

TEST(NewPackerFolder, OverwriteReplacesWithNewID) {
  TempDir dir;
  CapturedLog log;
  WriteFileBytes(dir / "in/pack.json", kOldPackJSON);
  const Result<Packer> p = NewPackerFolder(log.scope(), dir / "in", "New", "", "2", true);
  ASSERT_FALSE(p.err) << p.err.message();
  EXPECT_NE(p.value.id(), "oldOLD00");
  // Version "2" and the empty author show that "0.1" and "Someone" are not carried over from the
  // old file.
  EXPECT_EQ(ReadFileBytes(dir / "in/pack.json"), packJSONFor(p.value, "2", ""));
  EXPECT_NE(log.line("Overwriting pack.json"), "");
}

#ifndef _WIN32
TEST(NewPackerFolder, ReplacesALinkedPackJSONWithoutTouchingItsTarget) {
  TempDir dir;
  CapturedLog log;
  WriteFileBytes(dir / "elsewhere.json", kOldPackJSON);
  std::filesystem::create_directory(dir / "in");
  std::filesystem::create_symlink(dir / "elsewhere.json", dir / "in/pack.json");
  std::filesystem::create_directory(dir / "in3");
  std::filesystem::create_symlink(dir / "nowhere.json", dir / "in3/pack.json");

  const Result<Packer> p = NewPackerFolder(log.scope(), dir / "in", "New", "", "2", true);
  ASSERT_FALSE(p.err) << p.err.message();
  // Reading the file would also succeed through a link, so the link itself is tested first.
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "in/pack.json"));
  EXPECT_EQ(ReadFileBytes(dir / "in/pack.json"), packJSONFor(p.value, "2", ""));
  EXPECT_EQ(ReadFileBytes(dir / "elsewhere.json"), kOldPackJSON);

  // A dangling link is replaced too, never followed to create its target.
  const Result<Packer> q = NewPackerFolder(log.scope(), dir / "in3", "New", "", "2", false);
  // Overwrite is off here, yet the call succeeds: a dangling link does not count as an existing
  // pack.json.
  ASSERT_FALSE(q.err) << q.err.message();
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.json"));
  EXPECT_EQ(ReadFileBytes(dir / "in3/pack.json"), packJSONFor(q.value, "2", ""));
}
#endif

TEST(NewPackerFolder, FolderAtPackJSONPathFailsWithoutLeftovers) {
  TempDir dir;
  CapturedLog log;
  std::filesystem::create_directories(dir / "in/pack.json");
  const Result<Packer> p = NewPackerFolder(log.scope(), dir / "in", "x", "", "1", false);
  ASSERT_TRUE(p.err);
  EXPECT_NE(log.line("can't write pack.json"), "") << log.text();
  EXPECT_NE(log.line("can't write pack.json").find("packJSONPath"), std::string::npos);
  // The one entry is the pack.json folder itself; a file left by the failed write would make it
  // two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "in"),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace brimlow::pack
