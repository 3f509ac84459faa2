#pragma once

// Cuts the WebP, PNG or JPEG image out of a texture's raw bytes.

#include <cstdint>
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

}  // namespace brimlow::structures
