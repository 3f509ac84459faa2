/*
 * Checks the texts that a packing or unpacking run shows: numbers and sizes, the progress line and
 * the closing messages. Line and Stopped take their figures from a Snapshot, Done takes them as
 * arguments, and both kinds of text use the formats tested first. Widths are counted in
 * characters, and names from outside have their control characters made visible.
 */
#include "internal/utils/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brimlow::progress {
namespace {

TEST(ProgressFormat, CountsAndSizes) {
  struct Case {
    std::uint64_t n;
    const char* count;
    const char* bytes;
  };
  // Below 1024 a size is printed whole and without a comma, even where the count has one; from
  // there on it has one decimal, so 1981 / 1024 = 1.93 gives 1.9 KiB.
  const std::vector<Case> cases = {
      {0, "0", "0 B"},
      {999, "999", "999 B"},
      {1023, "1,023", "1023 B"},
      {1024, "1,024", "1.0 KiB"},
      {1536, "1,536", "1.5 KiB"},
      {1981, "1,981", "1.9 KiB"},
      {1000000, "1,000,000", "976.6 KiB"},
      {1048575, "1,048,575", "1.0 MiB"},  // 1023.999 KiB rounds up a unit
      {std::uint64_t{1} << 30, "1,073,741,824", "1.0 GiB"},
      {std::uint64_t{3} << 29, "1,610,612,736", "1.5 GiB"},
      {UINT64_MAX, "18,446,744,073,709,551,615", "16.0 EiB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Count(c.n), c.count) << c.n;
    EXPECT_EQ(Bytes(c.n), c.bytes) << c.n;
  }
  EXPECT_EQ(Files(1), "1 file");
  EXPECT_EQ(Files(1981), "1,981 files");
  EXPECT_EQ(Seconds(0.42), "0.4 s");
  // 75.25 is exact in binary and lies halfway between two results; the tie goes to the even digit,
  // giving 75.2.
  EXPECT_EQ(Seconds(75.25), "75.2 s");
}

TEST(ProgressFormat, NamesAreCutFromTheFront) {
  EXPECT_EQ(FitEnd("walls/stone.png", 20), "walls/stone.png");
  EXPECT_EQ(FitEnd("walls/stone.png", 15), "walls/stone.png");
  // Three dots and the last seven characters fill the width of 10.
  EXPECT_EQ(FitEnd("walls/stone.png", 10), "...one.png");
  // Width counts characters, and a cut never splits one.
  EXPECT_EQ(FitEnd("\xC3\xA9t\xC3\xA9/\xC3\xA9t\xC3\xA9.png", 10), "...\xC3\xA9t\xC3\xA9.png");
  EXPECT_EQ(FitEnd("\xC3\xA9t\xC3\xA9/\xC3\xA9t\xC3\xA9.png", 9), "...t\xC3\xA9.png");
  // A width of 3 leaves no room for a name after the dots, so the front of the name is kept
  // instead.
  EXPECT_EQ(FitEnd("abcdef", 3), "abc");
}

TEST(ProgressFormat, LineFitsTheWidth) {
  Snapshot s;
  s.filesDone = 412;
  s.filesTotal = 1981;
  s.bytesDone = std::uint64_t{200} << 20;
  s.bytesTotal = std::uint64_t{1} << 30;
  s.seconds = 2;
  s.name = "walls/mossy/stone.png";
  EXPECT_EQ(Line(s, 200), "412/1,981 files  200.0 MiB/1.0 GiB  100.0 MiB/s  walls/mossy/stone.png");
  // Counts, sizes and rate take 47 characters and the gap 2, which leaves 11 of 60 for the name:
  // three dots and eight characters. The rate is 200 MiB over 2 seconds.
  EXPECT_EQ(Line(s, 60), "412/1,981 files  200.0 MiB/1.0 GiB  100.0 MiB/s  ...tone.png");
  // No room for a useful name: none; less room than the counts: cut.
  EXPECT_EQ(Line(s, 50), "412/1,981 files  200.0 MiB/1.0 GiB  100.0 MiB/s");
  EXPECT_EQ(Line(s, 15), "412/1,981 files");
  // Control characters from a pack never reach the terminal: they show
  // as the log shows them.
  s.name =
      "a\x1b[2J\xC2\x9B\x9B\xE2\x80\xAE"
      "b.png";
  EXPECT_EQ(Line(s, 200),
            "412/1,981 files  200.0 MiB/1.0 GiB  100.0 MiB/s  a\\x1b[2J\\u009b\\x9b\\u202eb.png");
  // With no time elapsed there is no rate to compute, so that part is left out, as is an empty
  // name along with its gap.
  s.seconds = 0;
  s.name = "";
  EXPECT_EQ(Line(s, 200), "412/1,981 files  200.0 MiB/1.0 GiB");
}

TEST(ProgressFormat, ClosingLines) {
  EXPECT_EQ(Done("packed", 1981, std::uint64_t{1} << 30, "out/Mossy Ruins.brimlow_pack", 0.42),
            "packed 1,981 files (1.0 GiB) into out/Mossy Ruins.brimlow_pack in 0.4 s");
  EXPECT_EQ(Done("unpacked", 1980, std::uint64_t{1} << 30, "x/Mossy Ruins", 0.31),
            "unpacked 1,980 files (1.0 GiB) into x/Mossy Ruins in 0.3 s");
  // The pack's name and the folders come from outside.
  EXPECT_EQ(Done("packed", 1, 5, "o/x\x1b]0;PWNED\a\x1b[2J.brimlow_pack", 0),
            "packed 1 file (5 B) into o/x\\x1b]0;PWNED\\a\\x1b[2J.brimlow_pack in 0.0 s");
  Snapshot s;
  s.filesDone = 412;
  s.filesTotal = 450;
  s.bytesDone = 2048;
  s.bytesTotal = 4096;
  s.seconds = 2.06;
  EXPECT_EQ(Stopped("packing", s),
            "packing stopped after 412 of 450 files (2.0 KiB of 4.0 KiB) in 2.1 s");
}

}  // namespace
}  // namespace brimlow::progress
