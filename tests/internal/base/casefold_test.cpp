#include "internal/base/casefold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/casefold_table.h"

namespace brimlow::base {
namespace {

// The keys FoldKeyAt gives for `s`, one per character or stray byte.
std::vector<std::uint32_t> keys(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::uint32_t k = FoldKeyAt(s, i);
    if (k != kFoldContinues) out.push_back(k);
  }
  return out;
}

// The keys FoldKeyNext gives for `s`.
std::vector<std::uint32_t> nextKeys(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) out.push_back(FoldKeyNext(s, i));
  return out;
}

TEST(CaseFoldTest, NamesWindowsTakesForOneFile) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"walls/Stone.PNG", "WALLS/stone.png", true},
      {"zone.png", "Zone.png", true},                   // the ends of the ASCII letters
      {"a{`", "A[@", false},                            // and the bytes past them
      {"\xC3\x89.png", "\xC3\xA9.png", true},           // É é
      {"\xC3\xBF", "\xC5\xB8", true},                   // ÿ Ÿ
      {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81", true},   // жё ЖЁ
      {"\xC8\xBF", "\xE2\xB1\xBE", true},               // ȿ Ȿ: two bytes and three
      {"\xE1\xBE\x80", "\xE1\xBE\x88", true},           // ᾀ ᾈ
      {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},           // fullwidth a A
      {"\xC4\xB1", "I", false},                         // dotless ı
      {"\xC5\xBF", "S", false},                         // long ſ
      {"\xC2\xB5", "\xCE\xBC", false},                  // micro sign, mu
      {"\xC3\x9F", "\xE1\xBA\x9E", false},              // ß ẞ
      {"k", "\xE2\x84\xAA", false},                     // Kelvin sign
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // Deseret: beyond the BMP
      {"e\xCC\x81", "\xC3\xA9", false},                 // composed or not
      {"a\xC3", "A\xC3", true},                         // stray bytes stay
      {"\xE9", "\xC3\xA9", false},                      // a Latin-1 byte is no é
      {"\xE9", "\xC9", false},
      {"\xC3\xA9", "\xC3\x89\x80", false},
      {"ab", "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(EqualFold(c.a, c.b), c.same);
    EXPECT_EQ(EqualFold(c.b, c.a), c.same);
    EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same);
    EXPECT_EQ(keys(c.a) == keys(c.b), c.same);
    EXPECT_EQ(nextKeys(c.a) == nextKeys(c.b), c.same);
    EXPECT_EQ(nextKeys(c.a), keys(c.a));
  }
}

TEST(CaseFoldTest, FoldedTextAndKeys) {
  EXPECT_EQ(FoldCase("packs/\xC9\x90-b/\xC3\xA9.png"), "PACKS/\xE2\xB1\xAF-B/\xC3\x89.PNG");
  EXPECT_EQ(FoldCase("\xFF\xC3(\xE2\x82"), "\xFF\xC3(\xE2\x82");
  // Later bytes of a character continue it; stray bytes count alone, also
  // a continuation byte right after a character or at the start.
  const std::string s = "\xC3\xA9\x80\xE2\x82x\x80";
  const std::vector<std::uint32_t> expected = {0xC9, kFoldContinues, 0x110080, 0x1100E2, 0x110082,
                                               'X',  0x110080};
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(FoldKeyAt(s, i), expected[i]) << i;
}

TEST(CaseFoldTest, TableIsSortedAndUpperCaseIsStable) {
  using casefold::kUpcaseRunCount;
  using casefold::kUpcaseRuns;
  for (std::size_t i = 0; i < kUpcaseRunCount; ++i) {
    EXPECT_LE(kUpcaseRuns[i].first, kUpcaseRuns[i].last);
    if (i > 0) {
      EXPECT_LT(kUpcaseRuns[i - 1].last, kUpcaseRuns[i].first);
    }
  }
  for (std::uint32_t c = 0; c < 0x10000; ++c) {
    const std::uint32_t up = UpcaseRune(c);
    ASSERT_LT(up, 0x10000u) << c;
    ASSERT_EQ(static_cast<std::uint32_t>(UpcaseRune(up)), up) << c;
  }
  EXPECT_EQ(static_cast<std::uint32_t>(UpcaseRune(0x0101)),
            0x0100u);  // every other code point of a run
  EXPECT_EQ(static_cast<std::uint32_t>(UpcaseRune(0x0100)), 0x0100u);
  EXPECT_EQ(static_cast<std::uint32_t>(UpcaseRune(0x10428)), 0x10428u);
}

}  // namespace
}  // namespace brimlow::base
