#pragma once

// Letter case the way Windows compares file names: each character of the
// Basic Multilingual Plane is taken in upper case by the system's table
// (the simple upper-case mapping, kept only where lower-casing gives the
// character back, so "ı" and "I" stay two names), characters beyond that
// plane as they are. Bytes that are not UTF-8 stay as they are, and never
// equal a character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brimlow::base {

char32_t UpcaseRune(char32_t c);

// `s` with every character upcased: two names are one file on Windows
// exactly when their folded forms are equal.
std::string FoldCase(std::string_view s);

// FoldCase(a) == FoldCase(b), without building either.
bool EqualFold(std::string_view a, std::string_view b);

// For code that walks text one character at a time: the key of the
// character (or byte that is not UTF-8) that starts at s[i], with i moved
// past it. Two texts are EqualFold exactly when their key sequences are
// equal; keys are below 0x110100.
// ASCII, the common case, is keyed here; other characters in casefold.cpp.
std::uint32_t FoldKeyNextWide(std::string_view s, std::size_t& i);
inline std::uint32_t FoldKeyNext(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b >= 0x80) return FoldKeyNextWide(s, i);
  ++i;
  return b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b;
}

// For code that walks text one byte at a time (a hash of every prefix):
// the key of the character that starts at s[i] (its upper case; a byte
// that is not UTF-8 gets a key of its own above every character), or
// kFoldContinues when s[i] is a later byte of the character before it.
// Equal texts under EqualFold give equal key sequences.
inline constexpr std::uint32_t kFoldContinues = 0xFFFFFFFF;
std::uint32_t FoldKeyAt(std::string_view s, std::size_t i);

}  // namespace brimlow::base
