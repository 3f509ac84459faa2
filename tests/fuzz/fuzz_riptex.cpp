// Feeds arbitrary bytes to RipTexture and checks that a cut image lies
// inside the input and is of a known kind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "internal/structures/riptex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const brimlow::structures::RippedTexture ripped = brimlow::structures::RipTexture(input);
  if (ripped.err) return 0;
  const std::uint8_t* begin = ripped.fileData.data();
  if (begin < data || begin > data + size ||
      ripped.fileData.size() > static_cast<std::size_t>(data + size - begin)) {
    std::abort();
  }
  if (ripped.fileExt != ".webp" && ripped.fileExt != ".png" && ripped.fileExt != ".jpg")
    std::abort();
  return 0;
}
