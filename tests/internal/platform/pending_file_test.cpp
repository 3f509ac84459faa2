/*
 * Checks that a pending file takes the target's name only on Commit, and that it vanishes when it
 * is destroyed without one. Each test opens a temporary folder, creates the pending file in it,
 * writes through file() and then compares the folder's full listing and contents. The two main
 * tests run over both ways of creating one, through the table of forms. Listing the whole folder
 * is what reveals temporary files left behind.
 */
#include "internal/platform/pending_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "internal/platform/dir.h"
#include "tests/support/support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace brimlow::fs {
namespace {

using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// Directory iteration has no fixed order, so the names are sorted before they are compared. Names
// that begin with a dot are listed too, which the checks for temporary files rely on.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::u8path(folder))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The two ways to make one: beside a path, and by name in an open folder.
struct Form {
  const char* name;
  // Both forms take the open folder and a bare file name, so the tests can call them alike.
  std::function<Result<PendingFile>(const Dir&, const std::string&)> create;
};

const Form kForms[] = {
    {"beside a path",
     [](const Dir& folder, const std::string& target) {
       // The folder and the name are joined to a path here, while the other form hands over the
       // open folder itself.
       return PendingFile::Create(folder.Child(target), 0666);
     }},
    {"in a folder",
     [](const Dir& folder, const std::string& target) {
       return PendingFile::CreateIn(folder, target);
     }},
};

TEST(PendingFileTest, ReplacesTheTargetOnlyWhenCommitted) {
  // The longest usable name, and a short one.
  const std::string names[] = {"pack.json", std::string(251, 'n') + ".png"};
  // The long name has 251 + 4 = 255 bytes, the usual limit for one name, so a temporary name made
  // by adding to the target's would not fit.
  for (const Form& form : kForms) {
    for (const std::string& target : names) {
      for (const bool existed : {false, true}) {
        for (const bool commit : {false, true}) {
          SCOPED_TRACE(::testing::Message() << form.name << ", " << target.size() << " bytes"
                                            << (existed ? ", replacing" : ", new")
                                            << (commit ? ", committed" : ", dropped"));
          TempDir dir;
          if (existed) WriteFileBytes(dir / target, "old");
          Result<Dir> folder = Dir::Open(dir.path());
          ASSERT_FALSE(folder.err) << folder.err.message();
          {
            // The inner block ends the pending file's life before the folder is listed: without a
            // Commit, its destructor has to remove the temporary file.
            Result<PendingFile> pending = form.create(folder.value, target);
            ASSERT_FALSE(pending.err) << pending.err.message();
            ASSERT_FALSE(pending.value.file().WriteAll("new", 3));
            // The target is untouched while the file is written.
            if (existed) {
              EXPECT_EQ(ReadFileBytes(dir / target), "old");
            }
            if (commit) {
              ASSERT_FALSE(pending.value.Commit());
            }
          }
          // Nothing but the target is left, in one state or the other.
          const bool present = existed || commit;
          // Only a new file that was dropped leaves the folder empty; the other three combinations
          // leave exactly the target.
          EXPECT_EQ(Names(dir.path()),
                    present ? std::vector<std::string>{target} : std::vector<std::string>{});
          if (present) {
            EXPECT_EQ(ReadFileBytes(dir / target), commit ? "new" : "old");
          }
        }
      }
    }
  }
}

#ifndef _WIN32
// A replacement keeps the permission bits of the file it replaces, whatever
// the bits asked for and the creation mask.
TEST(PendingFileTest, ReplacementKeepsTheModeOfTheReplacedFile) {
  for (const Form& form : kForms) {
    // 0600 and 0640 are narrower than the 0666 asked for by path, 0755 has execute bits that it
    // lacks, and 0444 makes the target read-only, which must not prevent its replacement.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}}) {
      SCOPED_TRACE(::testing::Message() << form.name << ", mode 0" << std::oct << mode);
      TempDir dir;
      const std::string target = dir / "a.brimlow_pack";
      WriteFileBytes(target, "old");
      // chmod is not subject to the creation mask, so the old file has exactly this mode.
      ASSERT_EQ(::chmod(target.c_str(), mode), 0);
      Result<Dir> folder = Dir::Open(dir.path());
      ASSERT_FALSE(folder.err) << folder.err.message();
      Result<PendingFile> pending = form.create(folder.value, "a.brimlow_pack");
      ASSERT_FALSE(pending.err) << pending.err.message();
      ASSERT_FALSE(pending.value.file().WriteAll("new", 3));
      ASSERT_FALSE(pending.value.Commit());
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      EXPECT_EQ(ReadFileBytes(target), "new");
    }
  }
}
#endif

TEST(PendingFileTest, ShortNamesAlreadyTakenArePassedOver) {
  TempDir dir;
  WriteFileBytes(dir / ".brimlow-0.tmp", "someone else's");
  // A folder blocks a name just as a file does, so with 0 and 1 taken the pending file has to use
  // 2.
  std::filesystem::create_directory(std::filesystem::u8path(dir / ".brimlow-1.tmp"));
  Result<Dir> folder = Dir::Open(dir.path());
  ASSERT_FALSE(folder.err) << folder.err.message();
  Result<PendingFile> pending = PendingFile::CreateIn(folder.value, "a.png");
  ASSERT_FALSE(pending.err) << pending.err.message();
  // Before Commit the data exists only under the temporary name, and "a.png" is not there yet.
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{".brimlow-0.tmp", ".brimlow-1.tmp", ".brimlow-2.tmp"}));
  ASSERT_FALSE(pending.value.Commit());
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{".brimlow-0.tmp", ".brimlow-1.tmp", "a.png"}));
  EXPECT_EQ(ReadFileBytes(dir / ".brimlow-0.tmp"), "someone else's");
}

}  // namespace
}  // namespace brimlow::fs
