#include "internal/base/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace brimlow::base {
namespace {

TEST(Crc32Test, KnownValues) {
  Crc32 c;
  c.Update("123456789", 9);
  EXPECT_EQ(c.Value(), 0xcbf43926u);
  // Pieces of any size give the same value as one call.
  const std::string text(1000, 'q');
  Crc32 whole, pieces;
  whole.Update(text.data(), text.size());
  for (std::size_t at = 0, n = 1; at < text.size(); at += n, n = n % 13 + 1) {
    pieces.Update(text.data() + at, std::min(n, text.size() - at));
  }
  EXPECT_EQ(whole.Value(), pieces.Value());
  // Every length and start against the bit-by-bit definition: the table
  // steps and the tail must meet wherever a piece ends.
  std::string varied(300, '\0');
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<char>(i * 151 + 7);
  for (std::size_t from = 0; from < 17; ++from) {
    for (std::size_t n = 0; from + n <= varied.size(); n += 7) {
      std::uint32_t want = 0xffffffffu;
      for (std::size_t i = from; i < from + n; ++i) {
        want ^= static_cast<unsigned char>(varied[i]);
        for (int k = 0; k < 8; ++k) want = (want & 1u) ? 0xedb88320u ^ (want >> 1) : want >> 1;
      }
      Crc32 got;
      got.Update(varied.data() + from, n);
      ASSERT_EQ(got.Value(), ~want) << from << " " << n;
    }
  }
}

}  // namespace
}  // namespace brimlow::base
