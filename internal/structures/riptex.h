#pragma once

// Cuts the WebP, PNG or JPEG image out of a texture's raw bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "internal/base/error.h"

namespace brimlow::structures {

struct RippedTexture {
  std::string fileExt;                     // ".webp", ".png" or ".jpg"
  std::span<const std::uint8_t> fileData;  // a view into the input
  Error err;
};

RippedTexture RipTexture(std::span<const std::uint8_t> data);

// Where the image lies in a texture: one contiguous range of its bytes.
struct TextureCut {
  std::string fileExt;  // ".webp", ".png" or ".jpg"
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  Error err;
};

// Finds the image of a texture whose bytes come in pieces of any size, in
// order, keeping only a few bytes between pieces: Cut gives the range
// RipTexture would cut out of all the bytes fed, or its error.
class TextureScanner {
 public:
  void Feed(std::span<const std::uint8_t> piece);
  TextureCut Cut() const;

 private:
  // The longest signature less one byte: what a piece keeps for the next.
  static constexpr std::size_t kCarry = 7;

  template <std::size_t N>
  void look(std::optional<std::uint64_t>& found, const std::array<std::uint8_t, N>& needle,
            std::span<const std::uint8_t> piece, std::span<const std::uint8_t> seam) const;

  std::uint64_t fed_ = 0;  // bytes fed before the piece at hand
  std::array<std::uint8_t, kCarry> tail_{};
  std::size_t tailSize_ = 0;  // the last bytes fed, up to kCarry
  // The first place of each signature, counted from the first byte fed.
  std::optional<std::uint64_t> riff_, pngStart_, pngEnd_, jpgStart_, jpgEnd_;
  std::array<std::uint8_t, 4> riffSize_{};  // the RIFF chunk size's bytes
  std::size_t riffSizeHave_ = 0;
};

}  // namespace brimlow::structures
