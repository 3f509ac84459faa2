#include "internal/structures/riptex.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "internal/base/coding.h"

namespace brimlow::structures {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 4> kRiff = {'R', 'I', 'F', 'F'};
constexpr std::array<std::uint8_t, 8> kPngStart = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 8> kPngEnd = {0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
constexpr std::array<std::uint8_t, 3> kJpgStart = {0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 2> kJpgEnd = {0xFF, 0xD9};

// Position of the first occurrence of `needle` in `data`.
template <std::size_t N>
std::optional<std::size_t> find(Bytes data, const std::array<std::uint8_t, N>& needle) {
  const auto it = std::search(data.begin(), data.end(), needle.begin(), needle.end());
  if (it == data.end()) return std::nullopt;
  return static_cast<std::size_t>(it - data.begin());
}

TextureCut fail(const char* message) { return TextureCut{"", 0, 0, Error(message)}; }

}  // namespace

// A signature lies in a piece, or starts in the bytes kept from the pieces
// before and ends in this one (the seam: those bytes and the piece's first
// ones). One that lay wholly in earlier bytes was found then.
template <std::size_t N>
void TextureScanner::look(std::optional<std::uint64_t>& found,
                          const std::array<std::uint8_t, N>& needle, Bytes piece,
                          Bytes seam) const {
  if (found) return;
  if (const auto at = find(seam, needle); at && *at < tailSize_) {
    found = fed_ - tailSize_ + *at;
    return;
  }
  if (const auto at = find(piece, needle)) found = fed_ + *at;
}

void TextureScanner::Feed(Bytes piece) {
  std::array<std::uint8_t, 2 * kCarry> seamBytes{};
  std::copy(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(tailSize_),
            seamBytes.begin());
  const std::size_t head = std::min(piece.size(), kCarry);
  std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(head),
            seamBytes.begin() + static_cast<std::ptrdiff_t>(tailSize_));
  const Bytes seam(seamBytes.data(), tailSize_ + head);

  look(riff_, kRiff, piece, seam);
  look(pngStart_, kPngStart, piece, seam);
  look(pngEnd_, kPngEnd, piece, seam);
  look(jpgStart_, kJpgStart, piece, seam);
  look(jpgEnd_, kJpgEnd, piece, seam);

  // The four size bytes after "RIFF" lie at or after this piece's start.
  const std::uint64_t end = fed_ + piece.size();
  while (riff_ && riffSizeHave_ < riffSize_.size() && *riff_ + 4 + riffSizeHave_ < end) {
    riffSize_[riffSizeHave_] = piece[static_cast<std::size_t>(*riff_ + 4 + riffSizeHave_ - fed_)];
    ++riffSizeHave_;
  }

  // Keep the last bytes fed.
  const std::size_t keep = std::min(kCarry, tailSize_ + piece.size());
  const Bytes last = piece.size() >= kCarry ? piece.last(kCarry) : seam.last(keep);
  std::copy(last.begin(), last.end(), tail_.begin());
  tailSize_ = keep;
  fed_ = end;
}

TextureCut TextureScanner::Cut() const {
  if (riff_) {
    // "RIFF", a little-endian uint32 chunk size, then that many bytes.
    if (riffSizeHave_ < riffSize_.size()) {
      return fail("found WEBP start but the RIFF header is cut off");
    }
    const std::uint64_t chunk = base::DecodeFixed32(riffSize_.data());
    const std::uint64_t total = 8 + chunk;
    if (total > fed_ - *riff_) return fail("found WEBP start but the RIFF size runs past the end");
    return TextureCut{".webp", *riff_, total, Error()};
  }
  if (pngStart_) {
    // The end sequence is looked for from the beginning; one lying before
    // the start cannot close this image.
    if (!pngEnd_ || *pngEnd_ < *pngStart_) {
      return fail("found PNG start but could not find PNG end tag");
    }
    return TextureCut{".png", *pngStart_, *pngEnd_ + kPngEnd.size() - *pngStart_, Error()};
  }
  if (jpgStart_) {
    if (!jpgEnd_ || *jpgEnd_ < *jpgStart_) {
      return fail("found JPG start but could not find JPG end tag");
    }
    return TextureCut{".jpg", *jpgStart_, *jpgEnd_ - *jpgStart_, Error()};
  }
  return fail("no valid image data found");
}

RippedTexture RipTexture(Bytes data) {
  TextureScanner scanner;
  scanner.Feed(data);
  TextureCut cut = scanner.Cut();
  if (cut.err) return RippedTexture{"", {}, std::move(cut.err)};
  return RippedTexture{
      std::move(cut.fileExt),
      data.subspan(static_cast<std::size_t>(cut.offset), static_cast<std::size_t>(cut.size)),
      Error()};
}

}  // namespace brimlow::structures
