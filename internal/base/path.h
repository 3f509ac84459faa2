#pragma once

// Lexical operations on UTF-8 path text. Nothing here touches the file
// system. The Windows style treats both "\" and "/" as separators and knows
// drive letters and UNC volumes; the POSIX style knows only "/".

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace brimlow::path {

enum class Style { Posix, Windows };

// The style of the system the program is built for: a one-line constant,
// chosen where it is declared so that it stays a compile-time constant.
#ifdef _WIN32
inline constexpr Style kNative = Style::Windows;
#else
inline constexpr Style kNative = Style::Posix;
#endif

// The preferred separator of a style: '/' or '\'. Both are inline: every
// walk over a path's characters asks.
inline char Separator(Style style = kNative) { return style == Style::Windows ? '\\' : '/'; }
inline bool IsSeparator(char c, Style style = kNative) {
  return c == '/' || (style == Style::Windows && c == '\\');
}

// The volume prefix ("C:", "\\host\share") of a Windows path; empty on POSIX.
std::string_view VolumeName(std::string_view p, Style style = kNative);
bool IsAbs(std::string_view p, Style style = kNative);

// Shortest equivalent path by purely lexical processing: repeated
// separators collapse, "." elements go, ".." removes the element before it
// (and is dropped right after the root). An empty path becomes ".".
// Separators become the style's preferred one.
std::string Clean(std::string_view p, Style style = kNative);

// Joins the non-empty elements with the separator and cleans the result; the
// join of no non-empty element is "".
std::string JoinList(const std::vector<std::string_view>& parts, Style style = kNative);
template <typename... Parts>
std::string Join(const Parts&... parts) {
  return JoinList(std::vector<std::string_view>{std::string_view(parts)...}, kNative);
}

// The path of `target` relative to `base`, so that Join(base, result) equals
// Clean(target). Fails when one is absolute and the other is not, when the
// volumes differ, or when `base` holds ".." elements that cannot be undone.
Result<std::string> Rel(std::string_view base, std::string_view target, Style style = kNative);

// The last element, trailing separators ignored; "." for an empty path and
// a single separator for a path made of separators only.
std::string Base(std::string_view p, Style style = kNative);
// Base as a view into `p` (or of a constant for the "." and separator
// cases): no copy.
std::string_view BaseView(std::string_view p, Style style = kNative);
// Everything but the last element, cleaned; "." when there is no folder part.
std::string Dir(std::string_view p, Style style = kNative);
// The suffix of the last element starting at its last "."; "" when none.
std::string Ext(std::string_view p, Style style = kNative);

// True when `p` lies strictly below `root` (both cleaned first, lexically).
bool IsStrictlyWithin(std::string_view root, std::string_view p, Style style = kNative);

}  // namespace brimlow::path
