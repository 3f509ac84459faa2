#include "pkg/unpack/place_clash.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/path.h"
#include "internal/structures/pathmap.h"

namespace brimlow::unpack {
namespace {

using Kind = PlaceClash::Kind;

struct Case {
  std::vector<std::string> places;  // "" stands for an entry that writes no file
  std::optional<std::pair<std::size_t, std::size_t>> clash;
  Kind kind = Kind::LetterCase;
};

void expectClash(const Case& c, const std::optional<PlaceClash>& got) {
  ASSERT_EQ(got.has_value(), c.clash.has_value()) << testing::PrintToString(c.places);
  if (!got) return;
  EXPECT_EQ(got->first, c.clash->first) << testing::PrintToString(c.places);
  EXPECT_EQ(got->second, c.clash->second) << testing::PrintToString(c.places);
  EXPECT_EQ(got->kind, c.kind) << testing::PrintToString(c.places);
}

// The places themselves, each stored as it is placed.
std::optional<PlaceClash> find(const std::vector<std::string>& places) {
  return FindPlaceClash(places.size(), [&](std::size_t i) -> std::optional<Placed> {
    if (places[i].empty()) return std::nullopt;
    return Placed{places[i], places[i]};
  });
}

TEST(PlaceClash, LetterCaseAsWindowsComparesNames) {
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
      // The same entry twice is no clash.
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
  for (const Case& c : cases) expectClash(c, find(c.places));
}

TEST(PlaceClash, FileWhereAnotherNeedsAFolder) {
  const Case cases[] = {
      {{"a.png", "A.PNG/b.png"}, {{0, 1}}, Kind::FileWhereFolder},
      {{"A.PNG/b.png", "a.png"}, {{0, 1}}, Kind::FileWhereFolder},
      {{"a.png", "a.png/b.png"}, {{0, 1}}, Kind::FileWhereFolder},
      // A folder deeper down, and separators of either kind.
      {{"x/y/Z", "b.png", "X\\Y\\z\\deep\\c.png"}, {{0, 2}}, Kind::FileWhereFolder},
      // A name that only starts like the folder is no folder of it.
      {{"a", "ab/c.png", "a.png/x"}, std::nullopt},
      {{"a/b", "a/c", "a/b.png"}, std::nullopt},
      {{"", "a/b.png"}, std::nullopt},
      // The clash unpacking meets first, of the two kinds.
      {{"q", "w.png", "Q/x", "W.png"}, {{0, 2}}, Kind::FileWhereFolder},
      {{"q", "w.png", "W.png", "Q/x"}, {{1, 2}}, Kind::LetterCase},
  };
  for (const Case& c : cases) expectClash(c, find(c.places));
}

// The places the Windows build gives the stored paths.
std::optional<PlaceClash> findMapped(const std::vector<std::string>& stored) {
  Result<structures::PathMapper> mapper =
      structures::PathMapper::New("Stone", "C:\\x", path::Style::Windows);
  EXPECT_FALSE(mapper.err);
  const std::string root = "C:\\x\\Stone\\";
  return FindPlaceClash(stored.size(), [&](std::size_t i) -> std::optional<Placed> {
    const Result<structures::MappedPath> m = mapper.value.Map(stored[i]);
    if (m.err || m.value.skip) return std::nullopt;
    EXPECT_TRUE(m.value.filePath.starts_with(root)) << m.value.filePath;
    std::string_view s = stored[i];
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    return Placed{m.value.filePath.substr(root.size()), s};
  });
}

TEST(PlaceClash, OneFileFromTwoStoredPathsOnWindows) {
  using namespace std::string_literals;
  const std::string p = "res://packs/abcdefgh/";
  const Case cases[] = {
      {{p + "a\\b.png", p + "x.png", p + "a/b.png"}, {{0, 2}}, Kind::SameFile},
      {{p + "a//b.png", p + "a/b.png"}, {{0, 1}}, Kind::SameFile},
      {{p + "a.png", p + "A.PNG/b.png"}, {{0, 1}}, Kind::FileWhereFolder},
      {{p + "a\\B.png", p + "A/b.png"}, {{0, 1}}, Kind::LetterCase},
      // One entry twice, or with NUL padding, is one file everywhere.
      {{p + "a.png", p + "a.png"}, std::nullopt},
      {{p + "a.png", p + "a.png\0\0"s}, std::nullopt},
      // The metadata copy writes no file.
      {{"res://packs/abcdefgh.json", p + "abcdefgh.json"}, std::nullopt},
  };
  for (const Case& c : cases) expectClash(c, findMapped(c.places));
}

}  // namespace
}  // namespace brimlow::unpack
