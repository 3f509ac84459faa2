#include "internal/base/read_full.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace brimlow {
namespace {

// An input that answers each read with the next scripted step: up to
// `bytes` bytes of "abcdef...", with `err` (empty: none).
struct Step {
  std::size_t bytes;
  std::string err;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::size_t want;
  std::size_t got;
  std::string err;
};

TEST(ReadFullWithTest, LoopsUntilAllBytesCameOrTheInputEnded) {
  const Case cases[] = {
      {"one read", {{4, ""}}, 4, 4, ""},
      {"short reads", {{1, ""}, {2, ""}, {1, ""}}, 4, 4, ""},
      // An end reported together with the last bytes wanted still counts:
      // no input here gives bytes and the end in one read.
      {"bytes with the end", {{4, "EOF"}}, 4, 4, "unexpected EOF"},
      {"end before any byte", {{0, "EOF"}}, 4, 0, "EOF"},
      {"end after some", {{3, ""}, {0, "EOF"}}, 4, 3, "unexpected EOF"},
      {"end with the last bytes short", {{1, ""}, {2, "EOF"}}, 4, 3, "unexpected EOF"},
      {"nothing and no error", {{0, ""}}, 4, 0, "EOF"},
      {"nothing after some", {{2, ""}, {0, ""}}, 4, 2, "unexpected EOF"},
      {"another error", {{2, ""}, {1, "disk on fire"}}, 4, 3, "disk on fire"},
      {"no bytes wanted", {}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t step = 0;
    std::size_t at = 0;
    const auto read = [&](void* p, std::size_t n) -> Result<std::size_t> {
      if (step == c.steps.size()) return {0, Error("read past the script")};
      const Step& s = c.steps[step++];
      const std::size_t k = std::min(n, s.bytes);
      for (std::size_t i = 0; i < k; ++i) static_cast<char*>(p)[i] = static_cast<char>('a' + at++);
      return {k, s.err.empty() ? Error() : s.err == "EOF" ? Error::EndOfInput() : Error(s.err)};
    };
    std::string buf(c.want, '\0');
    std::size_t got = 99;
    const Error err = ReadFullWith(read, buf.data(), c.want, &got);
    EXPECT_EQ(err.message(), c.err);
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(buf.substr(0, got), std::string("abcdefgh").substr(0, got));
  }
}

}  // namespace
}  // namespace brimlow
