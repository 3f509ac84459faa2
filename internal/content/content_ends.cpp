// The check of an entry held whole, and the quick look at the two ends of
// a large one.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "internal/content/content.h"
#include "internal/content/content_head.h"

namespace brimlow::content {

namespace {

// What one small read between the ends takes: a chunk's CRC, a pad byte
// and the next chunk's header.
constexpr std::size_t kPiece = 16;
// The small reads one look makes at most: past them it cannot tell.
constexpr std::size_t kMaxReads = std::size_t{1} << 16;

}  // namespace

std::string CheckWhole(std::string_view storedPath, std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<ContentCheck> check = NewContentCheck(storedPath, bytes.size());
  if (!check) return "";
  check->Feed(bytes);
  return check->Finish();
}

std::optional<std::string> CheckEnds(std::string_view storedPath, std::uint64_t size,
                                     std::span<const std::uint8_t> head,
                                     std::span<const std::uint8_t> tail, const ReadAt& more) {
  const std::unique_ptr<ContentCheck> check = NewContentCheck(storedPath, size);
  if (!check) return "";
  // A verdict reached within the head is the whole check's.
  if (!check->Feed(head)) return check->Finish();
  const std::uint64_t tailAt = size - tail.size();
  std::uint64_t at = head.size();
  std::array<std::uint8_t, kPiece> piece{};
  for (std::size_t reads = 0;; ++reads) {
    const std::uint64_t skip = std::min(check->Skippable(), size - at);
    check->Skip(skip);
    at += skip;
    if (at >= tailAt) {
      check->Feed(tail.subspan(static_cast<std::size_t>(at - tailAt)));
      return check->Finish();
    }
    // A check that reads every byte is not walked through in small reads.
    if ((reads > 0 && skip == 0) || reads == kMaxReads || !more) return std::nullopt;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, tailAt - at));
    const std::size_t got = more(at, std::span(piece).first(want));
    if (got != want) return std::nullopt;
    if (!check->Feed(std::span(piece).first(got))) return check->Finish();
    at += got;
  }
}

}  // namespace brimlow::content
