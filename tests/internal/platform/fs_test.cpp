/*
 * Runs the file system calls against real files, mostly in a fresh temporary folder for each test,
 * and compares both results and error texts. A test usually builds its files with one set of
 * helpers and looks at them through another, so that a fault shared by writing and reading does
 * not hide itself. ASSERT stops a test where later lines need the result; EXPECT lets it go on.
 * LongPathForm and Abs are checked as tables of input and wanted text. Permission bits, symbolic
 * links and very deep paths are tested only off Windows, UTF-8 failures only on it.
 */
#include "internal/platform/fs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "internal/base/path.h"
#include "internal/platform/file.h"
#include "tests/support/support.h"

namespace brimlow::fs {
namespace {

using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// Creates or truncates the file through File, so that long and non-ASCII
// names take the same way as in the programs, with the given permission
// bits (before the creation mask).
Error CreateWithContent(std::string_view p, std::string_view data, unsigned perm) {
  Result<File> opened = File::Open(p, File::Mode::ReadWriteCreate, perm);
  // Nothing was opened here, so there is nothing to close.
  if (opened.err) return opened.err;
  Error err = opened.value.WriteAll(data.data(), data.size());
  // Close runs even after a failed write, so the handle is not left open. The write error is
  // reported first because it came first; a close error counts only when the write went well.
  Error closeErr = opened.value.Close();
  if (err) return err;
  return closeErr;
}

#ifndef _WIN32
// Sets the creation mask for one test and puts the old one back.
class UmaskGuard {
 public:
  // umask returns the mask it replaces, so one call both sets the new value and saves the old one.
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  // The mask belongs to the whole process. Restoring it in the destructor also covers a test that
  // a failed ASSERT leaves early.
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

// Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the file
// type. When stat fails, the expectation reports the path and the zeroed struct gives 0.
unsigned ModeBits(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return static_cast<unsigned>(st.st_mode & 07777);
}
#endif

TEST(FsTest, NonAsciiNamesRoundTrip) {
  TempDir dir;
  const std::string name = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";  // "café 日本.txt"
  const std::string p = dir / name;
  ASSERT_FALSE(CreateWithContent(p, "hello", 0666));
  // Going through u8string makes the standard library read the bytes as UTF-8; a plain std::string
  // would be read in the code page on Windows. This checks the name on disk without the code under
  // test.
  EXPECT_TRUE(std::filesystem::exists(std::u8string(p.begin(), p.end())));

  const Result<FileStat> st = Stat(p);
  ASSERT_FALSE(st.err) << st.err.message();
  EXPECT_EQ(st.value.kind, Kind::Regular);
  EXPECT_EQ(st.value.size, 5u);

  const Result<std::string> data = ReadFile(p);
  ASSERT_FALSE(data.err) << data.err.message();
  EXPECT_EQ(data.value, "hello");

  const Result<std::vector<std::string>> names = ReadDirNames(dir.path());
  ASSERT_FALSE(names.err);
  // The name must come back byte for byte, and the list holds no "." or ".." entries.
  EXPECT_EQ(names.value, std::vector<std::string>{name});
}

TEST(FsTest, ErrorTextsNameOperationPathAndLowerCaseReason) {
  TempDir dir;
  const std::string missing = dir / "missing";
  // The whole text is compared: the operation, a blank, the path as given, a colon and the reason.
  // ReadFile and ReadDirNames say "open", since opening is the step that fails for them.
  EXPECT_EQ(Stat(missing).err.message(), "stat " + missing + ": no such file or directory");
  EXPECT_EQ(Lstat(missing).err.message(), "lstat " + missing + ": no such file or directory");
  EXPECT_EQ(ReadFile(missing).err.message(), "open " + missing + ": no such file or directory");
  EXPECT_EQ(ReadDirNames(missing).err.message(), "open " + missing + ": no such file or directory");
  EXPECT_EQ(Remove(missing).message(), "remove " + missing + ": no such file or directory");
  EXPECT_EQ(PathError("open", "x", std::make_error_code(std::errc::permission_denied)).message(),
            "open x: permission denied");
}

#ifndef _WIN32
TEST(FsTest, StatFollowsSymlinksLstatDoesNot) {
  TempDir dir;
  WriteFileBytes(dir / "target", "12345");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  // Nothing is ever made at "nowhere", so this link can be read itself but not followed.
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "dirlink").c_str()), 0);

  const Result<FileStat> followed = Stat(dir / "link");
  ASSERT_FALSE(followed.err);
  EXPECT_EQ(followed.value.kind, Kind::Regular);
  // 5 is the length of "12345" in the target. The link's own size would be the length of the path
  // stored in it.
  EXPECT_EQ(followed.value.size, 5u);

  const Result<FileStat> own = Lstat(dir / "link");
  ASSERT_FALSE(own.err);
  EXPECT_EQ(own.value.kind, Kind::Symlink);

  EXPECT_EQ(Stat(dir / "dirlink").value.kind, Kind::Directory);
  EXPECT_EQ(Lstat(dir / "dirlink").value.kind, Kind::Symlink);

  // A dangling link exists for Lstat only.
  EXPECT_TRUE(Stat(dir / "dangling").err);
  const Result<FileStat> dangling = Lstat(dir / "dangling");
  ASSERT_FALSE(dangling.err);
  EXPECT_EQ(dangling.value.kind, Kind::Symlink);

  EXPECT_EQ(Stat(dir.path()).value.kind, Kind::Directory);
}

TEST(FsTest, MkdirAll) {
  // With the mask fixed at 022, folders asked for with 0777 come out as 0755, whatever mask the
  // tests were started with.
  UmaskGuard mask(022);
  TempDir dir;
  const std::string deep = dir / "a/b/c";
  ASSERT_FALSE(MkdirAll(deep));
  EXPECT_EQ(Stat(deep).value.kind, Kind::Directory);
  // The parents made on the way get the same bits as the last folder.
  EXPECT_EQ(ModeBits(dir / "a"), 0755u);
  EXPECT_EQ(ModeBits(deep), 0755u);

  // Existing folders are fine, also with a trailing separator.
  EXPECT_FALSE(MkdirAll(deep));
  EXPECT_FALSE(MkdirAll(dir / "a/b/"));
  // Doubled separators and "." name no folder of their own: a and b are there already, so only c2
  // is new.
  EXPECT_FALSE(MkdirAll(dir / "a//b/./c2"));
  EXPECT_EQ(Stat(dir / "a/b/c2").value.kind, Kind::Directory);

  // A file in the way fails, whether it is the target or a parent.
  WriteFileBytes(dir / "file", "x");
  EXPECT_EQ(MkdirAll(dir / "file").message(), "mkdir " + (dir / "file") + ": not a directory");
  const Error through = MkdirAll(dir / "file/sub/deeper");
  ASSERT_TRUE(through);
  // Only the reason is checked, so the message may name any part of the path.
  EXPECT_NE(through.message().find("not a directory"), std::string::npos) << through.message();
  EXPECT_EQ(ReadFileBytes(dir / "file"), "x");
}

#ifndef _WIN32
// Depth costs neither stack nor memory: a chain as deep as the system can
// name is made, and a path far longer than that fails at once, making
// nothing.
TEST(FsTest, MkdirAllDeepPaths) {
  TempDir dir;
  std::string deep = dir.path();
  // Each round adds two bytes, so 300 levels add only 600: many folders, yet a path the system
  // still accepts whole.
  for (int i = 0; i < 300; ++i) deep += "/d";
  ASSERT_FALSE(MkdirAll(deep));
  EXPECT_EQ(Stat(deep).value.kind, Kind::Directory);

  std::string tooDeep = dir / "a";
  // 50000 rounds add 100000 bytes, far more than the system takes as one path.
  for (int i = 0; i < 50000; ++i) tooDeep += "/a";
  const Error err = MkdirAll(tooDeep);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("file name too long"), std::string::npos)
      << err.message().substr(0, 100);
  // The first level is missing too, which shows that the call did not make the upper folders
  // before it failed.
  EXPECT_TRUE(Stat(dir / "a").err);
}
#endif

TEST(FsTest, WriteFileAppliesModeBitsAndTruncates) {
  UmaskGuard mask(022);
  TempDir dir;
  struct ModeCase {
    const char* name;
    unsigned perm;
    unsigned want;
  };
  // The mask 022 takes write permission from group and others: 0666 becomes 0644 and 0777 becomes
  // 0755, while 0644 and 0600 have no such bits to lose.
  for (const ModeCase& c : {ModeCase{"data", 0666, 0644}, ModeCase{"pack.json", 0644, 0644},
                            ModeCase{"private", 0600, 0600}, ModeCase{"open", 0777, 0755}}) {
    const std::string p = dir / c.name;
    ASSERT_FALSE(CreateWithContent(p, "content", c.perm));
    EXPECT_EQ(ModeBits(p), c.want) << c.name;
  }

  const std::string p = dir / "data";
  ASSERT_FALSE(CreateWithContent(p, "a much longer first content", 0666));
  // The file already holds 27 bytes. Without truncation the old tail would remain after the five
  // new bytes, as "shorth longer first content".
  ASSERT_FALSE(CreateWithContent(p, "short", 0666));
  EXPECT_EQ(ReadFileBytes(p), "short");
  // Writing no bytes still empties the file, so the truncation comes from opening it and not from
  // the write.
  ASSERT_FALSE(CreateWithContent(p, "", 0666));
  EXPECT_EQ(ReadFileBytes(p), "");

  // Creating a file does not create its missing parent folders.
  EXPECT_TRUE(CreateWithContent(dir / "no/such/folder/f", "x", 0666));
}
#endif

TEST(FsTest, ReadDirNamesSortsByBytes) {
  TempDir dir;
  std::vector<std::string> created = {"b", "B", "a.png", "Z", "\xC3\xA9", "_x", "10", "9", "a"};
  // The order is by unsigned byte value: digits, capitals, underscore, small letters, then the
  // byte C3. "10" comes before "9" because '1' is less than '9', and "a" before "a.png" because it
  // is a prefix.
  std::vector<std::string> want = {"10", "9", "B", "Z", "_x", "a", "a.png", "b", "sub", "\xC3\xA9"};
#ifdef _WIN32
  // "B" and "b" are one name on Windows.
  std::erase(created, "B");
  std::erase(want, "B");
#endif
  for (const std::string& n : created) WriteFileBytes(dir / n, "");
  ASSERT_FALSE(MkdirAll(dir / "sub"));
  const Result<std::vector<std::string>> names = ReadDirNames(dir.path());
  ASSERT_FALSE(names.err) << names.err.message();
  EXPECT_EQ(names.value, want);

  const Result<std::vector<std::string>> empty = ReadDirNames(dir / "sub");
  ASSERT_FALSE(empty.err);
  EXPECT_TRUE(empty.value.empty());

  EXPECT_TRUE(ReadDirNames(dir / "a").err);  // a file, not a folder
}

TEST(FsTest, ReadFileReturnsExactBytes) {
  TempDir dir;
  std::string bytes;
  // As 7 is odd, i * 7 % 256 runs through all 256 byte values before it repeats (0, 7, 14, and 3
  // at i = 37). Zeros, line ends and bytes that are not UTF-8 must thus all come through
  // unchanged.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  WriteFileBytes(dir / "bin", bytes);
  const Result<std::string> got = ReadFile(dir / "bin");
  ASSERT_FALSE(got.err);
  EXPECT_EQ(got.value, bytes);
  WriteFileBytes(dir / "empty", "");
  EXPECT_EQ(ReadFile(dir / "empty").value, "");
  // The empty value alone would not tell an empty file from a failed read, so the error is checked
  // as well.
  EXPECT_FALSE(ReadFile(dir / "empty").err);
}

TEST(FsTest, Abs) {
  // u8string gives UTF-8 on Windows too. Its elements are char8_t, hence the copy into a
  // std::string in the next line.
  const std::u8string cwd8 = std::filesystem::current_path().u8string();
  const std::string cwd(cwd8.begin(), cwd8.end());
  struct AbsCase {
    std::string in, want;
  };
  // The paths are resolved as text, and the folders they name need not exist: "a/../b" loses its
  // "a" to "..", and "x/y/" its last separator. The empty path means the current folder, and a
  // root keeps its separator.
  const std::vector<AbsCase> cases = {
      {"", cwd},
      {".", cwd},
      {"a/../b", path::JoinList({cwd, "b"})},
      {"x/y/", path::JoinList({cwd, "x/y"})},
#ifndef _WIN32
      {"/x/../y//z/", "/y/z"},
      {"/", "/"},
#else
      {"C:\\x\\..\\y//z\\", "C:\\y\\z"},
      {"a\\b/c", path::JoinList({cwd, "a", "b", "c"})},
      // The current drive's root, and the current folder of a drive.
      {"\\x\\y", std::string(path::VolumeName(cwd)) + "\\x\\y"},
      {"/x", std::string(path::VolumeName(cwd)) + "\\x"},
      {std::string(path::VolumeName(cwd)) + "x", path::JoinList({cwd, "x"})},
#endif
  };
  for (const AbsCase& c : cases) {
    const Result<std::string> got = Abs(c.in);
    ASSERT_FALSE(got.err) << c.in;
    EXPECT_EQ(got.value, c.want) << c.in;
    EXPECT_TRUE(path::IsAbs(got.value)) << c.in;
  }
}

// A destination is read the way the system reads a path it is given; what
// would then be created under a name Windows can not use is refused.
TEST(FsTest, AbsDestination) {
  const std::u8string cwd8 = std::filesystem::current_path().u8string();
  const std::string cwd(cwd8.begin(), cwd8.end());
  const struct {
    std::string in, want;  // want "" when refused
    const char* why = "";
  } cases[] = {
      {"dest", path::JoinList({cwd, "dest"})},
#ifdef _WIN32
      {"dest.", path::JoinList({cwd, "dest"})},
      {"dest . .", path::JoinList({cwd, "dest"})},
      {"x\\y ", path::JoinList({cwd, "x", "y"})},
      {"CON", "", "\"CON\" is a reserved device name on Windows"},
      {"nul", "", "\"nul\" is a reserved device name on Windows"},
      {"x\\nul\\y", "", "\"nul\" is a reserved device name on Windows"},
      {"x\\LPT1.txt\\y", "", "\"LPT1.txt\" is a reserved device name on Windows"},
      {"x \\y", "", "\"x \" ends in a dot or blank, which Windows drops"},
#else
      {"dest.", path::JoinList({cwd, "dest."})},
      {"CON/x ", path::JoinList({cwd, "CON/x "})},
#endif
  };
  for (const auto& c : cases) {
    const Result<std::string> got = AbsDestination(c.in);
    // An empty want marks a refusal. For "CON" the message has to begin with "mkdir " and end in
    // the quoted component and the reason; the path between them is left unchecked.
    if (c.want.empty()) {
      ASSERT_TRUE(got.err) << c.in << " gave " << got.value;
      EXPECT_THAT(got.err.message(), ::testing::StartsWith("mkdir ")) << c.in;
      EXPECT_THAT(got.err.message(), ::testing::EndsWith(std::string(": ") + c.why)) << c.in;
    } else {
      ASSERT_FALSE(got.err) << c.in << ": " << got.err.message();
      EXPECT_EQ(got.value, c.want) << c.in;
    }
  }
}

TEST(FsTest, RenameAndRemove) {
  TempDir dir;
  WriteFileBytes(dir / "a", "payload");
  ASSERT_FALSE(Rename(dir / "a", dir / "b"));
  EXPECT_TRUE(Lstat(dir / "a").err);
  EXPECT_EQ(ReadFileBytes(dir / "b"), "payload");
  // The first rename took "a" away, so a second one has no source and must fail.
  EXPECT_TRUE(Rename(dir / "a", dir / "c"));

  ASSERT_FALSE(MkdirAll(dir / "full/inner"));
  // Remove does not descend into folders, so "inner" has to go before "full" can.
  EXPECT_TRUE(Remove(dir / "full"));  // not empty
  EXPECT_FALSE(Remove(dir / "full/inner"));
  EXPECT_FALSE(Remove(dir / "full"));
  EXPECT_FALSE(Remove(dir / "b"));
  EXPECT_TRUE(Lstat(dir / "b").err);
  // Removing what is already gone is an error, not a silent success.
  EXPECT_TRUE(Remove(dir / "b"));
}

TEST(FsTest, LongPathForm) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"C:\\Packs\\Stone", "\\\\?\\C:\\Packs\\Stone"},
      {"c:/a//b/./c/../d\\", "\\\\?\\c:\\a\\b\\d"},
      {"C:\\", "\\\\?\\C:\\"},
      {"\\\\server\\share\\maps\\x.png", "\\\\?\\UNC\\server\\share\\maps\\x.png"},
      {"//server/share/a/../b", "\\\\?\\UNC\\server\\share\\b"},
      // Already in a device form, relative or relative to a drive: as given.
      {"\\\\?\\C:\\x\\..\\y", "\\\\?\\C:\\x\\..\\y"},
      {"\\\\?\\UNC\\s\\h\\x", "\\\\?\\UNC\\s\\h\\x"},
      {"\\\\.\\CON", "\\\\.\\CON"},
      {"a\\b", "a\\b"},
      {"C:x", "C:x"},
      {"\\x", "\\x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LongPathForm(c.in), c.want) << c.in;
}

// Paths longer than the system's classic limit of 260 characters work for
// every operation.
TEST(FsTest, PathsBeyondTheClassicLengthLimit) {
  TempDir dir;
  // Each step adds a separator and 40 letters, 41 bytes, until the path has at least 320. The
  // single names stay short, so only the total length is put to the test.
  std::string deep = dir.path();
  while (deep.size() < 320) deep = path::Join(deep, std::string(40, 'd'));
  ASSERT_FALSE(MkdirAll(deep));
  const std::string file = path::Join(deep, "a.png");
  ASSERT_FALSE(CreateWithContent(file, "payload", 0666));
  const Result<FileStat> st = Stat(file);
  ASSERT_FALSE(st.err) << st.err.message();
  EXPECT_EQ(st.value.size, 7u);
  EXPECT_EQ(Lstat(deep).value.kind, Kind::Directory);
  const Result<std::vector<std::string>> names = ReadDirNames(deep);
  ASSERT_FALSE(names.err) << names.err.message();
  EXPECT_EQ(names.value, std::vector<std::string>{"a.png"});
  EXPECT_EQ(ReadFile(file).value, "payload");
  ASSERT_FALSE(Rename(file, path::Join(deep, "b.png")));
  EXPECT_FALSE(Remove(path::Join(deep, "b.png")));
  EXPECT_TRUE(ReadDirNames(deep).value.empty());
}

#ifdef _WIN32
// Text that is not UTF-8 can not name a file on Windows: every operation
// fails with an error, none throws.
TEST(FsTest, PathsThatAreNotUtf8AreErrors) {
  TempDir dir;
  // The bytes FF and FE occur nowhere in valid UTF-8.
  const std::string bad = dir / "\xFF\xFE.png";
  const auto failure = [&bad](const char* op) {
    return PathError(op, bad, std::make_error_code(std::errc::illegal_byte_sequence)).message();
  };
  EXPECT_EQ(ToWide("open", bad).err.message(), failure("open"));
  EXPECT_EQ(Stat(bad).err.message(), failure("stat"));
  EXPECT_EQ(Lstat(bad).err.message(), failure("lstat"));
  // MkdirAll and Rename are checked only for failing; their texts are left open.
  EXPECT_TRUE(MkdirAll(bad + "\\sub"));
  EXPECT_EQ(ReadDirNames(bad).err.message(), failure("open"));
  EXPECT_EQ(ReadFile(bad).err.message(), failure("open"));
  EXPECT_EQ(CreateWithContent(bad, "x", 0666).message(), failure("open"));
  EXPECT_EQ(Remove(bad).message(), failure("remove"));
  EXPECT_TRUE(Rename(dir / "x", bad));
  // The length 3 keeps the zero byte inside the string. A Windows call would take the name to end
  // there and open "a", so it is refused, with a reason of its own.
  EXPECT_EQ(
      ToWide("open", std::string("a\0b", 3)).err.message(),
      PathError("open", std::string("a\0b", 3), std::make_error_code(std::errc::invalid_argument))
          .message());
  // None of the failed calls, the creating ones included, may leave an entry behind.
  EXPECT_TRUE(ReadDirNames(dir.path()).value.empty());
}
#endif

}  // namespace
}  // namespace brimlow::fs
