#pragma once

// Decoding of UTF-8 text one character at a time, for code that must tell
// well-formed text from arbitrary bytes.

#include <cstddef>
#include <string_view>

namespace brimlow::base {

// One character, or a single byte that does not start a well-formed UTF-8
// sequence (overlong forms, surrogates and values past U+10FFFF included):
// then `valid` is false and `width` 1.
struct Rune {
  char32_t code = 0;
  std::size_t width = 1;
  bool valid = false;
};

// A continuation byte (10xxxxxx): one that starts no character.
inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The character starting at s[i]; i must be less than s.size().
Rune DecodeRune(std::string_view s, std::size_t i);

bool IsValidUTF8(std::string_view s);

// How CountRunes counts the bytes of text that is not well-formed UTF-8;
// well-formed text counts one per character either way.
enum class InvalidBytes {
  // Each byte that does not start a well-formed character is one, as
  // DecodeRune steps over it: "\xE2\x82" is two.
  EachOne,
  // Only bytes that are not continuation bytes (10xxxxxx) count, whatever
  // follows them: "\xE2\x82" is one, a stray "\x82" none.
  LeadBytesOnly,
};

// The number of characters in `s`.
std::size_t CountRunes(std::string_view s, InvalidBytes invalid);

}  // namespace brimlow::base
