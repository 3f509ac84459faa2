#include "internal/structures/riptex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace brimlow::structures {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kPngSig = B({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
const Bytes kIend = B({0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82});
const Bytes kPng = Cat({kPngSig, B("\0\0\0\rIHDRbody"s), B({0, 0, 0, 0}), kIend});
const Bytes kJpgBody = B({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'});
const Bytes kJpgEnd = B({0xFF, 0xD9});
// "RIFF", chunk size 4 (little-endian), then "WEBP".
const Bytes kWebp = Cat({B("RIFF"), B({4, 0, 0, 0}), B("WEBP")});
const Bytes kHeader12 = B("GDST\x01\x02\x03\x04\x05\x06\x07\x08");
// Smaller images of the same kind, as a texture's mipmaps follow its image.
const Bytes kPngMip = Cat({kPngSig, B("\0\0\0\rIHDRmip"s), kIend});
const Bytes kJpgMip = Cat({kJpgBody, B("mip"), kJpgEnd});
const Bytes kWebpBig = Cat({B("RIFF"), B({8, 0, 0, 0}), B("WEBPdata")});

struct Case {
  const char* name;
  Bytes data;
  std::string ext;    // expected on success
  std::size_t start;  // expected cut, as a range of `data`
  std::size_t length;
  std::string error;  // expected exact error text; "*" for any error
};

std::vector<Case> Cases() {
  return {
      {"png between header and trailer", Cat({kHeader12, kPng, B("trailer")}), ".png", 12,
       kPng.size(), ""},
      {"webp wins over an earlier png", Cat({kHeader12, kPng, kWebp}), ".webp", 12 + kPng.size(),
       kWebp.size(), ""},
      {"png wins over an earlier jpeg", Cat({kJpgBody, kJpgEnd, kPng}), ".png", kJpgBody.size() + 2,
       kPng.size(), ""},
      {"jpeg cut excludes the end marker", Cat({B("xx"), kJpgBody, kJpgEnd, B("tail")}), ".jpg", 2,
       kJpgBody.size(), ""},
      {"riff of size zero", Cat({B("ab"), B("RIFF"), B({0, 0, 0, 0})}), ".webp", 2, 8, ""},
      {"riff size reaching the last byte", Cat({B("RIFF"), B({3, 0, 0, 0}), B("abc")}), ".webp", 0,
       11, ""},
      {"png end cut at the last byte", Cat({kPngSig, kIend}), ".png", 0, 16, ""},
      // An image followed by its mipmaps: the cut ends at the first end
      // marker, which closes the first image.
      {"png followed by mipmaps", Cat({kHeader12, kPng, kPngMip, kPngMip, B("tail")}), ".png", 12,
       kPng.size(), ""},
      {"jpeg followed by mipmaps", Cat({kHeader12, kJpgBody, kJpgEnd, kJpgMip, kJpgMip}), ".jpg",
       12, kJpgBody.size(), ""},
      {"webp followed by mipmaps", Cat({kHeader12, kWebpBig, kWebp, kWebp}), ".webp", 12,
       kWebpBig.size(), ""},

      {"empty buffer", {}, "", 0, 0, "no valid image data found"},
      {"no signature", B("just some bytes IEND"), "", 0, 0, "no valid image data found"},
      {"png without end", Cat({kHeader12, kPngSig, B("data")}), "", 0, 0,
       "found PNG start but could not find PNG end tag"},
      {"png end only before start", Cat({kIend, kPngSig, B("data")}), "", 0, 0,
       "found PNG start but could not find PNG end tag"},
      {"png whose first end lies before start", Cat({kIend, kPngSig, B("data"), kIend}), "", 0, 0,
       "found PNG start but could not find PNG end tag"},
      {"jpeg without end", kJpgBody, "", 0, 0, "found JPG start but could not find JPG end tag"},
      {"jpeg whose first end lies before start", Cat({kJpgEnd, kJpgBody, kJpgEnd}), "", 0, 0,
       "found JPG start but could not find JPG end tag"},
      {"riff cut before its size", Cat({B("RIFF"), B({4, 0, 0})}), "", 0, 0, "*"},
      {"riff size one past the end", Cat({B("RIFF"), B({4, 0, 0, 0}), B("abc")}), "", 0, 0, "*"},
      {"riff size near 4 GiB", Cat({B("RIFF"), B({0xFF, 0xFF, 0xFF, 0xFF}), kPng}), "", 0, 0, "*"},
  };
}

TEST(RipTextureTest, CutsTheEmbeddedImageOrFails) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const RippedTexture r = RipTexture(c.data);
    if (!c.error.empty()) {
      ASSERT_TRUE(r.err);
      if (c.error != "*") {
        EXPECT_EQ(r.err.message(), c.error);
      }
      EXPECT_TRUE(r.fileData.empty());
      continue;
    }
    ASSERT_FALSE(r.err) << r.err.message();
    EXPECT_EQ(r.fileExt, c.ext);
    // The result is a view into the input, not a copy.
    EXPECT_EQ(r.fileData.data(), c.data.data() + c.start);
    EXPECT_EQ(r.fileData.size(), c.length);
  }
}

// Each piece in a buffer of its own, followed by bytes that are no part of
// the input: a read past a piece's end sees them, not the next piece.
void feedApart(TextureScanner& scanner, const Bytes& data, std::size_t at, std::size_t n) {
  std::vector<std::uint8_t> own(data.begin() + static_cast<std::ptrdiff_t>(at),
                                data.begin() + static_cast<std::ptrdiff_t>(at + n));
  own.resize(n + 16, 0xEE);
  scanner.Feed(std::span(own).first(n));
}

// Fed in pieces, the scanner cuts what RipTexture cuts from the whole,
// wherever the pieces split a signature or the RIFF size: in pieces of one
// size, and in two pieces split at every byte.
TEST(TextureScannerTest, PiecesOfAnySizeCutAsTheWhole) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::size_t>> cuts;  // the pieces' sizes
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 13u}) {
      std::vector<std::size_t>& sizes = cuts.emplace_back();
      for (std::size_t at = 0; at < c.data.size(); at += piece) {
        sizes.push_back(std::min(piece, c.data.size() - at));
      }
    }
    for (std::size_t split = 1; split < c.data.size(); ++split) {
      cuts.push_back({split, c.data.size() - split});
    }
    for (const std::vector<std::size_t>& sizes : cuts) {
      SCOPED_TRACE(::testing::PrintToString(sizes));
      TextureScanner scanner;
      std::size_t at = 0;
      for (const std::size_t n : sizes) {
        feedApart(scanner, c.data, at, n);
        at += n;
      }
      const TextureCut cut = scanner.Cut();
      if (!c.error.empty()) {
        ASSERT_TRUE(cut.err);
        if (c.error != "*") {
          EXPECT_EQ(cut.err.message(), c.error);
        }
        continue;
      }
      ASSERT_FALSE(cut.err) << cut.err.message();
      EXPECT_EQ(cut.fileExt, c.ext);
      EXPECT_EQ(cut.offset, c.start);
      EXPECT_EQ(cut.size, c.length);
    }
  }
}

}  // namespace
}  // namespace brimlow::structures
