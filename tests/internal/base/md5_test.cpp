#include "internal/base/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "internal/base/hex.h"

namespace brimlow::base {
namespace {

std::string Hex(const Md5::Digest& d) { return hex::Bytes(d); }

// Bytes from a linear congruential generator; the Python below makes the
// same bytes for the digests the tests compare against.
//   def pattern(n):
//       x, out = 1, bytearray(n)
//       for i in range(n):
//           x = (x * 1664525 + 1013904223) & 0xffffffff; out[i] = x >> 24
//       return bytes(out)
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = 1;
  for (auto& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5Test, RfcVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, want] : cases) {
    EXPECT_EQ(Hex(Md5Sum(input)), want) << input;
  }
}

// Fed in pieces of every size, across block and padding boundaries, the
// digest is the one of the whole.
TEST(Md5Test, PiecewiseEqualsWhole) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  for (std::size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    const std::string whole = data.substr(0, len);
    const Md5::Digest want = Md5Sum(whole);
    for (std::size_t piece : {1u, 3u, 63u, 64u, 100u}) {
      Md5 m;
      for (std::size_t at = 0; at < whole.size(); at += piece) m.Update(whole.substr(at, piece));
      EXPECT_EQ(m.Final(), want) << "length " << len << " piece " << piece;
    }
  }
  EXPECT_EQ(Hex(Md5Sum(std::string(1000000, 'a'))), "7707d6ae4e027c70eea2a935c2296f21");
}

// Messages ending on each side of the point where the length no longer
// fits into the last block.
TEST(Md5Test, PaddingBoundaries) {
  const std::pair<std::size_t, std::string> cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
      {119, "8a7bd0732ed6a28ce75f6dabc90e1613"}, {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
  };
  for (const auto& [length, want] : cases) {
    EXPECT_EQ(Hex(Md5Sum(std::string(length, 'a'))), want) << length;
  }
}

// Every prefix of 0..1000 bytes against Python's hashlib: the digest of the
// 1001 digests one after the other, from
//   h = hashlib.md5()
//   for n in range(1001): h.update(hashlib.md5(pattern(1001)[:n]).digest())
TEST(Md5Test, EveryShortLengthMatchesHashlib) {
  const auto data = Pattern(1001);
  Md5 all;
  for (std::size_t n = 0; n <= 1000; ++n) {
    Md5 m;
    m.Update(data.data(), n);
    const Md5::Digest d = m.Final();
    all.Update(d.data(), d.size());
  }
  EXPECT_EQ(Hex(all.Final()), "832743944fde06ac284c3ac6f2797517");
}

// Megabytes fed in pieces of odd sizes (so that most blocks start at an
// unaligned address inside the caller's bytes) against hashlib.md5.
TEST(Md5Test, LongInputsInOddPiecesMatchHashlib) {
  const auto data = Pattern((std::size_t{6} << 20) + 77);
  const std::pair<std::size_t, std::string> cases[] = {
      {std::size_t{1} << 20, "4e2a4a492686a08deb26adfb0ebf19de"},
      {(std::size_t{3} << 20) + 17, "6aac9ff64abee132ba344b188a51e6b5"},
      {(std::size_t{6} << 20) + 77, "b911a0491c238b5729a9497172391764"},
  };
  const std::size_t pieces[] = {1, 7, 63, 65, 129, 4097, 131071, 1000003};
  for (const auto& [length, want] : cases) {
    EXPECT_EQ(Hex(Md5Sum(std::string_view(reinterpret_cast<const char*>(data.data()), length))),
              want)
        << length << " in one piece";
    Md5 m;
    std::size_t at = 0;
    for (std::size_t i = 0; at < length; ++i) {
      const std::size_t n = std::min(pieces[i % std::size(pieces)], length - at);
      m.Update(data.data() + at, n);
      at += n;
    }
    EXPECT_EQ(Hex(m.Final()), want) << length << " in pieces";
  }
}

}  // namespace
}  // namespace brimlow::base
