/*
 * Pins the JSON text that EncodePackage writes for a Package, what DecodePackage makes of such
 * text, and the shape of the ids GenPackID draws. The encoder tests compare whole strings, so a
 * change of spacing, key order or escaping fails them; withName supplies the fixed text around an
 * escaped name. The decoder tests go from a round trip to what is accepted and what is refused,
 * and look at a Result's error before its value.
 */
#include "internal/structures/package.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace brimlow::structures {
namespace {

// The other values are the "i", "v" and "a" that Escapes passes to the encoder, so the two must
// change together. The name is pasted in as it stands and has to be in its escaped form already.
std::string withName(std::string_view escapedName) {
  return "{\n  \"name\": \"" + std::string(escapedName) +
         "\",\n  \"id\": \"i\",\n  \"version\": \"v\",\n  \"author\": \"a\"\n}";
}

TEST(EncodePackage, Layout) {
  EXPECT_EQ(EncodePackage({"Mossy Ruins", "mR7qLx2a", "1.0.0", ""}),
            "{\n  \"name\": \"Mossy Ruins\",\n  \"id\": \"mR7qLx2a\",\n  \"version\": \"1.0.0\",\n"
            "  \"author\": \"\"\n}");
}

TEST(EncodePackage, Escapes) {
  const struct {
    std::string raw;
    std::string escaped;
  } cases[] = {
      {"A&B", "A\\u0026B"},
      {"<b>x</b>", "\\u003cb\\u003ex\\u003c/b\\u003e"},
      {"say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("\x00\x01\x08\x0c\x1b\x1f\x7f", 7),
       "\\u0000\\u0001\\u0008\\u000c\\u001b\\u001f\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xbf", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xbf"},
      {"\xe2\x80\xa8|\xe2\x80\xa9", "\\u2028|\\u2029"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // a real U+FFFD stays as it is
      // Each byte that does not begin a well-formed sequence becomes \ufffd.
      {"a\xff-", "a\\ufffd-"},
      {"\xc3", "\\ufffd"},
      {"\xe2\x82", "\\ufffd\\ufffd"},
      {"\xc0\xaf", "\\ufffd\\ufffd"},                        // overlong "/"
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},             // surrogate
      {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodePackage({c.raw, "i", "v", "a"}), withName(c.escaped)) << c.escaped;
  }
}

TEST(DecodePackage, ReadsWhatEncodeWrites) {
  const Package pkg{"A&B <\"q\">\n\xe2\x80\xa8 \xc3\xa9", "aB3dE6gH", "1.0", ""};
  const Result<Package> back = DecodePackage(EncodePackage(pkg));
  ASSERT_FALSE(back.err) << back.err.message();
  EXPECT_EQ(back.value.Name, pkg.Name);
  EXPECT_EQ(back.value.ID, pkg.ID);
  EXPECT_EQ(back.value.Version, pkg.Version);
  EXPECT_EQ(back.value.Author, pkg.Author);
}

// Keys match without regard to case, a later duplicate overwrites an earlier one, and null leaves
// the field empty. A "name" or "id" nested under an unknown key does not reach the package.
TEST(DecodePackage, Accepted) {
  const struct {
    std::string text;
    Package want;
  } cases[] = {
      {R"({"Name": "x", "ID": "y"})", {"x", "y", "", ""}},
      {R"({"NAME":"x","iD":"y","VERSION":"1","Author":"me","extra":{"name":"no","a":[1,{}]},"n":5})",
       {"x", "y", "1", "me"}},
      {R"({"meta": {"name": "inner", "id": 7}, "name": "outer"})", {"outer", "", "", ""}},
      {R"({"name": "a", "Name": "b", "NAME": "c"})", {"c", "", "", ""}},
      {R"({"name": "a", "id": null})", {"a", "", "", ""}},
      {R"({"name": "A\u0026B", "id": "\u00e9"})", {"A&B", "\xc3\xa9", "", ""}},
      // Simple case folding: the long s folds onto "s".
      {"{\"ver\xc5\xbfion\": \"2\"}", {"", "", "2", ""}},
      {" \n{ }\t", {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    const Result<Package> got = DecodePackage(c.text);
    ASSERT_FALSE(got.err) << c.text << ": " << got.err.message();
    EXPECT_EQ(got.value.Name, c.want.Name) << c.text;
    EXPECT_EQ(got.value.ID, c.want.ID) << c.text;
    EXPECT_EQ(got.value.Version, c.want.Version) << c.text;
    EXPECT_EQ(got.value.Author, c.want.Author) << c.text;
  }
}

// Wrong types are refused for the known keys, whatever their case; the same kinds of value pass
// under an unknown key in Accepted.
TEST(DecodePackage, Refused) {
  const std::string cases[] = {
      "",
      "[]",
      "\"name\"",
      "null",
      "{",
      R"({"name": "a",})",
      R"({"name": "a"} {})",
      R"({"name": 1})",
      R"({"ID": ["a"]})",
      R"({"author": {"x": "y"}})",
      R"({"Version": true})",
  };
  for (const std::string& text : cases) {
    const Result<Package> got = DecodePackage(text);
    EXPECT_TRUE(got.err) << text;
    EXPECT_FALSE(got.err.message().empty()) << text;
  }
}

TEST(GenPackID, EightCharactersFromTheAlphabet) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::set<std::string> ids;
  std::set<char> seen;
  for (int i = 0; i < 300; ++i) {
    const std::string id = GenPackID();
    ASSERT_EQ(id.size(), 8u) << id;
    for (char c : id) {
      ASSERT_NE(alphabet.find(c), std::string::npos) << id;
      seen.insert(c);
    }
    ids.insert(id);
  }
  EXPECT_GT(ids.size(), 1u);
  // 2400 draws reach (nearly) every character, ends of the alphabet included.
  EXPECT_GT(seen.size(), 55u);
  // Even draws give about 39 per character (2400 / 62), so missing one of these three by chance is
  // negligible; a failure points to a range that is off by one.
  EXPECT_TRUE(seen.count('a') && seen.count('Z') && seen.count('9')) << "alphabet ends";
}

}  // namespace
}  // namespace brimlow::structures
