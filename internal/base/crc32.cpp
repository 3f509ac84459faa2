#include "internal/base/crc32.h"

#include <array>

#include "internal/base/coding.h"

namespace brimlow::base {

namespace {

// tables[k][b]: the CRC of byte b followed by k zero bytes, so that sixteen
// bytes are folded in with sixteen look-ups and no dependency between them.
using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr Tables makeTables() {
  Tables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    t[0][b] = c;
  }
  for (std::size_t k = 1; k < t.size(); ++k) {
    for (std::size_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xffu];
  }
  return t;
}

constexpr Tables kTables = makeTables();

// The CRC table entries of the four bytes of `w`, the first of them `k`
// bytes from the end of the step.
std::uint32_t fold4(std::uint32_t w, std::size_t k) {
  return kTables[k][w & 0xffu] ^ kTables[k - 1][(w >> 8) & 0xffu] ^
         kTables[k - 2][(w >> 16) & 0xffu] ^ kTables[k - 3][w >> 24];
}

}  // namespace

void Crc32::Update(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t c = state_;
  for (; n >= 16; n -= 16, p += 16) {
    c = fold4(DecodeFixed32(p) ^ c, 15) ^ fold4(DecodeFixed32(p + 4), 11) ^
        fold4(DecodeFixed32(p + 8), 7) ^ fold4(DecodeFixed32(p + 12), 3);
  }
  for (; n > 0; --n, ++p) c = (c >> 8) ^ kTables[0][(c ^ *p) & 0xffu];
  state_ = c;
}

}  // namespace brimlow::base
