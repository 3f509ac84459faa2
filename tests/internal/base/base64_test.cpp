/*
 * Checks the Base64 encoder in two ways: Encode against fixed pairs, then the incremental Encoder
 * against Encode. The Encoder appends to a string the caller keeps, and Finish must come after the
 * last Add to write what still waits.
 */
#include "internal/base/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brimlow::base64 {
namespace {

// The span only borrows the string's bytes. A temporary passed here, such as a substr, lives until
// the end of the full expression, which is long enough for one Add or Encode call.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Base64, KnownEncodings) {
  // RFC 4648, section 10: every length modulo 3, both paddings.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(Encode(bytes(in)), out) << in;
    EXPECT_EQ(EncodedSize(in.size()), out.size());
  }
}

TEST(Base64, PiecesGiveTheEncodingOfTheWhole) {
  std::string in;
  // The cast keeps the low 8 bits, so i = 7 gives 259 - 256 = 3.
  for (int i = 0; i < 100; ++i) in += static_cast<char>(i * 37);
  const std::string whole = Encode(bytes(in));
  // Every split into three pieces, so that 0, 1 and 2 bytes wait.
  for (std::size_t a = 0; a <= in.size(); a += 7) {
    for (std::size_t b = a; b <= in.size(); b += 5) {
      Encoder e;
      std::string out;
      e.Add(bytes(in.substr(0, a)), out);
      e.Add(bytes(in.substr(a, b - a)), out);
      e.Add(bytes(in.substr(b)), out);
      e.Finish(out);
      ASSERT_EQ(out, whole) << a << " " << b;
    }
  }
  // One byte at a time.
  Encoder e;
  std::string out;
  for (const char c : in) e.Add(bytes(std::string(1, c)), out);
  e.Finish(out);
  EXPECT_EQ(out, whole);
}

}  // namespace
}  // namespace brimlow::base64
