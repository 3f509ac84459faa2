/*
 * Describes a file from its first bytes, trying the most telling signs first: empty, a known file
 * type, a program, then JSON or plain text. The first match decides, and the text tests come last
 * because they look at the whole head rather than at a signature.
 */
#include "internal/content/starts_like.h"

#include <algorithm>
#include <string_view>

#include "internal/base/utf8.h"
#include "internal/content/content.h"

namespace brimlow::content {

namespace {

bool startsWith(std::span<const std::uint8_t> head, std::string_view bytes) {
  return head.size() >= bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), head.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool blank(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// Text: no control character but blanks, and UTF-8 but perhaps for a
// character cut at the end of the head.
bool looksLikeText(std::span<const std::uint8_t> head) {
  // Bytes from 0x80 up pass here and are left to the UTF-8 check below.
  if (!std::all_of(head.begin(), head.end(),
                   [](std::uint8_t b) { return b >= 0x20 ? b != 0x7f : blank(b); })) {
    return false;
  }
  const std::string_view s(reinterpret_cast<const char*>(head.data()), head.size());
  // A UTF-8 character has at most four bytes, so a cut leaves at most three of it: a head ending
  // in a lone 0xc3 passes once cut is 1.
  for (std::size_t cut = 0; cut < 4 && cut <= s.size(); ++cut) {
    if (base::IsValidUTF8(s.substr(0, s.size() - cut))) return true;
  }
  return false;
}

}  // namespace

std::string StartsLike(std::span<const std::uint8_t> head) {
  if (head.empty()) return "it is empty";
  if (const std::string_view type = KnownFileType(head); !type.empty()) {
    return "it starts like " + std::string(type);
  }
  // The literal is split because the E of ELF is a hex digit and would be read as part of the \x7f
  // escape.
  if (startsWith(head, "MZ") || startsWith(head,
                                           "\x7f"
                                           "ELF")) {
    return "it is a program with no pack at its end";
  }
  std::span<const std::uint8_t> text = head;
  if (startsWith(text, "\xef\xbb\xbf")) text = text.subspan(3);
  if (!looksLikeText(text)) return "";
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  if (first != text.end() && (*first == '{' || *first == '[')) {
    return "it starts like a JSON document";
  }
  return "it starts like text";
}

}  // namespace brimlow::content
