#pragma once

// Letter case of ASCII text; every other byte is left as it is, so UTF-8
// text keeps its multi-byte characters whole.

#include <cstddef>
#include <string>
#include <string_view>

namespace brimlow::base {

constexpr char LowerASCII(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerASCII(c);
  return out;
}

// Equal when ASCII letters are compared without case.
constexpr bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerASCII(a[i]) != LowerASCII(b[i])) return false;
  }
  return true;
}

}  // namespace brimlow::base
