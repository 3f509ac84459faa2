#include "internal/content/content.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/crc32.h"

namespace brimlow::content {
namespace {

using Bytes = std::string;

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

std::string chunk(std::string_view type, std::string_view data) {
  base::Crc32 crc;
  crc.Update(type.data(), type.size());
  crc.Update(data.data(), data.size());
  return be32(static_cast<std::uint32_t>(data.size())) + std::string(type) + std::string(data) +
         be32(crc.Value());
}

const std::string kPngSig("\x89PNG\r\n\x1a\n", 8);

std::string ihdr(std::uint32_t w, std::uint32_t h) {
  return chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5));
}

std::string png() {
  return kPngSig + ihdr(2, 3) + chunk("IDAT", std::string("x\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
         chunk("IEND", "");
}

std::string jpeg() {
  using namespace std::string_literals;
  return "\xff\xd8"s                                                      // SOI
         "\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"s  // APP0
         "\xff\xc0\x00\x0b\x08\x00\x02\x00\x03\x01\x01\x11\x00"s          // SOF0
         "\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00"s                      // SOS
         "\x12\xff\x00\x34\xff\xd0\x56\xff\xff\xd9"s;                     // data, RST0, fill, EOI
}

std::string webp(std::uint32_t riffSize, std::string_view first) {
  std::string body = "WEBP" + std::string(first) + le32(4) + "abcd";
  return "RIFF" + le32(riffSize) + body;
}

// Feeds `data` whole and one byte at a time: the verdict must not depend on
// how the entry is cut into pieces.
std::string verdict(std::string_view path, const std::string& data) {
  std::string whole, bytewise;
  {
    auto c = NewContentCheck(path, data.size());
    c->Feed({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    whole = c->Finish();
  }
  {
    auto c = NewContentCheck(path, data.size());
    for (char ch : data) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (!c->Feed({&b, 1})) break;
    }
    bytewise = c->Finish();
  }
  EXPECT_EQ(whole, bytewise) << path;
  return whole;
}

struct Case {
  const char* name;
  std::string path;
  std::string data;
  std::string reason;  // "" when the entry loads
};

TEST(ContentCheckTest, VerdictPerEntry) {
  using namespace std::string_literals;
  std::string badCrc = png();
  badCrc[kPngSig.size() + 12] ^= 1;  // a bit of IHDR's width
  std::string trailing = png() + "after the end";
  const auto objects = [](int n) {  // {"a":{"a":...
    std::string s;
    for (int i = 0; i < n; ++i) s += "{\"a\":";
    return s;
  };
  const std::vector<Case> cases = {
      {"png", "a.png", png(), ""},
      {"png in upper case, NUL padded", "A.PNG\0\0"s, png(), ""},
      {"png with bytes after IEND", "a.png", trailing, ""},
      {"photoshop file named .png", "a.png", "8BPS\x00\x01\x00\x00\x00\x00\x00\x00"s,
       "not a PNG: starts with 8BPS (a Photoshop file)"},
      {"jpeg named .png", "a.png", jpeg(),
       "not a PNG: starts with bytes ff d8 ff e0 (a JPEG image)"},
      {"empty png", "a.png", "", "not a PNG: the file is empty"},
      {"png cut short", "a.png", png().substr(0, 40), "PNG ends before its IEND chunk"},
      {"png cut inside its signature", "a.png", kPngSig.substr(0, 5),
       "PNG ends before its IEND chunk"},
      {"png with a bad CRC", "a.png", badCrc, "PNG chunk IHDR has a bad CRC"},
      {"png without width", "a.png", kPngSig + ihdr(0, 3) + chunk("IEND", ""),
       "PNG image has no width or no height"},
      {"png without IHDR", "a.png", kPngSig + chunk("IDAT", "x") + chunk("IEND", ""),
       "PNG does not start with an IHDR chunk"},
      {"png whose IHDR is 8 bytes", "a.png",
       kPngSig + chunk("IHDR", be32(2) + be32(3)) + png().substr(kPngSig.size() + 25),
       "PNG does not start with an IHDR chunk"},
      {"png without IDAT", "a.png", kPngSig + ihdr(1, 1) + chunk("IEND", ""),
       "PNG has no image data (IDAT)"},
      {"png with a huge chunk length", "a.png", kPngSig + ihdr(1, 1) + "\xff\xff\xff\xffIDAT"s,
       "PNG chunk length is invalid"},
      {"jpeg", "a.jpg", jpeg(), ""},
      // The scan goes on after the restart marker, a stuffed 0xFF included.
      {"jpeg with RST7 in its scan", "a.jpg",
       jpeg().substr(0, jpeg().size() - 3) + "\x78\xff\xd7\x9a\xff\x00\x12\xff\xd9"s, ""},
      {"jpeg without EOI", "a.jpg", jpeg().substr(0, jpeg().size() - 2),
       "JPEG ends before its end marker"},
      {"jpeg with a short segment length", "a.jpg", "\xff\xd8\xff\xe0\x00\x01"s,
       "JPEG segment length is invalid"},
      {"png named .jpg", "a.jpg", png(), "not a JPEG: starts with bytes 89 50 4e 47 (a PNG image)"},
      {"webp", "a.webp", webp(16, "VP8 "), ""},
      {"webp with a wrong RIFF size", "a.webp", webp(40, "VP8L"),
       "WebP RIFF size 48 does not match the file's 24 bytes"},
      // Only a chunk of odd size is followed by a pad byte.
      {"webp one byte past an even RIFF size", "a.webp", webp(16, "VP8 ") + "x",
       "WebP RIFF size 24 does not match the file's 25 bytes"},
      {"webp with the pad byte of an odd RIFF size", "a.webp", webp(17, "VP8 ") + "xy", ""},
      {"webp with an unknown first chunk", "a.webp", webp(16, "ABCD"),
       "WebP does not start with a VP8, VP8L or VP8X chunk"},
      {"wave file named .webp", "a.webp", "RIFF\x04\x00\x00\x00WAVE"s,
       "not a WebP: starts with RIFF (a RIFF file)"},
      {"json", "a.json", "\xef\xbb\xbf{\"a\": [1, -2.5e+3, true, null, \"\\u00e9\"]}\n"s, ""},
      {"json with trailing commas", "a.brimlow_wall", "{\"a\": [1, 2,],}", ""},
      {"json missing a comma", "a.brimlow_tileset", "{\n  \"a\": 1\n  \"b\": 2\n}",
       "JSON error at line 3, column 3: expected ',' or '}'"},
      {"json column counts characters", "a.json", "[\"\xc3\xa9\" x]",
       "JSON error at line 1, column 6: expected ',' or ']'"},
      {"json cut short", "a.brimlow_tags", "{\"a\": [1, 2",
       "JSON error at line 1, column 12: unexpected end of the file"},
      {"empty json", "a.json", "", "JSON error at line 1, column 1: unexpected end of the file"},
      {"not json at all", "a.brimlow_tileset", "tileset v2\n",
       "JSON error at line 1, column 1: invalid literal (true, false or null?)"},
      {"json with a bad number", "a.json", "[01]",
       "JSON error at line 1, column 3: expected ',' or ']'"},
      {"json number ending in a dot", "a.json", "[1.]",
       "JSON error at line 1, column 4: invalid number"},
      {"json with a bad escape", "a.json", "[\"\\x\"]",
       "JSON error at line 1, column 4: invalid escape in a string"},
      {"json with two documents", "a.json", "{} {}",
       "JSON error at line 1, column 4: expected the end of the document"},
      {"json with a mismatched bracket", "a.json", "[1}",
       "JSON error at line 1, column 3: expected ',' or ']'"},
      {"json not utf-8", "a.json", "{\"name\": \"\xff\xfe\"}",
       "JSON is not UTF-8 at line 1, column 11"},
      {"json with a character cut short", "a.json", "[\n\"\xc3\xa9\xc3\"]",
       "JSON is not UTF-8 at line 2, column 3"},
      {"json with an overlong character", "a.json", "[\"\xe0\x80\xaf\"]",
       "JSON is not UTF-8 at line 1, column 3"},
      {"json ending inside a character", "a.json", "[\"\xf0\x9f\x98",
       "JSON is not UTF-8 at line 1, column 3"},
      // The bounds of the second byte that a first byte sets hold for
      // that character only.
      {"json with characters starting with ED", "a.json",
       "[\"\xed\x9e\xa3\xed\x9f\xbf\xed\x80\x80\xed\x9e\xa3\xe4\xbf\xbf\"]", ""},
      {"json with a surrogate", "a.json", "[\"\xed\x9f\xbf\xed\xa0\x80\"]",
       "JSON is not UTF-8 at line 1, column 4"},
      {"json with characters starting with E0, F0 and F4", "a.json",
       "[\"\xe0\xa0\x80\xe0\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\xf0\xbf\xbf\xbf\xf4\x80\x80\x80"
       "\"]",
       ""},
      {"json with an overlong character of 4 bytes", "a.json", "[\"\xf0\x8f\xbf\xbf\"]",
       "JSON is not UTF-8 at line 1, column 3"},
      {"json beyond U+10FFFF", "a.json", "[\"\xf4\x8f\xbf\xbf\xf4\x90\x80\x80\"]",
       "JSON is not UTF-8 at line 1, column 4"},
      {"json nested 512 deep", "a.json", std::string(512, '[') + std::string(512, ']'), ""},
      {"json nested deeper", "a.json", objects(300) + std::string(213, '['),
       "JSON error at line 1, column 1713: nested deeper than 512"},
      {"json exponents with and without a sign", "a.json", "[1e-3, 2E5, 0.5e+1]", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.path, c.data), c.reason) << c.name;
}

// The quick look at a large entry's two ends gives the whole check's
// reason where the ends tell it, and says nothing of what lies between.
TEST(ContentCheckTest, LookAtTheEndsOfALargeEntry) {
  using namespace std::string_literals;
  const auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const std::string big =
      kPngSig + ihdr(2, 3) + chunk("IDAT", std::string(40000, 'x')) + chunk("IEND", "");
  const std::string jpegBig = "\xff\xd8\xff\xda\x00\x02"s + std::string(40000, '\x12');
  const std::string webpBig = webp(40000, "VP8L") + std::string(40000 - 16, '\0');
  std::string brokenInside = "[" + std::string(40000, ' ') + "1 2]";
  const std::vector<Case> cases = {
      {"png", "a.png", big, ""},
      {"png with bytes after IEND", "a.png", big + std::string(100, '\0'), ""},
      {"png cut short", "a.png", big.substr(0, big.size() - 20), "PNG ends before its IEND chunk"},
      {"photoshop file", "a.png", "8BPS"s + std::string(40000, '\0'),
       "not a PNG: starts with 8BPS (a Photoshop file)"},
      {"jpeg", "a.jpg", jpegBig + "\xff\xd9"s, ""},
      {"jpeg cut short", "a.jpg", jpegBig, "JPEG ends before its end marker"},
      {"webp", "a.webp", webpBig, ""},
      {"webp with a wrong RIFF size", "a.webp", webpBig + "\0\0"s,
       "WebP RIFF size 40008 does not match the file's 40010 bytes"},
      {"json broken between the ends", "a.json", brokenInside, ""},
  };
  constexpr std::size_t n = 4096;
  for (const Case& c : cases) {
    const std::string head = c.data.substr(0, n);
    const std::string tail = c.data.substr(c.data.size() - n);
    EXPECT_EQ(CheckEnds(c.path, c.data.size(), bytes(head), bytes(tail)), c.reason) << c.name;
    if (!c.reason.empty()) {
      EXPECT_EQ(CheckWhole(c.path, bytes(c.data)), c.reason) << c.name;
    }
  }
  EXPECT_NE(CheckWhole("a.json", bytes(brokenInside)), "");
}

TEST(ContentCheckTest, OnlyKindsTheHostLoadsAreLookedAt) {
  for (const char* path : {"a.txt", "a.jpeg", "a.tex", "png", "dir.png/x"}) {
    EXPECT_EQ(NewContentCheck(path, 0), nullptr) << path;
  }
}

TEST(ContentCheckTest, VerdictKnownEarlyStopsTheFeed) {
  // After the verdict the rest of an entry need not be read.
  auto c = NewContentCheck("a.png", 1 << 20);
  const std::string head = "8BPS" + std::string(100, '\0');
  EXPECT_FALSE(c->Feed({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}));
  const std::string ok = png();
  auto d = NewContentCheck("a.png", ok.size());
  EXPECT_FALSE(d->Feed({reinterpret_cast<const std::uint8_t*>(ok.data()), ok.size()}));
  EXPECT_EQ(d->Finish(), "");
}

}  // namespace
}  // namespace brimlow::content
