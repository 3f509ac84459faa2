#include "internal/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace brimlow::base {
namespace {

// The two ways of counting agree on well-formed text and part only on
// bytes that are not: the progress line and the log each keep theirs.
TEST(CountRunesTest, EachPolicyCountsInvalidBytesItsOwnWay) {
  struct Case {
    std::string text;
    std::size_t eachOne;
    std::size_t leadBytesOnly;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"plain", 5, 5},
      {"caf\xC3\xA9", 4, 4},                   // é: two bytes
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", 2, 2},  // €, and an emoji of four bytes
      {"\xE2\x82", 2, 1},                      // cut short
      {"a\x82"
       "b",
       3, 2},                  // a stray continuation byte
      {"\xC0\x80", 2, 1},      // overlong form of NUL
      {"\xED\xA0\x80", 3, 1},  // a surrogate
      {"\xFF", 1, 1},          // never in UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountRunes(c.text, InvalidBytes::EachOne), c.eachOne) << c.text;
    EXPECT_EQ(CountRunes(c.text, InvalidBytes::LeadBytesOnly), c.leadBytesOnly) << c.text;
  }
}

}  // namespace
}  // namespace brimlow::base
