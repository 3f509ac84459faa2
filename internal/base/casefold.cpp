#include "internal/base/casefold.h"

#include <algorithm>

#include "internal/base/casefold_table.h"
#include "internal/base/utf8.h"

namespace brimlow::base {

namespace {

// Keys of bytes that are not UTF-8: past the last character.
constexpr std::uint32_t kRawByteKey = 0x110000;

void appendRune(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The key of the character or stray byte that starts at s[i], and its
// width.
struct Key {
  std::uint32_t key;
  std::size_t width;
};

Key keyAt(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {UpcaseRune(b), 1};
  const Rune r = DecodeRune(s, i);
  if (!r.valid) return {kRawByteKey + b, 1};
  return {UpcaseRune(r.code), r.width};
}

}  // namespace

char32_t UpcaseRune(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
  if (c > 0xFFFF) return c;
  const casefold::UpcaseRun* begin = casefold::kUpcaseRuns;
  const casefold::UpcaseRun* end = begin + casefold::kUpcaseRunCount;
  // The first run that ends at or after c.
  const auto* run = std::lower_bound(
      begin, end, c, [](const casefold::UpcaseRun& r, char32_t v) { return r.last < v; });
  if (run == end || c < run->first || (c - run->first) % run->step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

std::string FoldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Key k = keyAt(s, i);
    if (k.key >= kRawByteKey) {
      out += s[i];
    } else {
      appendRune(out, k.key);
    }
    i += k.width;
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const Key x = keyAt(a, i);
    const Key y = keyAt(b, j);
    if (x.key != y.key) return false;
    i += x.width;
    j += y.width;
  }
  return i == a.size() && j == b.size();
}

std::uint32_t FoldKeyNextWide(std::string_view s, std::size_t& i) {
  const Key k = keyAt(s, i);
  i += k.width;
  return k.key;
}

std::uint32_t FoldKeyAt(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (IsContinuation(b)) {
    // A later byte of a character exactly when the nearest byte before it
    // that is no continuation byte starts a well-formed character reaching
    // this far: a character always starts on such a byte.
    std::size_t start = i;
    while (start > 0 && i - start < 3 && IsContinuation(static_cast<unsigned char>(s[start]))) {
      --start;
    }
    if (!IsContinuation(static_cast<unsigned char>(s[start]))) {
      const Rune r = DecodeRune(s, start);
      if (r.valid && start + r.width > i) return kFoldContinues;
    }
  }
  return keyAt(s, i).key;
}

}  // namespace brimlow::base
