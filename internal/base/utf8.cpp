/*
 * Sorts a character by its lead byte, then demands the continuation bytes that lead calls for; a
 * failure at any point gives the default Rune, invalid and one byte wide. As no result is narrower
 * than one byte, validation and counting can walk a string by adding widths and still reach its
 * end.
 */
#include "internal/base/utf8.h"

namespace brimlow::base {

namespace {

// The second byte of some lead bytes has a narrower range than other
// continuation bytes.
bool inRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

Rune DecodeRune(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b0 = at(0);
  const std::size_t left = s.size() - i;
  if (b0 < 0x80) return {b0, 1, true};
  // C0 and C1 are left out because they could only spell values below 0x80 in two bytes.
  // "\xC3\xA9" gives 0x03 << 6 | 0x29 = 0xE9.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    // `left` is tested before at(1), so a sequence cut off by the end of `s` is never read past
    // it.
    if (left >= 2 && IsContinuation(at(1))) {
      return {static_cast<char32_t>(((b0 & 0x1Fu) << 6) | (at(1) & 0x3Fu)), 2, true};
    }
    return {};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    // E0 followed by less than A0 would be an overlong form of a value below 0x800; ED followed by
    // more than 9F would be a surrogate.
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (left >= 3 && inRange(at(1), lo, hi) && IsContinuation(at(2))) {
      return {
          static_cast<char32_t>(((b0 & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu)), 3,
          true};
    }
    return {};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    // Keeps the result within 0x10000 to 0x10FFFF.
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (left >= 4 && inRange(at(1), lo, hi) && IsContinuation(at(2)) && IsContinuation(at(3))) {
      return {static_cast<char32_t>(((b0 & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) |
                                    ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu)),
              4, true};
    }
    return {};
  }
  return {};
}

bool IsValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    if (!r.valid) return false;
    i += r.width;
  }
  return true;
}

std::size_t CountRunes(std::string_view s, InvalidBytes invalid) {
  std::size_t count = 0;
  if (invalid == InvalidBytes::LeadBytesOnly) {
    for (const char c : s) count += IsContinuation(static_cast<unsigned char>(c)) ? 0u : 1u;
    return count;
  }
  for (std::size_t i = 0; i < s.size(); i += DecodeRune(s, i).width) ++count;
  return count;
}

}  // namespace brimlow::base
