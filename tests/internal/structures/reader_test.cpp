/*
 * Feeds PackReader packs built in memory and checks the file table it returns, its error text and
 * the log it writes. ReaderCases holds the inputs, from an empty source to tables cut at chosen
 * bytes, and ReaderTest runs the whole list once for each read size. TableLines, ListText and
 * EntryText compose the expected log from the entries and offsets the pack was built with, and
 * Logged renders it. The later tests look at offsets, a very long table and digests.
 */
#include "internal/structures/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/structures/source.h"
#include "tests/support/captured_log.h"
#include "tests/support/memory_source.h"
#include "tests/support/pack_builder.h"

namespace brimlow::structures {
namespace {

using brimlow::testing::MemorySource;

using brimlow::testing::BuildPack;
using brimlow::testing::CapturedLog;
using brimlow::testing::EmbedPack;
using brimlow::testing::kPackHeaderSize;
using brimlow::testing::LayOutPack;
using brimlow::testing::PackEntry;
using brimlow::testing::U32;
using ::testing::HasSubstr;

const std::string kZeroMd5(32, '0');

// Takes the pack by value, so the caller's copy stays whole for the next case. `at` must be the
// place where a four-byte path length begins.
std::string WithLength(std::string pack, std::size_t at, std::uint32_t length) {
  pack.replace(at, 4, U32(length));
  return pack;
}

// The cut positions in ReaderCases depend on these path lengths of 25, 30 and 32 bytes. With an
// 88-byte header and 36 further bytes per entry the table ends at 88 + 87 + 108 = 283, the first
// offset in the expected log. The data adds 2 + 16 + 10 bytes, so 223 bytes follow the header.
const std::vector<PackEntry> kThree = {
    {"res://packs/abcdefgh.json", "{}"},
    {"res://packs/abcdefgh/pack.json", "{\"name\":\"Stone\"}"},
    {"res://packs/abcdefgh/walls/a.png", "0123456789"},
};

// A header claiming `count` entries followed by `entries` entries of 36
// zero bytes each (an empty path, offset 0, size 0).
std::string ZeroTable(std::uint32_t count, std::size_t entries) {
  // The claimed count and the real number of entries are separate so that the header can promise
  // more than follows. An entry's 36 bytes are four of path length and 32 of offset, size and
  // digest.
  return BuildPack({}, {.format = 1, .fileCount = count, .base = 0}) +
         std::string(entries * 36, '\0');
}

// One log line: level, message and the fields in the order printed.
struct Line {
  log::Level level;
  std::string message;
  std::vector<log::Field> fields;
};

// `paths` and `error` can both be filled: a table cut after some entries yields those entries
// together with the error.
struct ReaderCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> paths;   // paths of the entries returned
  std::string error;                // "" for success
  std::vector<std::string> logged;  // pieces of the log text
  std::vector<Line> lines = {};     // when given, the whole log
};

// Goes through log::FormatLine, so quoting and spacing follow the real log and the cases spell out
// just the content.
std::string Logged(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) out += log::FormatLine(l.level, 0, l.message, l.fields);
  return out;
}

// The log text of a table entry, and of the list of them.
std::string EntryText(const PackEntry& e, std::uint64_t offset) {
  return "{" + e.path + " " + std::to_string(offset) + " " + std::to_string(e.data.size()) + " " +
         kZeroMd5 + "  0}";
}

std::string ListText(const std::vector<PackEntry>& entries, const std::vector<std::uint64_t>& at,
                     std::size_t count) {
  std::string out = "[";
  // `count` may be smaller than the number of entries, which gives the list expected from a table
  // that was cut.
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ' ';
    out += EntryText(entries[i], at[i]);
  }
  return out + "]";
}

// The lines of a table of `count` entries read from `entries` (laid out
// at `at`), of which the first `read` were read.
std::vector<Line> TableLines(const std::vector<PackEntry>& entries,
                             const std::vector<std::uint64_t>& at, std::size_t count,
                             std::size_t read) {
  const std::string zeros = "[0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0]";
  // The first number is the magic read as a little-endian integer: the bytes 71 68 80 67 give 71 +
  // 68 * 256 + 80 * 65536 + 67 * 16777216 = 1129333831.
  std::vector<Line> lines = {
      {log::Level::Debug,
       "info",
       {{"headers", "{1129333831 1 3 1 0 " + zeros + " " + std::to_string(count) + "}"}}}};
  for (std::size_t i = 0; i < read; ++i) {
    // The total is the header's claim, not what was read: two entries of a cut five-entry table
    // are logged as [1/5] and [2/5].
    lines.push_back({log::Level::Info,
                     "File [" + std::to_string(i + 1) + "/" + std::to_string(count) + "]",
                     {{"info", EntryText(entries[i], at[i])}}});
  }
  return lines;
}

// Lets a case join the opening lines, the table's lines and the closing list. A bare braced list
// cannot be an operand, hence the spelled-out std::vector<Line>{...} in the cases.
std::vector<Line> operator+(std::vector<Line> a, const std::vector<Line>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<ReaderCase> ReaderCases() {
  const std::string three = BuildPack(kThree);
  // The five-entry table ends after the second entry.
  std::vector<PackEntry> five = kThree;
  five.push_back({"res://packs/abcdefgh/b.png", "b"});
  five.push_back({"res://packs/abcdefgh/c.png", "c"});
  const auto fiveBuilt = LayOutPack(five);
  // records[2] is where the third record begins, so the header still claims five while two whole
  // records follow. The data their offsets point at is cut off as well, yet both are expected
  // back: listing the table does not need the data.
  const std::string fiveCut = fiveBuilt.bytes.substr(0, fiveBuilt.records[2]);

  constexpr char kExe[] = "MZ\x90\x00 some executable code, not a pack";
  // sizeof counts the whole array, so the NUL inside is kept and just the terminator is dropped; a
  // C-string copy would stop after three bytes.
  const std::string prefix(kExe, sizeof kExe - 1);
  // Stored offsets count from the start of the outer file, so the pack is laid out for the
  // position it gets behind the prefix.
  const auto embeddedBuilt =
      LayOutPack(kThree, {.format = 1, .fileCount = {}, .base = prefix.size()});
  const std::string& embedded = embeddedBuilt.bytes;
  std::string trailerTooBig = EmbedPack(prefix, embedded);
  // The file ends in an eight-byte size and the four magic bytes, hence 12 from the end. This size
  // is 0x0FFFFFFF, positive but far beyond the file; the next one is -1.
  trailerTooBig.replace(trailerTooBig.size() - 12, 8,
                        std::string("\xff\xff\xff\x0f\x00\x00\x00\x00", 8));
  std::string trailerNegative = EmbedPack(prefix, embedded);
  trailerNegative.replace(trailerNegative.size() - 12, 8, std::string(8, '\xff'));

  const std::size_t firstLength = kPackHeaderSize;
  const std::string gdpc = "[71 68 80 67]";
  const auto shortRead = [](const char* got) {
    return std::vector<Line>{{log::Level::Error,
                              "wrong number of bytes read",
                              {{"expectedBytes", "4"}, {"readBytes", got}}}};
  };
  const Line plainPack = {log::Level::Debug, "looks like a pck archive", {}};
  // Comes last in the log, also when the table was cut after some entries, and then lists those.
  const auto fileList = [](std::string list) {
    return std::vector<Line>{{log::Level::Debug, "file list", {{"fileList", std::move(list)}}}};
  };
  // The exact lines of every way a pack is recognised or refused: only a
  // full read of four bytes other than the magic goes on to the trailer.
  return {
      {"Empty",
       "",
       {},
       "not a valid package",
       {},
       {{log::Level::Error, "read error", {{"error", "EOF"}}}}},
      {"TwoBytes", "GD", {}, "not a valid package", {}, shortRead("2")},
      {"ThreeBytes", "GDP", {}, "not a valid package", {}, shortRead("3")},
      {"ThreeBytesNotMagic", "xyz", {}, "not a valid package", {}, shortRead("3")},
      {"WrongMagic",
       std::string(100, 'x'),
       {},
       "not a valid package",
       {},
       {{log::Level::Debug,
         "Failed to read GDPC pck Magic",
         {{"expectedMagic", gdpc}, {"magic", "[120 120 120 120]"}}},
        {log::Level::Error,
         "Failed to read GDPC self-contained exe Magic",
         {{"expectedMagic", gdpc}, {"magic", "[120 120 120 120]"}}}}},
      {"NoEntries",
       BuildPack({}),
       {},
       "",
       {},
       std::vector<Line>{plainPack} + TableLines({}, {}, 0, 0) + fileList("[]")},
      {"ThreeEntries",
       three,
       {kThree[0].path, kThree[1].path, kThree[2].path},
       "",
       {"INFO[0000] File [3/3]", "DEBU[0000] file list",
        "headers=\"{1129333831 1 3 1 0 [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0] 3}\"",
        "fileList=\"[{res://packs/abcdefgh.json 283 2 " + kZeroMd5 +
            "  0} {res://packs/abcdefgh/pack.json 285 16 "}},
      {"PaddedPathKeptAsStored",
       BuildPack({{std::string("res://packs/abcdefgh/a.png\0\0", 28), "x"}}),
       {std::string("res://packs/abcdefgh/a.png\0\0", 28)},
       "",
       {}},
      {"SelfContainedExe",
       EmbedPack(prefix, embedded),
       {kThree[0].path, kThree[1].path, kThree[2].path},
       "",
       {},
       std::vector<Line>{{log::Level::Debug,
                          "Failed to read GDPC pck Magic",
                          {{"expectedMagic", gdpc}, {"magic", "[77 90 144 0]"}}},
                         {log::Level::Debug, "looks like a self-contained exeStone", {}}} +
           TableLines(kThree, embeddedBuilt.offsets, 3, 3) +
           fileList(ListText(kThree, embeddedBuilt.offsets, 3))},
      {"ExeTooShortForTrailer", "xxxxGDPC", {}, "not a valid package", {"seek failure"}},
      {"TrailerSizeTooBig",
       trailerTooBig,
       {},
       "not a valid package",
       {"Could not read main offset of data in self-contained exe", "out of range"}},
      {"TrailerSizeNegative", trailerNegative, {}, "not a valid package", {"out of range"}},
      {"TableCutAfterTwoOfFive",
       fiveCut,
       {kThree[0].path, kThree[1].path},
       "EOF",
       {},
       std::vector<Line>{plainPack} + TableLines(five, fiveBuilt.offsets, 5, 2) +
           std::vector<Line>{{log::Level::Error,
                              "could not read file path length",
                              {{"FileNum", "3"}, {"error", "EOF"}}}} +
           fileList(ListText(five, fiveBuilt.offsets, 2))},
      {"HeaderCut", three.substr(0, 50), {}, "unexpected EOF", {"Could not read package headers"}},
      {"PathCut",
       three.substr(0, 100),
       {},
       "file path length exceeds the package size",
       {"could not read file path", "filePathLength=25 remainingBytes=8"}},
      // The first entry's path ends at byte 117: a table that stops right
      // there, one byte earlier or one byte later.
      {"TableEndsOneByteInsidePath",
       three.substr(0, 116),
       {},
       "file path length exceeds the package size",
       {"could not read file path", "filePathLength=25 remainingBytes=24"}},
      {"TableEndsRightAfterPath",
       three.substr(0, 117),
       {},
       "EOF",
       {"ERRO[0000] could not read file info", "FileNum=1"}},
      {"TableEndsOneByteAfterPath",
       three.substr(0, 118),
       {},
       "unexpected EOF",
       {"ERRO[0000] could not read file info", "FileNum=1"}},
      {"InfoCut",
       three.substr(0, 88 + 4 + 25 + 10),
       {},
       "unexpected EOF",
       {"could not read file info", "FileNum=1"}},
      {"NegativePathLength",
       WithLength(three, firstLength, 0xFFFFFFF0u),
       {},
       "negative file path length",
       {"filePathLength=-16"}},
      {"HugePathLength",
       WithLength(three, firstLength, 0x7FFFFFFFu),
       {},
       "file path length exceeds the package size",
       {"filePathLength=2147483647"}},
      // A table that cannot fit in the rest of the input is refused before
      // any entry is read, unless it is short enough to be read as far as
      // it goes; 36 zero bytes make an entry with an empty path.
      {"HugeFileCount",
       BuildPack(kThree, {.format = 1, .fileCount = 0xFFFFFFFFu, .base = 0}),
       {},
       "file table does not fit in the package",
       {"ERRO[0000] could not read file table", "FileCount=4294967295", "remainingBytes=223"}},
      {"ZerosTooFewForTheirCount",
       ZeroTable(1025, 1024),
       {},
       "file table does not fit in the package",
       {"FileCount=1025", "remainingBytes=36864"}},
      {"ZerosShortTableCut",
       ZeroTable(1024, 1023),
       std::vector<std::string>(1023),
       "EOF",
       {"could not read file path length", "FileNum=1024"}},
      {"ZerosThatFit", ZeroTable(1500, 1500), std::vector<std::string>(1500), "", {}},
      {"FormatVersion2",
       BuildPack(kThree, {.format = 2, .fileCount = {}, .base = 0}),
       {},
       "unsupported pack format version",
       {"expectedVersion=1 version=2"}},
  };
}

class ReaderTest : public ::testing::TestWithParam<std::size_t> {};

// Every case is read three ways: whole reads, and sources whose read calls
// return one byte or five bytes at a time.
TEST_P(ReaderTest, ReadsOrRefusesEveryPack) {
  for (const ReaderCase& c : ReaderCases()) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    const PackReader u(log.scope(), "Stone");
    MemorySource source(c.bytes, GetParam());
    const auto files = u.ReadPackageFilelist(source);

    EXPECT_EQ(files.err.message(), c.error);
    // Holds for failures too, and has to stop the test on a mismatch because the loop indexes by
    // the expected count.
    ASSERT_EQ(files.value.size(), c.paths.size());
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
      EXPECT_EQ(files.value[i].Path, c.paths[i]);
      EXPECT_EQ(files.value[i].Md5.Hex(), kZeroMd5);
    }
    const std::string text = log.plain();
    for (const std::string& piece : c.logged) EXPECT_THAT(text, HasSubstr(piece));
    // An empty `lines` means that the exact log is not pinned for that case.
    if (!c.lines.empty()) {
      EXPECT_EQ(log.untimed(), Logged(c.lines));
    }
  }
}

// One and five bytes make short reads the rule, and five does not line up with four-byte fields,
// so a read can end in the middle of one. A reader that took a short read for the end of the input
// would fail here.
INSTANTIATE_TEST_SUITE_P(ReadSizes, ReaderTest, ::testing::Values(0u, 1u, 5u));

TEST(ReaderTest, OffsetsAndSizesFollowTheTable) {
  const std::string prefix(1000, 'z');
  // The second base is the length of the prefix; the two must stay equal or the offsets miss the
  // data.
  for (const std::uint64_t base : {0u, 1000u}) {
    const auto built = LayOutPack(kThree, {.format = 1, .fileCount = {}, .base = base});
    const std::string bytes = base == 0 ? built.bytes : EmbedPack(prefix, built.bytes);
    MemorySource source(bytes);
    const auto files = PackReader(log::LogScope(), "Stone").ReadPackageFilelist(source);
    ASSERT_FALSE(files.err) << files.err.message();
    ASSERT_EQ(files.value.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      // Offsets come back as stored, counted from the start of the whole file: the first is 283
      // without the prefix and 1283 with it. Adding the pack's position once more would count the
      // prefix twice.
      EXPECT_EQ(files.value[i].Offset, static_cast<std::int64_t>(built.offsets[i]));
    }
    EXPECT_EQ(files.value[0].Size, 2);
    EXPECT_EQ(files.value[2].Size, 10);
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(files.value[2].Offset), 10), "0123456789");
  }
}

// A table longer than any buffer the reader may use is read whole, and the
// input is left right after it, where the first data begins.
TEST(ReaderTest, LongTableIsReadWholeAndLeavesTheInputAfterIt) {
  std::vector<PackEntry> entries;
  for (std::size_t i = 0; i < 300; ++i) {
    // Path lengths grow, letters cycle by 26 and data sizes by 3, so a record read from the wrong
    // place differs from the expected one. The table comes to 183150 bytes: 172350 of paths and
    // 300 times 36.
    entries.push_back(
        {"res://packs/abcdefgh/" + std::string(400 + i, static_cast<char>('a' + i % 26)) + ".png",
         std::string(1 + i % 3, 'x')});
  }
  const std::string pack = BuildPack(entries);
  // 0 leaves reads uncapped; 4093 sits just below 4096, so capped reads do not line up with a
  // buffer of that size.
  for (const std::size_t maxRead : {std::size_t{0}, std::size_t{4093}}) {
    SCOPED_TRACE(maxRead);
    MemorySource source(pack, maxRead);
    const auto files = PackReader(log::LogScope(), "Stone").ReadPackageFilelist(source);
    ASSERT_FALSE(files.err) << files.err.message();
    ASSERT_EQ(files.value.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(files.value[i].Path, entries[i].path);
      ASSERT_EQ(files.value[i].Size, static_cast<std::int64_t>(entries[i].data.size()));
    }
    // A seek by zero reports the current position. Whatever was read ahead must have been given
    // back, leaving the source at 88 + 183150 = 183238.
    EXPECT_EQ(source.Seek(0, Whence::Current).value, files.value[0].Offset);
  }
}

TEST(ReaderTest, DigestReadsAsLowerCaseHex) {
  PackEntry entry("res://a", "x");
  // The bytes climb and then fall, so a wrong byte order or swapped halves of a byte would show,
  // and the 01 in front shows that a leading zero is kept.
  entry.md5 = std::string("\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10", 16);
  MemorySource source(BuildPack({entry}));
  const auto files = PackReader(log::LogScope(), "x").ReadPackageFilelist(source);
  ASSERT_EQ(files.value.size(), 1u);
  EXPECT_EQ(files.value[0].Md5.Hex(), "0123456789abcdeffedcba9876543210");
}

}  // namespace
}  // namespace brimlow::structures
