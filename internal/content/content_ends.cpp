// The check of an entry held whole, and the quick look at the two ends of
// a large one.

#include <algorithm>
#include <string>
#include <string_view>

#include "internal/content/content.h"
#include "internal/content/content_head.h"

namespace brimlow::content {

namespace {

using namespace std::string_view_literals;

// An IEND chunk: no data, and the CRC of its type.
constexpr std::string_view kIEND = "\0\0\0\0IEND\xae\x42\x60\x82"sv;
constexpr std::string_view kEOI = "\xff\xd9"sv;

bool holds(std::span<const std::uint8_t> bytes, std::string_view what) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(what) != std::string_view::npos;
}

}  // namespace

std::string CheckWhole(std::string_view storedPath, std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<ContentCheck> check = NewContentCheck(storedPath, bytes.size());
  if (!check) return "";
  check->Feed(bytes);
  return check->Finish();
}

std::string CheckEnds(std::string_view storedPath, std::uint64_t size,
                      std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail) {
  const std::unique_ptr<ContentCheck> check = NewContentCheck(storedPath, size);
  if (!check) return "";
  // A verdict reached within the head is the whole check's.
  if (!check->Feed(head)) return check->Finish();
  // Bytes may follow the end of an image (a loader stops there): the end
  // is looked for anywhere in the tail.
  switch (KindOf(storedPath)) {
    case Kind::Png: return holds(tail, kIEND) ? "" : "PNG ends before its IEND chunk";
    case Kind::Jpeg: return holds(tail, kEOI) ? "" : "JPEG ends before its end marker";
    default: return "";
  }
}

}  // namespace brimlow::content
