#include "internal/content/image_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brimlow::content {
namespace {

using namespace std::string_literals;

// The size read from `image` fed in pieces of `piece` bytes; also that the
// reader asks for no more once it knows.
Pixels sizeOf(std::string_view path, const std::string& image, std::size_t piece) {
  auto r = NewImageSizeReader(path);
  for (std::size_t at = 0; at < image.size(); at += piece) {
    const std::string part = image.substr(at, piece);
    if (!r->Feed({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()})) break;
  }
  return r->Size();
}

TEST(ImageSize, ReadFromEachKindOfHeaderInAnyPieces) {
  const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x2c\0\0\0\xc8\x08\x02"s;
  // SOI, an APP1 segment of 300 bytes to skip, fill bytes, then SOF2.
  const std::string jpeg = "\xff\xd8\xff\xe1\x01\x2c"s + std::string(298, '\xff') +
                           "\xff\xff\xc2\x00\x11\x08\x00\x30\x00\x40\x03"s + std::string(20, '\0');
  const std::string vp8l =
      "RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\x3f\xc0\x3f\x00"s + "\0\0\0\0\0\0"s;
  const std::string vp8 =
      "RIFF\x22\0\0\0WEBPVP8 \x16\0\0\0\x30\x01\x00\x9d\x01\x2a\x01\x02\x03\x00"s + "\0\0\0\0"s;
  const std::string vp8x = "RIFF\x22\0\0\0WEBPVP8X\x0a\0\0\0\x10\0\0\0\xff\x03\0\x7f\0\0"s;
  struct Case {
    std::string path;
    std::string image;
    Pixels want;
  };
  const std::vector<Case> cases = {
      {"a.png", png, {300, 200}},
      {"a.jpg", jpeg, {64, 48}},
      {"a.webp", vp8l, {64, 256}},
      {"a.webp", vp8, {513, 3}},
      {"a.webp", vp8x, {1024, 128}},
      // Not the kind its name says, or cut short: no size.
      {"a.png", "8BPS"s + png, {0, 0}},
      {"a.jpg", jpeg.substr(0, 310), {0, 0}},
      {"a.webp", vp8l.substr(0, 24), {0, 0}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
      const Pixels got = sizeOf(c.path, c.image, piece);
      EXPECT_EQ(got.width, c.want.width) << c.path << " " << piece;
      EXPECT_EQ(got.height, c.want.height) << c.path << " " << piece;
    }
  }
  EXPECT_EQ(NewImageSizeReader("a.json"), nullptr);
}

}  // namespace
}  // namespace brimlow::content
