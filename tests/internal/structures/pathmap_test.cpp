/*
 * Checks how a path stored in a pack becomes a file path under the destination and pack name, and
 * which stored paths are refused or skipped. CheckCases drives MapPath over hand-written tables
 * for both path styles. ReferenceMap spells the same mapping out plainly, and a PathMapper kept
 * across thousands of generated paths must match it in result and error text. The remaining tests
 * tie LayoutOfID to what MapPath does and compare MatchPackPath with std::regex. A change to a
 * rule or to the order of checks has to be made in ReferenceMap as well.
 */
#include "internal/structures/pathmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/filename.h"
#include "internal/structures/layout.h"

namespace brimlow::structures {
namespace {

using path::Style;
using ::testing::HasSubstr;

// Stands for an entry that is not written. It is no absolute path in either style, so CheckCases
// cannot take it for an expected file.
constexpr const char* kSkip = "<skip>";

struct MapCase {
  std::string packName;
  std::string dest;
  std::string stored;
  std::string expected;  // the absolute file path, kSkip, or a piece of the refusal
};

// `expected` selects the check: kSkip wants a skipped entry, an absolute path wants that exact
// file, and other text wants a refusal containing it. Absolute is judged by `style`, so a Windows
// path written without its drive would be taken for a piece of an error message.
void CheckCases(const std::vector<MapCase>& cases, Style style) {
  for (const MapCase& c : cases) {
    SCOPED_TRACE("stored path \"" + c.stored + "\" under " + c.dest + " as " + c.packName);
    const Result<MappedPath> got = MapPath(c.packName, c.dest, c.stored, style);
    if (c.expected == kSkip) {
      ASSERT_FALSE(got.err) << got.err.message();
      EXPECT_TRUE(got.value.skip);
    } else if (path::IsAbs(c.expected, style)) {
      ASSERT_FALSE(got.err) << got.err.message();
      EXPECT_FALSE(got.value.skip);
      EXPECT_EQ(got.value.filePath, c.expected);
      EXPECT_EQ(got.value.targetFolder, path::Dir(c.expected, style));
    } else {
      ASSERT_TRUE(got.err) << "mapped to " << got.value.filePath;
      EXPECT_THAT(got.err.message(), HasSubstr(c.expected));
    }
  }
}

TEST(MapPathTest, PosixPaths) {
  // The length is given because a literal read as a C string would come out empty. Trailing NULs
  // vanish from a file name, but behind ".json" they keep the metadata copy from being recognised,
  // so that entry is written.
  const std::string nul2("\0\0", 2);
  CheckCases(
      {
          // The packer's layout: metadata copy skipped, packs/<id> dropped.
          {"Stone", "/d", "res://packs/abcdefgh.json", kSkip},
          {"Stone", "/d", "res://packs/abcdefgh/pack.json", "/d/Stone/pack.json"},
          {"Stone", "/d", "res://packs/abcdefgh/walls/a.png", "/d/Stone/walls/a.png"},
          {"Forest Walls", "/d", "res://packs/ab-c.d_1/x.png", "/d/Forest Walls/x.png"},
          // A pack name ending in the start of packs/<id>.
          {"Backpacks", "/d", "res://packs/pack/walls/a.png", "/d/Backpacks/walls/a.png"},
          {"Backpacks", "/d", "res://packs/p/a.png", "/d/Backpacks/a.png"},
          {"Backpacks", "/d", "res://packs/packs/packs/packs/a.png",
           "/d/Backpacks/packs/packs/a.png"},
          {"Backpacks", "/d", "res://packs/pack.json", kSkip},
          {"Stone", "/d", "res://packs/abcdefgh/a.png" + nul2, "/d/Stone/a.png"},
          {"Stone", "/d", "res://packs/abcdefgh/x.tex" + nul2, "/d/Stone/x.tex"},
          // Only the first packs/<id> goes.
          {"Stone", "/d", "res://packs/abcdefgh/sub/packs/abcdefgh/x.png",
           "/d/Stone/sub/packs/abcdefgh/x.png"},
          // The destination's own text is never searched.
          {"Stone", "/srv/packs/abcdefgh", "res://packs/abcdefgh/a.png",
           "/srv/packs/abcdefgh/Stone/a.png"},
          {"Stone", "/", "res://packs/abcdefgh/a.png", "/Stone/a.png"},
          // The pack name does not decide: any name a file can have gets
          // the same layout.
          {"Stöne", "/d", "res://packs/abcdefgh/x.png", "/d/Stöne/x.png"},
          {"Stöne", "/d", "res://packs/abcdefgh.json", kSkip},
          {"Dungeon Kit (1)", "/d", "res://packs/abcdefgh/w/a.png", "/d/Dungeon Kit (1)/w/a.png"},
          {"Tür & Tor", "/d", "res://packs/abcdefgh.json", kSkip},
          {"Grüne Wände", "/d", "res://packs/abcdefgh/pack.json", "/d/Grüne Wände/pack.json"},
          // Also when its first character is no name character.
          {"Été Ruins", "/d", "res://packs/abcdefgh/walls/a.png", "/d/Été Ruins/walls/a.png"},
          {"Été Ruins", "/d", "res://packs/abcdefgh.json", kSkip},
          {"(old) Stone", "/d", "res://packs/abcdefgh/walls/a.png", "/d/(old) Stone/walls/a.png"},
          {"(old) Stone", "/d", "res://packs/abcdefgh.json", kSkip},
          {"Stöne", "/d", "xres://packs/abcdefgh/y.png", "outside the destination"},
          // No match: nothing dropped or skipped.
          {"Stone", "/d", "res://icon.png", "/d/Stone/icon.png"},
          {"Stöne", "/d", "res://other/packs/abcdefgh.json", "/d/Stöne/other/packs/abcdefgh.json"},
          {"Stone", "/d", "res://packs/abcdefgh.json" + nul2, "/d/Stone/packs/abcdefgh.json"},
          {"Stone", "/d", "res://packs/abc:def/x.png", "/d/Stone/packs/abc:def/x.png"},
          // ".." that stays inside is harmless; anything leaving is refused.
          {"Stone", "/d", "res://packs/abcdefgh/a/../b.png", "/d/Stone/b.png"},
          {"Stone", "/d", "res:///etc/passwd", "/d/Stone/etc/passwd"},
          {"Stone", "/d", "res://../../etc/passwd", "outside the destination"},
          {"Stone", "/d", "res://../Other/x.png", "outside the destination"},
          {"Stone", "/d", "res://packs/../../x.png", "outside the destination"},
          {"Stone", "/d", "/etc/passwd", "outside the destination"},
          {"Stone", "/d", "x/res://packs/a/b.png", "outside the destination"},
          {"Stone", "/d", "a.png", "outside the destination"},
          {"Stone", "/d", "res://..", "leads outside its folder"},
          {"Stone", "/d", "res://packs/abcdefgh/sub/..", "leads outside its folder"},
          {"Stone", "/d", "res://packs/abcdefgh/.", "leads outside its folder"},
          {"Stone", "/d", "res://packs/abcdefgh/" + nul2, "leads outside its folder"},
          {"Stone", "/d", std::string("res://packs/abcdefgh/a\0b.png", 28), "NUL byte"},
          {"Stone", "/d", std::string("res://a\0/b.png", 14), "NUL byte"},
          // Pack names that are no folder name.
          {"", "/d", "res://packs/abcdefgh/a.png", "invalid pack name"},
          {".", "/d", "res://packs/abcdefgh/a.png", "invalid pack name"},
          {"..", "/d", "res://packs/abcdefgh.json", "invalid pack name"},
          {"a/b", "/d", "res://packs/abcdefgh/a.png", "invalid pack name"},
          // Names that only Windows reserves.
          {"CON", "/d", "res://packs/abcdefgh/aux.png", "/d/CON/aux.png"},
          {"Stone", "/d", "res://packs/abcdefgh/a.png.", "/d/Stone/a.png."},
      },
      Style::Posix);
}

TEST(MapPathTest, WindowsPaths) {
  CheckCases(
      {
          {"Stone", "C:\\d", "res://packs/abcdefgh.json", kSkip},
          {"Stone", "C:\\d", "res://packs/abcdefgh/walls/a.png", "C:\\d\\Stone\\walls\\a.png"},
          {"Stone", "C:\\d", "res://packs\\abcdefgh\\a.png", "C:\\d\\Stone\\a.png"},
          {"Stone", "C:\\", "res://packs/abcdefgh/a.png", "C:\\Stone\\a.png"},
          {"Backpacks", "C:\\d", "res://packs/pac/a.png", "C:\\d\\Backpacks\\a.png"},
          {"Stone", "C:\\d", "res://..\\..\\x.png", "outside the destination"},
          {"Stone", "C:\\d", "\\\\host\\share\\x.png", "outside the destination"},
          {"Stone", "C:\\d", "C:\\x.png", "drive or stream"},
          {"Stone", "C:\\d", "res://packs/abcdefgh/D:x.png", "drive or stream"},
          {"Stone", "C:\\d", "res://a.png:stream", "drive or stream"},
          {"a\\b", "C:\\d", "res://a.png", "invalid pack name"},
          // Device names and names Windows would cut short, wherever they
          // stand in what the entry creates; the dropped packs\<id> level
          // and the destination itself are not checked.
          {"Stone", "C:\\d", "res://packs/abcdefgh/walls/con.png", "reserved device"},
          {"Stone", "C:\\d", "res://packs/abcdefgh/LPT1/a.png", "reserved device"},
          {"Stone", "C:\\d", "res://aux", "reserved device"},
          {"Stone", "C:\\d", "res://packs/abcdefgh/a.png.", "ends in a dot or blank"},
          {"Stone", "C:\\d", "res://packs/abcdefgh/sub /a.png", "ends in a dot or blank"},
          {"Stone", "C:\\d", "res://packs/NUL/a.png", "C:\\d\\Stone\\a.png"},
          {"Stone", "C:\\CON", "res://packs/abcdefgh/a.png", "C:\\CON\\Stone\\a.png"},
          {"Stone", "C:\\d", "res://packs/abcdefgh/console.png", "C:\\d\\Stone\\console.png"},
          {"CON", "C:\\d", "res://packs/abcdefgh/a.png", "invalid pack name"},
          {"Stone.", "C:\\d", "res://packs/abcdefgh/a.png", "invalid pack name"},
      },
      Style::Windows);
}

// The mapping written out step by step, every path operation done afresh
// for each entry: the mapper, which reuses what entries share, must give
// the same answer for every stored path in every order.
Result<MappedPath> ReferenceMap(std::string_view packName, std::string_view dest,
                                std::string_view storedPath, Style style) {
  const auto refuse = [](const std::string& why) { return Result<MappedPath>{{}, Error(why)}; };
  // Trimming matters for ids: " ab" gives "packs/ab" as the text to drop, which does not occur in
  // "packs/ ab", so that folder stays.
  const auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || (v.front() >= '\t' && v.front() <= '\r'))) {
      v.remove_prefix(1);
    }
    while (!v.empty() && (v.back() == ' ' || (v.back() >= '\t' && v.back() <= '\r'))) {
      v.remove_suffix(1);
    }
    return v;
  };
  if (Error err = CheckUnpackFolderName(packName, style)) return {{}, err};
  std::string s(storedPath);
  if (const std::size_t at = s.find("res://"); at != std::string::npos) {
    s.replace(at, 6, std::string(packName) + path::Separator(style));
  }
  if (style == Style::Windows && s.find(':') != std::string::npos) {
    return refuse("file path contains a drive or stream name");
  }
  // The layout is recognised as if the pack name were a plain ASCII one.
  std::string probe(storedPath);
  // With "Stöne" in front, the first element would hold bytes outside the matcher's character set
  // and nothing would match. "P" makes the outcome independent of the pack name.
  if (const std::size_t at = probe.find("res://"); at != std::string::npos) {
    probe.replace(at, 6, std::string("P") + path::Separator(style));
  }
  const PackPathMatch m = MatchPackPath(probe);
  if (m.matched && trim(m.ending) == ".json") return {MappedPath{true, "", "", ""}, Error()};

  const std::string root = path::Clean(dest, style);
  const std::string packRoot = path::JoinList({root, packName}, style);
  MappedPath out;
  // Joining folds "..": "Stone/../../etc/passwd" has the folder "../etc", which under "/d" lands
  // in "/etc" and is caught by the folder check.
  out.targetFolder = path::JoinList({root, path::Dir(s, style)}, style);
  if (m.matched) {
    std::string prefix = root;
    // A destination of "/" or "C:\" already ends in a separator; a second one would make
    // starts_with fail and leave the packs level in place.
    if (!path::IsSeparator(prefix.back(), style)) prefix.push_back(path::Separator(style));
    const std::string needle = path::JoinList({"packs", trim(m.guid)}, style);
    // The level follows the first element of s, whatever that holds.
    std::size_t firstEnd = 0;
    while (firstEnd < s.size() && !path::IsSeparator(s[firstEnd], style)) ++firstEnd;
    const std::string_view first = std::string_view(s).substr(0, firstEnd);
    if (out.targetFolder.starts_with(prefix)) {
      std::size_t from = prefix.size();
      if (std::string_view(out.targetFolder).substr(from).starts_with(first)) from += first.size();
      const std::size_t at = out.targetFolder.find(needle, from);
      if (at != std::string::npos) {
        // Erasing "packs/abcdefgh" from "/d/Stone/packs/abcdefgh/walls" leaves "/d/Stone//walls";
        // Clean then takes out the doubled separator.
        out.targetFolder.erase(at, needle.size());
        out.targetFolder = path::Clean(out.targetFolder, style);
      }
    }
  }
  // Equality is allowed because a file may lie directly in the pack folder. The check looks at the
  // folder after the packs level is gone, since that is the one to be created.
  if (out.targetFolder != packRoot && !path::IsStrictlyWithin(packRoot, out.targetFolder, style)) {
    return refuse("file path leads outside the destination folder");
  }
  // Padding at the end is allowed, a NUL further in is not. A path that fails both this and the
  // folder check reports the folder, as that check ran first.
  std::string_view unpadded = storedPath;
  while (!unpadded.empty() && unpadded.back() == '\0') unpadded.remove_suffix(1);
  if (unpadded.find('\0') != std::string_view::npos) return refuse("file path contains a NUL byte");

  // Taken from the stored path with its padding kept: for "a.png" and two NULs fileNameFull has
  // seven bytes, while filePath uses the first five.
  out.fileNameFull = path::Base(storedPath, style);
  std::string_view fileName = out.fileNameFull;
  while (!fileName.empty() && fileName.back() == '\0') fileName.remove_suffix(1);
  // Joining would swallow these names: ".." would lead to the folder above and an empty name to
  // the folder itself, so a file path would name a folder.
  if (fileName.empty() || fileName == "." || fileName == ".." ||
      (fileName.size() == 1 && path::IsSeparator(fileName[0], style))) {
    return refuse("file name leads outside its folder");
  }
  out.filePath = path::JoinList({out.targetFolder, fileName}, style);
  if (!path::IsStrictlyWithin(packRoot, out.filePath, style)) {
    return refuse("file path leads outside the destination folder");
  }
  // Made relative to the destination, so the loop looks at the names the entry creates, the pack
  // name included, while "C:\CON" as a destination is accepted. The dropped packs level is already
  // gone, which is why the id "NUL" is not refused.
  const Result<std::string> created = path::Rel(root, out.filePath, style);
  if (created.err) return refuse("file path leads outside the destination folder");
  std::string_view rest = created.value;
  // "Stone\walls\con.png" is checked as "Stone", "walls" and "con.png", and the last one is
  // refused as a device name.
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !path::IsSeparator(rest[end], style)) ++end;
    if (const Error err = base::CheckFileName(rest.substr(0, end), style)) {
      return refuse("file path contains an unusable name: " + err.message());
    }
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  return {out, Error()};
}

TEST(PathMapperTest, AgreesWithTheStepByStepMapping) {
  // Pieces that meet every rule: the layout, separators of both kinds (and
  // doubled, for network paths on Windows), "." and "..", NUL padding,
  // colons, device names and cut-off endings.
  const std::vector<std::string> pieces = {"res://",
                                           "packs",
                                           "abcdefgh",
                                           "pack",
                                           "/",
                                           "\\",
                                           "..",
                                           ".",
                                           "a.png",
                                           ".json",
                                           "x.tex",
                                           "sub",
                                           "Stone",
                                           " ",
                                           "con",
                                           "aux.png",
                                           "d:",
                                           std::string(1, '\0'),
                                           "\xc3\xb6",
                                           "packs/abcdefgh/",
                                           "res://packs/abcdefgh/",
                                           "...",
                                           "//",
                                           "\\\\"};
  const struct {
    std::string packName;
    std::string dest;
    Style style;
  } setups[] = {{"Stone", "/d", Style::Posix},
                {"Stone", "/", Style::Posix},
                {"Forest Walls", "/srv/packs/abcdefgh", Style::Posix},
                {"Backpacks", "/d", Style::Posix},
                {"St\xc3\xb6ne", "/d/./e/", Style::Posix},
                {"T\xc3\xbcr & Tor (1)", "/d", Style::Posix},
                {"Stone", "C:\\d", Style::Windows},
                {"Stone", "C:\\", Style::Windows},
                {"Stone", "\\\\host\\share\\d", Style::Windows}};
  std::mt19937 rng(20240612);
  std::uniform_int_distribution<std::size_t> count(0, 6);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> coin(0, 3);
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.dest);
    // One mapper serves the 6000 paths of a setup, so whatever it keeps from an earlier path gets
    // the chance to spoil a later one.
    Result<PathMapper> mapper = PathMapper::New(setup.packName, setup.dest, setup.style);
    ASSERT_FALSE(mapper.err) << mapper.err.message();
    std::size_t written = 0;
    std::string folder = "res://packs/abcdefgh/";
    MappedPath reused;  // MapInto's, kept from one path to the next
    for (int i = 0; i < 6000; ++i) {
      // Runs of entries share a folder, as in real packs; some folders are
      // random text.
      if (coin(rng) == 0) {
        // The folder changes one time in four. Three in four of the new folders begin with the
        // packer's layout, the rest with nothing, and up to six random pieces follow.
        folder.clear();
        if (coin(rng) != 0) folder = "res://packs/abcdefgh/";
        for (std::size_t k = count(rng); k > 0; --k) folder += pieces[pick(rng)];
      }
      std::string stored = folder;
      for (std::size_t k = count(rng) / 2 + 1; k > 0; --k) stored += pieces[pick(rng)];

      const Result<MappedPath> want = ReferenceMap(setup.packName, setup.dest, stored, setup.style);
      const Result<MappedPath> got = mapper.value.Map(stored);
      SCOPED_TRACE("stored path \"" + stored + "\"");
      // A success has an empty message, so this comparison also settles whether the path is
      // refused. As the texts must be equal, the mapper has to run its checks in the same order as
      // ReferenceMap.
      ASSERT_EQ(got.err.message(), want.err.message());
      // `reused` still holds what the previous call left there, so a field that MapInto fails to
      // overwrite shows up in the comparisons below. A skipped entry after a written one must come
      // back with empty paths.
      ASSERT_EQ(mapper.value.MapInto(stored, reused).message(), want.err.message());
      if (want.err) continue;
      for (const MappedPath* m : {&got.value, static_cast<const MappedPath*>(&reused)}) {
        ASSERT_EQ(m->skip, want.value.skip);
        ASSERT_EQ(m->targetFolder, want.value.targetFolder);
        ASSERT_EQ(m->fileNameFull, want.value.fileNameFull);
        ASSERT_EQ(m->filePath, want.value.filePath);
      }
      if (!want.value.skip) ++written;
    }
    // Entries that are written must have been compared too.
    EXPECT_GT(written, 300u);
  }
}

// The hand-written matcher must agree with a backtracking regular
// expression engine on the pattern it stands for.
// The packer warns about ids by structures::LayoutOfID; it must say what
// the mapping does with the pack's files and its metadata copy.
TEST(MapPathTest, LayoutOfIDSaysWhatTheMappingDoes) {
  using structures::IDLayout;
  const std::vector<std::pair<std::string, IDLayout>> cases = {
      {"abcdefgh", IDLayout::Recognised},   {"a b-c_d.e", IDLayout::Recognised},
      {"...", IDLayout::Recognised},        {"a.json", IDLayout::Recognised},
      {" ab", IDLayout::FolderKept},        {"ab ", IDLayout::FolderKept},
      {" .. ", IDLayout::FolderKept},       {"a+b", IDLayout::Unrecognised},
      {"\xC3\xA9", IDLayout::Unrecognised}, {"a:b", IDLayout::Unrecognised},
      {"*", IDLayout::Unrecognised},        {"a\tb", IDLayout::Unrecognised},
  };
  for (const auto& [id, layout] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(structures::LayoutOfID(id), layout);
    for (const Style style : {Style::Posix, Style::Windows}) {
      const std::string dest = style == Style::Posix ? "/d" : "C:\\d";
      // "ab " or "a:b" would be refused as a Windows name, and the asserts below need a mapping
      // that succeeds.
      if (style == Style::Windows && base::CheckFileName(id, style)) continue;
      const Result<MappedPath> file = MapPath("P", dest, "res://packs/" + id + "/a.png", style);
      ASSERT_FALSE(file.err) << file.err.message();
      // Landing directly in the pack folder means the packs level was dropped. With the id " ab"
      // the file goes to "/d/P/packs/ ab" instead.
      EXPECT_EQ(file.value.targetFolder == path::JoinList({dest, "P"}, style),
                layout == IDLayout::Recognised);
      const Result<MappedPath> copy = MapPath("P", dest, "res://packs/" + id + ".json", style);
      ASSERT_FALSE(copy.err) << copy.err.message();
      // FolderKept ids still match the layout, so their metadata copy is skipped although their
      // folder stays.
      EXPECT_EQ(copy.value.skip, layout != IDLayout::Unrecognised);
    }
  }
}

TEST(MatchPackPathTest, AgreesWithRegexEngine) {
  // The id group is greedy and gives back what the ending needs: "Stone/packs/a.json" splits into
  // "a" and ".json", while "Stone/packs/a.json/s" splits into "a.json" and "/".
  const std::regex pattern(R"(^[\w\-. ]+[\\/]packs[\\/]([\w\-. ]+)((\.json$)|([\\/])))");
  const std::vector<std::string> pieces = {"a",    "Z9",    "_",        "-",     ".",
                                           " ",    "/",     "\\",       "packs", "pack",
                                           "json", ".json", "\xc3\xb6", ":",     "s"};
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> count(1, 9);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::size_t matches = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    // Half of the inputs start like a real path so that many of them match.
    if (i % 2 == 0) s = "Stone/packs/";
    for (std::size_t k = count(rng); k > 0; --k) s += pieces[pick(rng)];

    std::smatch want;
    const bool wanted = std::regex_search(s, want, pattern);
    const PackPathMatch got = MatchPackPath(s);
    ASSERT_EQ(got.matched, wanted) << '"' << s << '"';
    if (!wanted) continue;
    ++matches;
    ASSERT_EQ(got.guid, want[1].str()) << '"' << s << '"';
    ASSERT_EQ(got.ending, want[2].str()) << '"' << s << '"';
  }
  // Both outcomes must have been exercised for the comparison to mean much.
  EXPECT_GT(matches, 1000u);
  EXPECT_LT(matches, 19000u);
}

// A path of a million characters could exhaust the stack of a matcher that recursed once per
// character, so this test asks for the plain outcome and leaves the regex engine out.
TEST(MatchPackPathTest, HandlesLongPaths) {
  const std::string s = "a/packs/" + std::string(1 << 20, 'x');
  EXPECT_FALSE(MatchPackPath(s).matched);
  EXPECT_TRUE(MatchPackPath(s + ".json").matched);
}

}  // namespace
}  // namespace brimlow::structures
