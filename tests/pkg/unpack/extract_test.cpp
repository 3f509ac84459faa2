#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/file.h"
#include "internal/platform/fs.h"
#include "internal/utils/utils.h"
#include "pkg/unpack/unpacker.h"
#include "tests/pkg/unpack/unpack_fixture.h"
#include "tests/support/support.h"

namespace brimlow::unpack {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace brimlow::unpack::testing;
using brimlow::testing::Pattern;
using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// Every file below `root`, as paths relative to it, in byte order per folder.
std::vector<std::string> ListFiles(const std::string& root, const std::string& rel = "") {
  std::vector<std::string> out;
  const std::string dir = rel.empty() ? root : root + "/" + rel;
  for (const std::string& name : fs::ReadDirNames(dir).value) {
    const std::string childRel = rel.empty() ? name : rel + "/" + name;
    if (utils::DirExists(root + "/" + childRel)) {
      for (std::string& f : ListFiles(root, childRel)) out.push_back(std::move(f));
    } else {
      out.push_back(childRel);
    }
  }
  return out;
}

const std::string kBig = Pattern((3 << 20) + 17);

std::vector<PackEntry> StonePack() {
  return {
      {"res://packs/abcdefgh.json", "{\"name\":\"Stone\",\"id\":\"abcdefgh\"}"},
      {"res://packs/abcdefgh/pack.json", "{\"name\":\"Stone\",\"id\":\"abcdefgh\"}"},
      {"res://packs/abcdefgh/walls/a.png", "0123456789"},
      {"res://packs/abcdefgh/walls/empty.wall", ""},
      {"res://packs/abcdefgh/tiles/deep/big.png", kBig},
  };
}

Error Extract(const log::LogScope& log, const std::string& pack, const std::string& out,
              bool overwrite = false, bool rip = false, std::size_t maxRead = 0) {
  Unpacker u = NewUnpacker(log, "Stone");
  u.Overwrite = overwrite;
  u.RipTextures = rip;
  MemorySource source(pack, maxRead);
  return u.ExtractPackage(source, out);
}

TEST(ExtractTest, RoundTripWritesEveryFileButTheMetadataCopy) {
  // Whole reads, and reads that return a few bytes less than a chunk.
  for (const std::size_t maxRead :
       {std::size_t{0}, std::size_t{(1 << 20) - 3}, std::size_t{4097}}) {
    SCOPED_TRACE(maxRead);
    TempDir td;
    CapturedLog log;
    ASSERT_FALSE(Extract(log.scope(), BuildPack(StonePack()), td / "out", false, false, maxRead));
    EXPECT_EQ(ListFiles(td / "out"),
              (std::vector<std::string>{"Stone/pack.json", "Stone/tiles/deep/big.png",
                                        "Stone/walls/a.png", "Stone/walls/empty.wall"}));
    for (const PackEntry& e : StonePack()) {
      if (e.path.ends_with("abcdefgh.json")) continue;
      EXPECT_EQ(ReadFileBytes(td / ("out/Stone/" + e.path.substr(21))), e.data) << e.path;
    }
    const std::string text = log.plain();
    EXPECT_THAT(text, HasSubstr("INFO[0000] unpacking complete"));
    EXPECT_THAT(text, HasSubstr("writing file"));
    EXPECT_THAT(text, Not(HasSubstr("packedPath=\"res://packs/abcdefgh.json\"")));
  }
}

TEST(ExtractTest, ExistingFileNeedsOverwrite) {
  TempDir td;
  const std::string out = td / "out";
  ASSERT_FALSE(Extract(log::LogScope(), BuildPack(StonePack()), out));

  std::vector<PackEntry> changed = StonePack();
  changed[1].data = "{\"name\":\"Stone\",\"id\":\"abcdefgh\",\"version\":\"2\"}";
  changed[2].data = "new";
  const std::string pack = BuildPack(changed);
  {
    CapturedLog log;
    const Error err = Extract(log.scope(), pack, out);
    EXPECT_EQ(err.message(), "file exists");
    EXPECT_THAT(log.plain(),
                HasSubstr("file already exists at destination and Overwrite not enabled"));
    EXPECT_EQ(ReadFileBytes(out + "/Stone/walls/a.png"), "0123456789");
  }
  {
    CapturedLog log;
    ASSERT_FALSE(Extract(log.scope(), pack, out, true));
    EXPECT_THAT(log.plain(), HasSubstr("WARN[0000] overwriting file"));
    EXPECT_EQ(ReadFileBytes(out + "/Stone/walls/a.png"), "new");
    EXPECT_EQ(ReadFileBytes(out + "/Stone/pack.json"), changed[1].data);
    EXPECT_EQ(ListFiles(out).size(), 4u);  // no temporary file left behind
  }
}

// Alone on its console the program asks before replacing files, with
// their number, counted before anything is written.
TEST(ExtractTest, AskedBeforeReplacingFilesAlreadyThere) {
  TempDir td;
  const std::string out = td / "out";
  std::vector<PackEntry> changed = StonePack();
  changed[2].data = "new";
  const std::string pack = BuildPack(changed);
  const auto extract = [&](bool answer, std::vector<std::uint64_t>& asked) {
    Unpacker u = NewUnpacker(log::LogScope(), "Stone");
    u.AskReplace = [&](std::uint64_t files) {
      asked.push_back(files);
      return answer;
    };
    MemorySource source(pack, 0);
    return u.ExtractPackage(source, out);
  };
  std::vector<std::uint64_t> asked;
  ASSERT_FALSE(extract(false, asked));  // nothing there: no question
  EXPECT_EQ(asked, std::vector<std::uint64_t>{});

  ASSERT_FALSE(Extract(log::LogScope(), BuildPack(StonePack()), out, true));
  std::filesystem::remove(out + "/Stone/tiles/deep/big.png");
  // No keeps them: the run ends at once, not as a failure, with nothing written.
  EXPECT_FALSE(extract(false, asked));
  EXPECT_EQ(asked, std::vector<std::uint64_t>{3});  // pack.json, a.png, empty.wall
  EXPECT_EQ(ReadFileBytes(out + "/Stone/walls/a.png"), "0123456789");
  EXPECT_FALSE(std::filesystem::exists(out + "/Stone/tiles/deep/big.png"));

  asked.clear();
  ASSERT_FALSE(extract(true, asked));
  EXPECT_EQ(asked, std::vector<std::uint64_t>{3});
  EXPECT_EQ(ReadFileBytes(out + "/Stone/walls/a.png"), "new");
  EXPECT_EQ(ListFiles(out).size(), 4u);
}

// A replaced file is written under a short temporary name: names up to
// the file system's longest (255 bytes) under a long pack name are
// replaced, and files left beside a target, with the names temporary files
// have or had, change nothing.
TEST(ExtractTest, OverwriteReplacesFilesOfEveryUsableNameLength) {
  std::vector<std::pair<std::string, std::string>> setups = {{"Stone", "a.png"}};
#ifndef _WIN32
  // On Windows such paths exceed the classic path length limit.
  setups.emplace_back(std::string(230, 'P'), std::string(251, 'n') + ".png");
#endif
  for (const auto& [packName, fileName] : setups) {
    SCOPED_TRACE(fileName.size());
    TempDir td;
    const std::string folder = td / ("out/" + packName);
    std::vector<std::string> leftovers = {".brimlow-0.tmp"};
    if (fileName.size() + 5 <= 255) leftovers.push_back(fileName + ".tmp0");
    for (const std::string& l : leftovers) WriteFileBytes(folder + "/" + l, "left over");
    const std::string stored = "res://packs/abcdefgh/" + fileName;
    for (const std::string data : {"first", "second"}) {
      CapturedLog log;
      Unpacker u = NewUnpacker(log.scope(), packName);
      u.Overwrite = true;
      MemorySource source(BuildPack({{stored, data}}));
      ASSERT_FALSE(u.ExtractPackage(source, td / "out")) << log.plain();
      EXPECT_EQ(ReadFileBytes(folder + "/" + fileName), data);
    }
    for (const std::string& l : leftovers) EXPECT_EQ(ReadFileBytes(folder + "/" + l), "left over");
    EXPECT_EQ(ListFiles(folder).size(), leftovers.size() + 1);  // no temporary file of ours left
  }
}

TEST(ExtractTest, FailedEntryLeavesNoPartialFileAndKeepsTheOldOne) {
  const auto built = LayOutPack(StonePack());
  const std::string& pack = built.bytes;
  const auto bigStart = static_cast<std::int64_t>(built.offsets[4]);
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed);
    TempDir td;
    const std::string out = td / "out";
    const std::string target = out + "/Stone/tiles/deep/big.png";
    if (existed) WriteFileBytes(target, "old contents");

    CapturedLog log;
    Unpacker u = NewUnpacker(log.scope(), "Stone");
    u.Overwrite = true;
    // The read breaks off in the middle of the big entry's second chunk.
    FaultySource source(pack, bigStart + (1 << 20) + 100, -1);
    const Error err = u.ExtractPackage(source, out);
    EXPECT_EQ(err.message(), "input/output error");
    EXPECT_THAT(log.plain(), HasSubstr("ERRO[0000] read error"));
    EXPECT_EQ(utils::FileExists(target), existed);
    if (existed) {
      EXPECT_EQ(ReadFileBytes(target), "old contents");
    }
    EXPECT_THAT(ListFiles(out + "/Stone/tiles/deep"),
                existed ? std::vector<std::string>{"big.png"} : std::vector<std::string>{});
    // Entries before the failure stay.
    EXPECT_EQ(ReadFileBytes(out + "/Stone/walls/a.png"), "0123456789");
  }
}

// Small entries are read ahead together: a read that fails part way still
// gives the entries whose bytes came before it, and the entry it cuts
// leaves nothing behind.
TEST(ExtractTest, ReadFailureAmongSmallEntries) {
  const auto built = LayOutPack({{"res://packs/abcdefgh/a.png", "0123456789"},
                                 {"res://packs/abcdefgh/b.png", "abcdefghij"},
                                 {"res://packs/abcdefgh/c.png", "ABCDEFGHIJ"}});
  for (const std::size_t cut : {std::size_t{0}, std::size_t{4}}) {
    SCOPED_TRACE(cut);
    TempDir td;
    CapturedLog log;
    FaultySource source(built.bytes, static_cast<std::int64_t>(built.offsets[1] + cut), -1);
    const Error err = NewUnpacker(log.scope(), "Stone").ExtractPackage(source, td / "out");
    EXPECT_EQ(err.message(), "input/output error");
    EXPECT_THAT(log.plain(), HasSubstr("ERRO[0000] read error"));
    EXPECT_THAT(log.plain(), HasSubstr("error=\"input/output error\" offset=" +
                                       std::to_string(built.offsets[1]) +
                                       " packedPath=\"res://packs/abcdefgh/b.png\""));
    EXPECT_THAT(ListFiles(td / "out/Stone"), ElementsAre("a.png"));
    EXPECT_EQ(ReadFileBytes(td / "out/Stone/a.png"), "0123456789");
  }
}

TEST(ExtractTest, FailedSeekEndsTheExtraction) {
  const auto built =
      LayOutPack({{"res://packs/abcdefgh/a.png", "0123"}, {"res://packs/abcdefgh/b.png", "45"}});
  const std::string& pack = built.bytes;
  const auto offset = static_cast<std::int64_t>(built.offsets[0]);
  TempDir td;
  CapturedLog log;
  FaultySource source(pack, -1, offset);
  const Error err = NewUnpacker(log.scope(), "Stone").ExtractPackage(source, td / "out");
  EXPECT_EQ(err.message(), "seek refused");
  EXPECT_THAT(log.plain(), HasSubstr("ERRO[0000] can not seek to offset for file data"));
  EXPECT_THAT(log.plain(), HasSubstr("error=\"seek refused\""));
  // Nothing is written from the wrong place, and nothing after it.
  EXPECT_THAT(ListFiles(td / "out/Stone"), ElementsAre());
}

// Reads that the input serves from memory, while the file it names for
// copies by the system is one that cannot be copied from (a folder).
class UncopyableFileSource final : public ByteSource {
 public:
  UncopyableFileSource(std::string data, File& folder) : inner_(std::move(data)), folder_(folder) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override { return inner_.Read(buf, n); }
  Result<std::int64_t> Seek(std::int64_t offset, Whence whence) override {
    return inner_.Seek(offset, whence);
  }
  Result<std::int64_t> Size() override { return inner_.Size(); }
  File* file() override { return &folder_; }

 private:
  MemorySource inner_;
  File& folder_;
};

// Entries whose data lie out of table order, share bytes or are empty, in
// folders visited in turn, arrive whole from a pack in memory, from a pack
// file (where the system copies short entries), and from an input whose
// file the system cannot copy from. Small entries are read ahead: entries
// start inside what was read and end past it, large (two.png) and small
// (s5.png), and one lies inside it, behind the entry before.
TEST(ExtractTest, EveryEntryArrivesWholeWhereverItsDataLie) {
  std::vector<PackEntry> entries = {
      {"res://packs/abcdefgh/a/one.png", Pattern(1000)},
      {"res://packs/abcdefgh/b/two.png", Pattern(300000)},
      {"res://packs/abcdefgh/a/empty.png", ""},
      {"res://packs/abcdefgh/b/again.png", std::string(1000, 'x')},
      {"res://packs/abcdefgh/a/three.png", Pattern(5000).substr(17)},
      {"res://packs/abcdefgh/c/s1.png", Pattern(30000)},
      {"res://packs/abcdefgh/c/s2.png", Pattern(30001)},
      {"res://packs/abcdefgh/c/s3.png", Pattern(30002)},
      {"res://packs/abcdefgh/c/s4.png", Pattern(30003)},
      {"res://packs/abcdefgh/c/s5.png", Pattern(20000).substr(5)},
      {"res://packs/abcdefgh/c/inside.png", std::string(100, 'y')},
      // d/a.png keeps the first 100 bytes of this run as its own.
      {"res://packs/abcdefgh/d/a.png", Pattern(300 << 10)},
      {"res://packs/abcdefgh/d/big.png", ""},
      {"res://packs/abcdefgh/d/c.png", ""},
      {"res://packs/abcdefgh/d/d.png", ""},
      {"res://packs/abcdefgh/d/e.png", ""},
      {"res://packs/abcdefgh/d/f.png", ""},
  };
  const std::vector<std::uint64_t> offsets = LayOutPack(entries).offsets;
  // again.png reads the bytes of one.png, behind the entries before it;
  // inside.png some of those of s4.png.
  entries[3].offset = offsets[0];
  entries[10].offset = offsets[8] + 10;
  // Small d/a.png at X is read ahead; d/big.png at X + 200 KiB is sought
  // past that, and d/c.png at X + 100 KiB lies back inside what was read
  // ahead before the seek, which must serve it no more. Then d/d.png at X
  // is read ahead again, d/e.png at X + 100 KiB starts in that piece and
  // goes on past it, and d/f.png at X + 110 KiB lies back inside the piece
  // that the input has left behind.
  const std::string run = entries[11].data;
  const std::vector<std::pair<std::size_t, std::size_t>> at = {
      {0, 100}, {200 << 10, 100 << 10}, {100 << 10, 60 << 10},
      {0, 100}, {100 << 10, 60 << 10},  {110 << 10, 30 << 10}};
  for (std::size_t i = 0; i < at.size(); ++i) {
    entries[11 + i].offset = offsets[11] + at[i].first;
    entries[11 + i].size = at[i].second;
  }
  const std::string pack = BuildPack(entries);
  entries[3].data = entries[0].data;
  entries[10].data = entries[8].data.substr(10, 100);
  for (std::size_t i = 0; i < at.size(); ++i) {
    entries[11 + i].data = run.substr(at[i].first, at[i].second);
  }

  TempDir td;
  WriteFileBytes(td / "pack.bin", pack);
  Result<File> packFile = File::Open(td / "pack.bin", File::Mode::Read);
  ASSERT_FALSE(packFile.err);
  Result<File> folder = File::Open(td.path(), File::Mode::Read);  // not on Windows

  std::vector<std::pair<std::string, std::unique_ptr<ByteSource>>> sources;
  sources.emplace_back("memory", std::make_unique<MemorySource>(pack, 4093));
  sources.emplace_back("file", std::make_unique<FileSource>(packFile.value));
  if (!folder.err) {
    sources.emplace_back("uncopyable", std::make_unique<UncopyableFileSource>(pack, folder.value));
  }
  for (auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    const std::string out = td / ("out-" + name);
    CapturedLog log;
    ASSERT_FALSE(NewUnpacker(log.scope(), "Stone").ExtractPackage(*source, out)) << log.plain();
    for (const PackEntry& e : entries) {
      EXPECT_TRUE(ReadFileBytes(out + "/Stone/" + e.path.substr(21)) == e.data) << e.path;
    }
    EXPECT_EQ(ListFiles(out).size(), entries.size());
  }
}

// What stands at an entry's path and is no file is never replaced, with or
// without -overwrite.
TEST(ExtractTest, SomethingOtherThanAFileInTheWay) {
  const std::string pack = BuildPack({{"res://packs/abcdefgh/a.png", "0123"}});
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    TempDir td;
    WriteFileBytes(td / "out/Stone/a.png/inside", "kept");
    CapturedLog log;
    const Error err = Extract(log.scope(), pack, td / "out", overwrite);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), HasSubstr("a.png"));
    EXPECT_THAT(log.plain(), HasSubstr("can not open file for writing"));
    EXPECT_THAT(log.plain(), Not(HasSubstr("overwriting file")));
    EXPECT_EQ(ReadFileBytes(td / "out/Stone/a.png/inside"), "kept");
  }
}

TEST(ExtractTest, RipTexturesConvertsOnlyPlainTexEntries) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR-and-pixels" +
                          std::string("IEND\xae\x42\x60\x82", 8);
  const std::string tex = std::string(12, 'h') + png + "trailing";
  const std::string nul2("\0\0", 2);
  struct Case {
    bool rip;
    std::string stored;
    std::string data;
    std::string written;
    std::string contents;
  };
  const std::vector<Case> cases = {
      {false, "res://packs/abcdefgh/x.tex", tex, "x.tex", tex},
      {true, "res://packs/abcdefgh/x.tex", tex, "x.png", png},
      {true, "res://packs/abcdefgh/x.tex" + nul2, tex, "x.tex", tex},
      {true, "res://packs/abcdefgh/x.TEX", tex, "x.TEX", tex},
      {true, "res://packs/abcdefgh/x.tex", "no image here", "x.tex", "no image here"},
      {true, "res://packs/abcdefgh/x.png", png, "x.png", png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + (c.rip ? " with riptex" : ""));
    TempDir td;
    ASSERT_FALSE(
        Extract(log::LogScope(), BuildPack({{c.stored, c.data}}), td / "out", false, c.rip));
    EXPECT_THAT(ListFiles(td / "out/Stone"), ElementsAre(c.written));
    EXPECT_EQ(ReadFileBytes(td / ("out/Stone/" + c.written)), c.contents);
  }
}

// `entries` with the offset and size stored for entry `i` replaced.
std::string WithRange(std::vector<PackEntry> entries, std::size_t i, std::uint64_t offset,
                      std::uint64_t size) {
  entries[i].offset = offset;
  entries[i].size = size;
  return BuildPack(entries);
}

TEST(ExtractTest, HostileEntriesAreRefusedBeforeAnythingIsWritten) {
  const std::vector<PackEntry> good = {{"res://packs/abcdefgh/a.png", "aaaa"},
                                       {"res://packs/abcdefgh/b/c.png", "cc"}};
  const std::uint64_t size = BuildPack(good).size();
  struct Case {
    std::string name;
    std::string pack;
    std::string error;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"OffsetPastEnd", WithRange(good, 1, size + 1, 1), "file data lies outside the package",
       "can not read file data"},
      {"SizePastEnd", WithRange(good, 1, size - 2, 3), "file data lies outside the package",
       "packageSize="},
      {"SizeOverflows", WithRange(good, 1, size - 1, std::numeric_limits<std::int64_t>::max()),
       "file data lies outside the package", "size=9223372036854775807"},
      {"NegativeOffset", WithRange(good, 1, ~std::uint64_t{0}, 1),
       "file data lies outside the package", "offset=-1"},
      {"NegativeSize", WithRange(good, 1, size - 2, ~std::uint64_t{0}),
       "file data lies outside the package", "size=-1"},
      {"ClimbsOut", BuildPack({good[0], {"res://../../b/c.png", "cc"}}),
       "file path leads outside the destination folder", "refusing to extract file"},
      {"AbsolutePath", BuildPack({good[0], {"/b/c.png", "cc"}}),
       "file path leads outside the destination folder", "packedPath=/b/c.png"},
      {"NulInside", BuildPack({good[0], {std::string("res://packs/abcdefgh/b\0/c.png", 29), "cc"}}),
       "file path contains a NUL byte", "refusing to extract file"},
      {"NameResolvesUpward", BuildPack({good[0], {"res://packs/abcdefgh/b/..", "cc"}}),
       "file name leads outside its folder", "refusing to extract file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir td;
    CapturedLog log;
    const Error err = Extract(log.scope(), c.pack, td / "x/out");
    EXPECT_EQ(err.message(), c.error);
    EXPECT_THAT(log.plain(), HasSubstr(c.logged));
    // The first entry was written, nothing of the second, nothing outside.
    // On Windows a name the mapping refuses is refused before anything is
    // written, so that no pack is left half unpacked there.
#ifdef _WIN32
    const bool refusedFirst = c.logged.find("outside the package") == std::string::npos &&
                              c.error.find("outside the package") == std::string::npos;
#else
    const bool refusedFirst = false;
#endif
    if (refusedFirst) {
      EXPECT_THAT(ListFiles(td.path()), IsEmpty());
    } else {
      EXPECT_THAT(ListFiles(td.path()), ElementsAre("x/out/Stone/a.png"));
    }
  }
}

// An empty last entry starts at the very end of the input: its data lie
// inside it (none), one byte further they would not.
TEST(ExtractTest, EmptyEntryAtTheEndOfTheInput) {
  const std::vector<PackEntry> entries = {{"res://packs/abcdefgh/a.png", "aaaa"},
                                          {"res://packs/abcdefgh/b/c.png", ""}};
  const std::string pack = BuildPack(entries);
  const std::uint64_t size = pack.size();
  {
    TempDir td;
    ASSERT_FALSE(Extract(log::LogScope(), pack, td / "out"));
    EXPECT_THAT(ListFiles(td / "out"), ElementsAre("Stone/a.png", "Stone/b/c.png"));
    EXPECT_EQ(ReadFileBytes(td / "out/Stone/b/c.png"), "");
  }
  {
    TempDir td;
    CapturedLog log;
    const Error err = Extract(log.scope(), WithRange(entries, 1, size + 1, 0), td / "out");
    EXPECT_EQ(err.message(), "file data lies outside the package");
    EXPECT_THAT(ListFiles(td / "out"), ElementsAre("Stone/a.png"));
  }
}

TEST(ExtractTest, RefusesUnusableDestinationOrPackName) {
  TempDir td;
  WriteFileBytes(td / "file", "x");
  MemorySource source(BuildPack(StonePack()));
  EXPECT_EQ(NewUnpacker(log::LogScope(), "Stone").ExtractPackage(source, td / "file").message(),
            "out folder already exists as a file");
  for (const std::string name : {"", ".", ".."}) {
    EXPECT_EQ(NewUnpacker(log::LogScope(), name).ExtractPackage(source, td / "out").message(),
              "invalid pack name");
  }
  EXPECT_FALSE(utils::DirExists(td / "out"));
}

TEST(ExtractTest, NotAPackIsRefused) {
  TempDir td;
  MemorySource source(std::string(200, 'x'));
  EXPECT_EQ(NewUnpacker(log::LogScope(), "Stone").ExtractPackage(source, td / "out").message(),
            "not a valid package");
}

// A pack whose single entry is larger than 4 GiB, with data made up on
// the fly. Writes that much to the temporary folder, so it only runs when
// BRIMLOW_BIG_TESTS is set.
class HugeEntrySource final : public ByteSource {
 public:
  static constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + 5;
  HugeEntrySource() {
    PackEntry huge("res://packs/abcdefgh/huge.bin", "");
    huge.size = kSize;
    table_ = BuildPack({huge});
  }
  static char ByteAt(std::uint64_t pos) { return static_cast<char>((pos ^ (pos >> 13)) & 0xFF); }
  Result<std::size_t> Read(void* buf, std::size_t n) override {
    const auto end = static_cast<std::int64_t>(table_.size() + kSize);
    if (pos_ >= end) return {0, Error::EndOfInput()};
    n = std::min<std::size_t>(n, static_cast<std::size_t>(end - pos_));
    auto* p = static_cast<char*>(buf);
    for (std::size_t i = 0; i < n; ++i, ++pos_) {
      p[i] = pos_ < static_cast<std::int64_t>(table_.size())
                 ? table_[static_cast<std::size_t>(pos_)]
                 : ByteAt(static_cast<std::uint64_t>(pos_));
    }
    return {n, Error()};
  }
  Result<std::int64_t> Seek(std::int64_t offset, Whence whence) override {
    const std::int64_t base = whence == Whence::Start ? 0
                              : whence == Whence::Current
                                  ? pos_
                                  : static_cast<std::int64_t>(table_.size() + kSize);
    if (base + offset < 0) return {pos_, Error("invalid seek")};
    pos_ = base + offset;
    return {pos_, Error()};
  }
  Result<std::int64_t> Size() override {
    return {static_cast<std::int64_t>(table_.size() + kSize), Error()};
  }
  std::size_t TableSize() const { return table_.size(); }

 private:
  std::string table_;
  std::int64_t pos_ = 0;
};

TEST(ExtractTest, EntryLargerThan4GiB) {
  if (std::getenv("BRIMLOW_BIG_TESTS") == nullptr) GTEST_SKIP() << "set BRIMLOW_BIG_TESTS to run";
  TempDir td;
  HugeEntrySource source;
  ASSERT_FALSE(NewUnpacker(log::LogScope(), "Stone").ExtractPackage(source, td / "out"));
  const std::string path = td / "out/Stone/huge.bin";
  Result<File> f = File::Open(path, File::Mode::Read);
  ASSERT_FALSE(f.err);
  EXPECT_EQ(f.value.Size().value, static_cast<std::int64_t>(HugeEntrySource::kSize));
  for (const std::uint64_t at :
       {std::uint64_t{0}, std::uint64_t{1} << 31, (std::uint64_t{1} << 32) + 4}) {
    ASSERT_FALSE(f.value.Seek(static_cast<std::int64_t>(at), File::Whence::Start).err);
    char c = 0;
    ASSERT_FALSE(f.value.ReadFull(&c, 1));
    EXPECT_EQ(c, HugeEntrySource::ByteAt(at + source.TableSize())) << at;
  }
}

}  // namespace
}  // namespace brimlow::unpack
