#pragma once

// The pixel width and height of an image, read from its header: a PNG's
// IHDR, a JPEG's frame header (SOF), a WebP's VP8, VP8L or VP8X chunk. The
// bytes stream through in pieces of any size; only the header is read.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace brimlow::content {

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class ImageSizeReader {
 public:
  virtual ~ImageSizeReader() = default;
  // Takes the next bytes of the image. Answers false once the size is
  // known or can not be: the rest need not be fed.
  virtual bool Feed(std::span<const std::uint8_t> bytes) = 0;
  // The size, or 0 x 0 when the header did not give one.
  virtual Pixels Size() const = 0;
};

// The reader for the image stored under `storedPath` (by its extension, as
// IsImage); nullptr for other kinds.
std::unique_ptr<ImageSizeReader> NewImageSizeReader(std::string_view storedPath);

}  // namespace brimlow::content
