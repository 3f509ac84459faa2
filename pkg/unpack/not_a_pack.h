#pragma once

// What brimlow-unpack says of a file dropped on it that is no pack at all.

#include <string>
#include <string_view>

namespace brimlow::unpack {

// "this is not a pack (it starts like a PNG image)" for a regular file at
// `path` that holds no pack (plain or at the end of an executable) and
// whose first bytes are of a kind content::StartsLike knows; "" otherwise
// (a pack, a file of no known kind, or one that can not be read: the run
// says what is wrong, as always).
std::string NotAPackDropped(std::string_view path);

}  // namespace brimlow::unpack
