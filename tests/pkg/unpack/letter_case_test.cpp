#include "pkg/unpack/letter_case.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brimlow::unpack {
namespace {

// The places of a pack's entries; "" stands for an entry that writes no file.
std::optional<LetterCaseClash> find(const std::vector<std::string>& places) {
  return FindLetterCaseClash(places.size(), [&](std::size_t i) -> std::optional<std::string> {
    if (places[i].empty()) return std::nullopt;
    return places[i];
  });
}

TEST(LetterCaseClash, FoundAsWindowsComparesNames) {
  struct Case {
    std::vector<std::string> places;
    std::optional<std::pair<std::size_t, std::size_t>> clash;
  };
  const Case cases[] = {
      {{"walls/a.png", "walls/b.png"}, std::nullopt},
      {{"d\xC3\xA9"
        "cor/\xC3\x89.png",
        "x.png",
        "d\xC3\xA9"
        "cor/\xC3\xA9.png"},
       {{0, 2}}},
      {{"A/b.png", "a/B.png"}, {{0, 1}}},
      {{"CHEST.PNG", "", "chest.png"}, {{0, 2}}},
      // The same spelling twice is no letter-case clash.
      {{"a.png", "a.png", "b.png"}, std::nullopt},
      // Only one of the two differs from the first.
      {{"a.png", "a.png", "A.png"}, {{0, 2}}},
      // Of three spellings, the first two in the table.
      {{"A.png", "a.png", "A.PNG"}, {{0, 1}}},
      {{"A.PNG", "a.png", "A.png"}, {{0, 1}}},
      {{"a.png", "A.PNG", "A.png"}, {{0, 1}}},
      // Dotless i and I are two names on Windows; German sharp s has no
      // simple upper case.
      {{"\xC4\xB1.png", "I.png", "\xC3\x9F.png", "SS.png"}, std::nullopt},
      // Bytes that are not UTF-8 stay as they are.
      {{"\xE9.png", "\xC9.png"}, std::nullopt},
      // Of two clashes, the one that unpacking would meet first.
      {{"z.png", "q.png", "Q.png", "Z.png"}, {{1, 2}}},
      {{"", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<LetterCaseClash> got = find(c.places);
    ASSERT_EQ(got.has_value(), c.clash.has_value()) << testing::PrintToString(c.places);
    if (got) {
      EXPECT_EQ(got->first, c.clash->first) << testing::PrintToString(c.places);
      EXPECT_EQ(got->second, c.clash->second) << testing::PrintToString(c.places);
    }
  }
}

}  // namespace
}  // namespace brimlow::unpack
