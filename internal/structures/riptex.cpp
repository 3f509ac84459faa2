#include "internal/structures/riptex.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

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

RippedTexture fail(const char* message) { return RippedTexture{"", {}, Error(message)}; }

RippedTexture ripWebp(Bytes data, std::size_t start) {
  // "RIFF", a little-endian uint32 chunk size, then that many bytes.
  if (data.size() - start < 8) return fail("found WEBP start but the RIFF header is cut off");
  const std::uint8_t* p = data.data() + start + 4;
  const std::uint64_t chunk = std::uint64_t{p[0]} | (std::uint64_t{p[1]} << 8) |
                              (std::uint64_t{p[2]} << 16) | (std::uint64_t{p[3]} << 24);
  const std::uint64_t total = 8 + chunk;
  if (total > data.size() - start)
    return fail("found WEBP start but the RIFF size runs past the end");
  return RippedTexture{".webp", data.subspan(start, static_cast<std::size_t>(total)), Error()};
}

}  // namespace

RippedTexture RipTexture(Bytes data) {
  if (auto start = find(data, kRiff)) return ripWebp(data, *start);

  if (auto start = find(data, kPngStart)) {
    // The end sequence is looked for from the beginning; one lying before the
    // start cannot close this image.
    const auto end = find(data, kPngEnd);
    if (!end || *end < *start) return fail("found PNG start but could not find PNG end tag");
    return RippedTexture{".png", data.subspan(*start, *end + kPngEnd.size() - *start), Error()};
  }

  if (auto start = find(data, kJpgStart)) {
    const auto end = find(data, kJpgEnd);
    if (!end || *end < *start) return fail("found JPG start but could not find JPG end tag");
    return RippedTexture{".jpg", data.subspan(*start, *end - *start), Error()};
  }

  return fail("no valid image data found");
}

}  // namespace brimlow::structures
