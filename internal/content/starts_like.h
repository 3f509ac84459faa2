#pragma once

// What a file that is not what it was taken for looks like, from its
// first bytes, for a line that tells a person what they gave.

#include <cstdint>
#include <span>
#include <string>

namespace brimlow::content {

// How much of the file's start StartsLike looks at.
inline constexpr std::size_t kStartsLikeHead = 64;

// "it starts like a PNG image", "it starts like a JSON document", "it is
// empty", ...: `head` is the file's first bytes (up to kStartsLikeHead).
// An executable ("MZ", ELF) is named as one; a file of printable UTF-8 text
// as text. "" when nothing is recognised.
std::string StartsLike(std::span<const std::uint8_t> head);

}  // namespace brimlow::content
