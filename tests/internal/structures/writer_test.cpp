#include "internal/structures/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "internal/platform/file.h"
#include "internal/utils/log.h"
#include "tests/support/captured_log.h"
#include "tests/support/pack_builder.h"
#include "tests/support/support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace brimlow::structures {
namespace {

using namespace std::string_literals;

using brimlow::testing::CapturedLog;
using brimlow::testing::Pattern;
using brimlow::testing::TableRecord;
using brimlow::testing::WriteFileBytes;

// A source file and the resource path it is packed under.
struct Source {
  std::string name;
  std::string content;
  std::string resPath;
};

// The writer's records for the listed paths and sizes.
PackFileList listOf(const std::vector<FileInfo>& files) {
  PackFileList list;
  for (const FileInfo& f : files) list.Add(f.Path, f.ResPath, f.Size);
  return list;
}

class FileInfoListTest : public ::testing::Test {
 protected:
  // Writes the sources into the temporary folder and lists them with the
  // sizes of their contents.
  std::vector<FileInfo> Prepare(const std::vector<Source>& sources) {
    std::vector<FileInfo> list;
    for (const Source& s : sources) {
      FileInfo f;
      f.Path = dir_ / s.name;
      testing::WriteFileBytes(f.Path, s.content);
      f.Size = static_cast<std::int64_t>(s.content.size());
      f.ResPath = s.resPath;
      list.push_back(f);
    }
    return list;
  }

  // Opens the pack, writes a stand-in header and then the list.
  Error WritePack(FileInfoList& list, const log::LogScope& log = {}) {
    Result<File> out = File::Open(PackPath(), File::Mode::ReadWriteCreate);
    EXPECT_FALSE(out.err) << out.err.message();
    const std::string header(PackageHeadersBytes::SizeOf, 'H');
    EXPECT_FALSE(out.value.WriteAll(header.data(), header.size()));
    const FileInfoList::Outcome written = list.Write(log, out.value, PackageHeadersBytes::SizeOf);
    sourceFailed_ = written.sourceFailed;
    EXPECT_FALSE(out.value.Close());
    return written.err;
  }

  std::string PackPath() const { return dir_ / "out.pack"; }
  std::string Pack() const { return testing::ReadFileBytes(PackPath()); }

  testing::TempDir dir_;
  bool sourceFailed_ = false;  // of the last WritePack
};

TEST_F(FileInfoListTest, LaysOutTableAndDataBackToBack) {
  const std::string h(88, 'H');
  const std::string nonAscii = "res://packs/id/Mauer-\xC3\xBC\xE6\x9D\xB1.png";  // 30 bytes
  const auto longPath = [](char c) { return "res://" + std::string(50000 - 6, c); };
  const struct {
    const char* name;
    std::vector<Source> sources;
    std::int64_t tableSize;
    std::string pack;
  } cases[] = {
      {"one file",
       {{"a.png", "0123456789", "res://packs/abcdefgh/a.png"}},
       62,
       h + TableRecord("res://packs/abcdefgh/a.png", 150, 10) + "0123456789"},
      {"two files",
       {{"a", "AAAAA", std::string(20, 'p')}, {"b", "BBBBBBB", std::string(30, 'q')}},
       122,
       h + TableRecord(std::string(20, 'p'), 210, 5) + TableRecord(std::string(30, 'q'), 215, 7) +
           "AAAAABBBBBBB"},
      {"empty file shares the next offset",
       {{"e", "", "res://e"}, {"f", "xyz", "res://f"}},
       86,
       h + TableRecord("res://e", 174, 0) + TableRecord("res://f", 174, 3) + "xyz"},
      {"non-ascii path counts bytes",
       {{"w", "w", nonAscii}},
       66,
       h + TableRecord(nonAscii, 154, 1) + "w"},
      {"empty path", {{"z", "zz", ""}}, 36, h + TableRecord("", 124, 2) + "zz"},
      {"table longer than one write",
       {{"l1", "1", longPath('p')}, {"l2", "22", longPath('q')}},
       2 * (36 + 50000),
       h + TableRecord(longPath('p'), 88 + 2 * (36 + 50000), 1) +
           TableRecord(longPath('q'), 88 + 2 * (36 + 50000) + 1, 2) + "122"},
      {"no files", {}, 0, h},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileInfoList list = NewFileInfoList(listOf(Prepare(c.sources)));
    EXPECT_EQ(list.Size, c.tableSize);
    ASSERT_EQ(list.FileList.size(), c.sources.size());
    ASSERT_FALSE(WritePack(list)) << c.name;
    const std::string pack = Pack();
    EXPECT_EQ(pack.size(), c.pack.size());
    EXPECT_TRUE(pack == c.pack);
  }
}

TEST_F(FileInfoListTest, OffsetsAreSixtyFourBit) {
  std::vector<FileInfo> in(3);
  in[0].Size = 5LL << 30;  // 5 GiB
  in[1].Size = 3;
  in[2].Size = 1;
  FileInfoList list = NewFileInfoList(listOf(in));
  {
    Result<File> out = File::Open(PackPath(), File::Mode::ReadWriteCreate);
    ASSERT_FALSE(out.err);
    ASSERT_FALSE(list.WriteHeaders({}, out.value, 100));
    ASSERT_FALSE(out.value.Close());
  }
  EXPECT_EQ(Pack(), TableRecord("", 100, 5ULL << 30) + TableRecord("", 100 + (5ULL << 30), 3) +
                        TableRecord("", 103 + (5ULL << 30), 1));
}

TEST_F(FileInfoListTest, CopiesFilesLargerThanTheBuffer) {
  // Larger than the copy buffer, large enough to be copied by the system,
  // and an empty file between them.
  const std::string big = Pattern(2 * 1024 * 1024 + 12345);
  const std::string huge = Pattern(9 * 1024 * 1024 + 4097);
  FileInfoList list = NewFileInfoList(listOf(Prepare({{"big", big, "res://big"},
                                                      {"empty", "", "res://empty"},
                                                      {"huge", huge, "res://huge"},
                                                      {"small", "tail", "res://small"}})));
  ASSERT_FALSE(WritePack(list));
  const std::string pack = Pack();
  const std::size_t data = 88 + static_cast<std::size_t>(list.Size);
  ASSERT_EQ(pack.size(), data + big.size() + huge.size() + 4);
  EXPECT_TRUE(pack.compare(data, big.size(), big) == 0);
  EXPECT_TRUE(pack.compare(data + big.size(), huge.size(), huge) == 0);
  EXPECT_EQ(pack.substr(data + big.size() + huge.size()), "tail");
}

// The table promises the listed sizes: a source of another length is
// refused before any of its bytes goes out, and so is a longer one found
// while copying, whose extra bytes never reach the pack.
TEST_F(FileInfoListTest, SourceOfAnotherSizeIsRefused) {
  const std::string large = Pattern(9 * 1024 * 1024);
  const struct {
    const char* name;
    std::string content;
    std::int64_t listedSize;
  } cases[] = {{"grown", "123456", 4},
               {"shrunk", "123456", 9},
               {"emptied", "", 3},
               {"grown, large", large, 8 * 1024 * 1024 + 3},
               {"shrunk, large", large, 9 * 1024 * 1024 + 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileInfo> in = Prepare({{"a", c.content, "res://a"}, {"b", "next", "res://b"}});
    in[0].Size = c.listedSize;
    FileInfoList list = NewFileInfoList(listOf(in));
    CapturedLog log(log::Level::Warn);
    const Error err = WritePack(list, log.scope());
    EXPECT_EQ(err.message(), "write of wrong size");
    EXPECT_FALSE(sourceFailed_);
    EXPECT_EQ(Pack().size(), 88 + static_cast<std::size_t>(list.Size));
    const std::string text = log.text();
    EXPECT_NE(text.find("failed to write file"), std::string::npos) << text;
    EXPECT_NE(text.find("expectedWriteSize\x1b[0m=" + std::to_string(c.listedSize)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("writeSize\x1b[0m=" + std::to_string(c.content.size())), std::string::npos)
        << text;
    EXPECT_NE(text.find("file\x1b[0m=" + log::QuoteIfNeeded(in[0].Path)), std::string::npos)
        << text;
  }
}

#ifdef __linux__
// Files whose length the system reports wrongly are what a file changing
// while it is copied looks like: /proc files claim 0 bytes and hold more,
// /sys attribute files claim a page and hold a line. Both are small, read
// whole before any of their bytes goes out: nothing of either reaches the
// pack.
TEST_F(FileInfoListTest, SourceThatChangesWhileCopiedIsCutAtItsListedSize) {
  const struct {
    const char* path;
    std::int64_t listedSize;
  } cases[] = {{"/proc/self/status", 0}, {"/sys/devices/system/cpu/online", 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Result<File> probe = File::Open(c.path, File::Mode::Read);
    if (probe.err || probe.value.Size().value != c.listedSize) {
      GTEST_SKIP() << c.path << " is not there as expected";
    }
    std::vector<FileInfo> in = Prepare({{"first", "1st", "res://first"}});
    FileInfo f;
    f.Path = c.path;
    f.Size = c.listedSize;
    f.ResPath = "res://x";
    in.push_back(f);
    FileInfoList list = NewFileInfoList(listOf(in));
    CapturedLog log(log::Level::Warn);
    EXPECT_EQ(WritePack(list, log.scope()).message(), "write of wrong size");
    EXPECT_EQ(Pack().substr(88 + static_cast<std::size_t>(list.Size)), "1st");
    EXPECT_NE(log.text().find("failed to write file"), std::string::npos) << log.text();
  }
}
#endif

#ifndef _WIN32
// A listed file that is now a symbolic link (to a device, to another file)
// or a FIFO is not read: nothing but regular files reaches a pack.
TEST_F(FileInfoListTest, SourceThatIsNoLongerARegularFileIsNotRead) {
  WriteFileBytes(dir_ / "other", "elsewhere");
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero.png");
  std::filesystem::create_symlink(dir_ / "other", dir_ / "link.png");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.png").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "folder.png");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"zero.png", ": is a symbolic link"},
               {"link.png", ": is a symbolic link"},
               {"fifo.png", ": not a regular file"},
               {"folder.png", ": not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileInfo> in = Prepare({{"first", "1st", "res://first"}});
    FileInfo f;
    f.Path = dir_ / c.name;
    f.Size = 9;
    f.ResPath = "res://x";
    in.push_back(f);
    FileInfoList list = NewFileInfoList(listOf(in));
    CapturedLog log(log::Level::Warn);
    const Error err = WritePack(list, log.scope());
    EXPECT_EQ(err.message(), "open " + f.Path + c.reason);
    EXPECT_TRUE(sourceFailed_);
    EXPECT_EQ(Pack().substr(88 + static_cast<std::size_t>(list.Size)), "1st");
    const std::string text = log.text();
    EXPECT_NE(text.find("error reading file"), std::string::npos) << text;
    EXPECT_NE(text.find("file\x1b[0m=" + log::QuoteIfNeeded(f.Path)), std::string::npos) << text;
  }
}
#endif

// The seam runs once the table is out and before any source is opened.
TEST_F(FileInfoListTest, BeforeFilesRunsBetweenTableAndData) {
  FileInfoList list = NewFileInfoList(listOf(Prepare({{"a", "old", "res://a"}})));
  std::size_t packSizeThen = 0;
  list.BeforeFiles = [&] {
    packSizeThen = Pack().size();
    testing::WriteFileBytes(list.FileList.SourcePath(0), "new");
  };
  ASSERT_FALSE(WritePack(list));
  EXPECT_EQ(packSizeThen, 88 + static_cast<std::size_t>(list.Size));
  EXPECT_EQ(Pack().substr(packSizeThen), "new");
}

TEST_F(FileInfoListTest, MissingSourceStopsAfterEarlierData) {
  std::vector<FileInfo> in =
      Prepare({{"a", "first", "res://a"}, {"gone", "x", "res://gone"}, {"c", "third", "res://c"}});
  testing::TempDir other;
  in[1].Path = other / "does-not-exist";
  FileInfoList list = NewFileInfoList(listOf(in));
  CapturedLog log(log::Level::Warn);
  const Error err = WritePack(list, log.scope());
  ASSERT_TRUE(err);
  EXPECT_EQ(Pack().substr(88 + static_cast<std::size_t>(list.Size)), "first");
  const std::string text = log.text();
  EXPECT_NE(text.find("error reading file"), std::string::npos) << text;
  EXPECT_NE(text.find("does-not-exist"), std::string::npos) << text;
  EXPECT_EQ(text.find("third"), std::string::npos) << text;
}

TEST_F(FileInfoListTest, WriteFailuresAreLoggedAndReturned) {
  // A small file goes through the copy buffer; a large one is first given
  // to the system, and the failure must still come out as a write error.
  for (const std::size_t size : {std::size_t{3}, std::size_t{9} << 20}) {
    FileInfoList list = NewFileInfoList(listOf(Prepare({{"a", Pattern(size), "res://a"}})));
    testing::WriteFileBytes(PackPath(), "");
    // A file opened for reading only refuses every write.
    for (const bool headers : {true, false}) {
      SCOPED_TRACE((headers ? "table, " : "data, ") + std::to_string(size));
      Result<File> out = File::Open(PackPath(), File::Mode::Read);
      ASSERT_FALSE(out.err);
      CapturedLog log(log::Level::Warn);
      const Error err = headers ? list.WriteHeaders(log.scope(), out.value, 88 + list.Size)
                                : list.WriteFiles(log.scope(), out.value).err;
      EXPECT_TRUE(err);
      EXPECT_NE(log.text().find("write error"), std::string::npos) << log.text();
      EXPECT_EQ(testing::ReadFileBytes(PackPath()), "");
    }
  }
}

TEST_F(FileInfoListTest, DebugLogTracesTheSteps) {
  FileInfoList list =
      NewFileInfoList(listOf(Prepare({{"a", "1", "res://a"}, {"b", "2", "res://b"}})));
  CapturedLog debug(log::Level::Debug);
  ASSERT_FALSE(WritePack(list, debug.scope()));
  const std::string text = debug.text();
  std::size_t at = 0;
  for (const std::string& step :
       {"updating offsets..."s, "writing files..."s, "writing file headers"s, "writing file data"s,
        "writing "s, "file\x1b[0m=" + log::QuoteIfNeeded(list.FileList.SourcePath(0)), "writing "s,
        "file\x1b[0m=" + log::QuoteIfNeeded(list.FileList.SourcePath(1))}) {
    const std::size_t found = text.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << step << "\n" << text;
    at = found + step.size();
  }

  CapturedLog quiet(log::Level::Warn);
  ASSERT_FALSE(WritePack(list, quiet.scope()));
  EXPECT_EQ(quiet.text(), "");
}

}  // namespace
}  // namespace brimlow::structures
