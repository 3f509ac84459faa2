/*
 * Checks the fixed-width integer coding on byte arrays: first the exact byte order, then that
 * decoding undoes encoding. The layout test is needed because a round trip alone would also pass
 * with the wrong byte order.
 */
#include "internal/base/coding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace brimlow::base {
namespace {

TEST(CodingTest, KnownBytes) {
  std::array<std::uint8_t, 8> b{};
  // Only the first four bytes may change; the zeros after them show that nothing is written past
  // the value.
  EncodeFixed32(b.data(), 0x04030201u);
  EXPECT_EQ(b, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 0, 0, 0, 0}));
  EncodeFixed64(b.data(), 0x0807060504030201u);
  EXPECT_EQ(b, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(DecodeFixed32(b.data()), 0x04030201u);
  // Starting at index 1 the bytes are 2, 3, 4, 5, lowest first.
  EXPECT_EQ(DecodeFixed32(b.data() + 1), 0x05040302u);  // no alignment needed
  EXPECT_EQ(DecodeFixed64(b.data()), 0x0807060504030201u);
  EXPECT_EQ(DecodeBigEndian32(b.data()), 0x01020304u);
}

TEST(CodingTest, RoundTrip) {
  const std::uint64_t values[] = {0,
                                  1,
                                  0xff,
                                  0x100,
                                  0x7fffffff,
                                  0x80000000u,
                                  0xffffffffu,
                                  0x100000000ull,
                                  0x8000000000000000ull,
                                  ~0ull};
  for (const std::uint64_t v : values) {
    std::array<std::uint8_t, 8> b{};
    EncodeFixed64(b.data(), v);
    EXPECT_EQ(DecodeFixed64(b.data()), v);
    // Keeps the low 32 bits, so 0x100000000 is tested as 0 here.
    const auto v32 = static_cast<std::uint32_t>(v);
    EncodeFixed32(b.data(), v32);
    EXPECT_EQ(DecodeFixed32(b.data()), v32);
  }
}

}  // namespace
}  // namespace brimlow::base
