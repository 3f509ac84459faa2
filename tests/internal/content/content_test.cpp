/*
 * Tests the checks that tell from an entry's bytes whether a PNG, JPEG, WebP or JSON file loads,
 * down to the exact wording of the reason when it does not. Small builders put valid entries
 * together byte by byte, and the tables then cut, flip or extend them to reach one verdict each. A
 * check is made for a path and a total size, takes bytes through Feed until that returns false,
 * and gives its reason from Finish, where an empty string means the entry loads. For large
 * entries, CheckEnds sees only the first and last 4096 bytes plus small reads between them, and
 * its answers are held against those of CheckWhole.
 */
#include "internal/content/content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/crc32.h"

namespace brimlow::content {
namespace {

using Bytes = std::string;

// PNG numbers are big-endian, so the high byte comes first: be32(2) is 00 00 00 02. The casts keep
// the low 8 bits of each shifted value.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// RIFF sizes are little-endian, the reverse of be32: le32(16) is 10 00 00 00.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// Builds one PNG chunk as length, type, data and CRC, so a chunk takes 12 bytes more than its
// data. The CRC runs over type and data but not over the length, and the length counts the data
// alone. Any four-letter type gets a matching CRC here, so a test that wants a bad one must change
// bytes after this call.
std::string chunk(std::string_view type, std::string_view data) {
  base::Crc32 crc;
  crc.Update(type.data(), type.size());
  crc.Update(data.data(), data.size());
  return be32(static_cast<std::uint32_t>(data.size())) + std::string(type) + std::string(data) +
         be32(crc.Value());
}

const std::string kPngSig("\x89PNG\r\n\x1a\n", 8);

// The header's data is 13 bytes: width, height, then bit depth 8, colour type 2 (RGB) and three
// zero bytes for compression, filter and interlace. The whole chunk is 25 bytes, a number the
// tests below rely on when they cut it off. The explicit count 5 is needed because the literal
// holds NUL bytes.
std::string ihdr(std::uint32_t w, std::uint32_t h) {
  return chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5));
}

// The smallest whole PNG of these tests is 66 bytes: 8 of signature, 25 of IHDR, 21 of IDAT and 12
// of IEND. The case cut to 40 bytes therefore ends 7 bytes into the IDAT chunk, before its data
// begins.
std::string png() {
  return kPngSig + ihdr(2, 3) + chunk("IDAT", std::string("x\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
         chunk("IEND", "");
}

std::string jpeg() {
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes; as a plain C string this would end after its first four
  // bytes. In the scan, ff 00 is a data byte of ff, ff d0 is a restart marker that does not end
  // the scan, and the extra ff before ff d9 is fill. Each segment length counts its own two bytes
  // but not the marker, so APP0's 00 10 covers 16 bytes.
  return "\xff\xd8"s                                                      // SOI
         "\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"s  // APP0
         "\xff\xc0\x00\x0b\x08\x00\x02\x00\x03\x01\x01\x11\x00"s          // SOF0
         "\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00"s                      // SOS
         "\x12\xff\x00\x34\xff\xd0\x56\xff\xff\xd9"s;                     // data, RST0, fill, EOI
}

// The file is always 24 bytes: 8 of RIFF header, then 16 of "WEBP", one chunk head and 4 bytes of
// data. A riffSize of 16 is thus exact, and other values make the header disagree with the file on
// purpose: 40 claims 48 bytes in all. The first chunk's type must have four letters for these sums
// to hold.
std::string webp(std::uint32_t riffSize, std::string_view first) {
  std::string body = "WEBP" + std::string(first) + le32(4) + "abcd";
  return "RIFF" + le32(riffSize) + body;
}

// Feeds `data` whole and one byte at a time: the verdict must not depend on
// how the entry is cut into pieces.
std::string verdict(std::string_view path, const std::string& data) {
  std::string whole, bytewise;
  {
    // NewContentCheck returns null for a path of a kind it does not know, and the result is used
    // here without a test, so callers must pass a path of a known kind. Each run gets a new check,
    // since a check carries its state from one Feed to the next.
    auto c = NewContentCheck(path, data.size());
    c->Feed({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    whole = c->Finish();
  }
  {
    auto c = NewContentCheck(path, data.size());
    for (char ch : data) {
      const auto b = static_cast<std::uint8_t>(ch);
      // Feed returns false once the verdict is known, and the rest is then left out, as a reader
      // of a real entry would do. The run above hands over everything in one piece, so the
      // comparison also shows that stopping early does not change the reason. Empty data makes no
      // Feed call at all here, and Finish must still answer.
      if (!c->Feed({&b, 1})) break;
    }
    bytewise = c->Finish();
  }
  EXPECT_EQ(whole, bytewise) << path;
  return whole;
}

// The path is a std::string and not a C string because one case pads it with NUL bytes. It matters
// as much as the data: its ending picks the format the bytes are held to, so the same JPEG loads
// as a.jpg and is refused as a.png.
struct Case {
  const char* name;
  std::string path;
  std::string data;
  std::string reason;  // "" when the entry loads
};

// A JPEG whose frame header is `frame` (after the marker and length),
// with the frame marker `sof`, before jpeg()'s scan.
std::string jpegFrame(char sof, const std::string& frame) {
  using namespace std::string_literals;
  // A JPEG segment length counts its own two bytes, hence the 2. Only the low byte is computed and
  // the high one is written as zero, so a frame must stay at or below 253 bytes. One gray channel
  // gives 9 bytes of frame and a length of 11.
  const auto length = static_cast<char>(frame.size() + 2);
  return "\xff\xd8\xff"s + sof + '\0' + length + frame +
         "\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x12\xff\xd9"s;
}

// 8-bit samples, 2 by 3, and the channels' sampling factors.
std::string frameOf(const std::string& sampling, char bits = 8) {
  // Height comes before width in a JPEG frame, so 00 03 00 02 is 2 wide and 3 high. The last byte
  // written here is the channel count, taken from the length of `sampling`, which keeps count and
  // channel entries in step. A case that wants them to disagree writes its frame by hand.
  std::string f = std::string(1, bits) + std::string("\x00\x03\x00\x02", 4) +
                  static_cast<char>(sampling.size());
  // Each channel adds three bytes: an id counted from 1, its sampling factors and quantization
  // table 0. The factor byte holds horizontal in its high half and vertical in its low half, so
  // 0x41 is 4x1 and 0x12 is 1x2. Three channels make a frame of 6 + 9 = 15 bytes.
  for (std::size_t i = 0; i < sampling.size(); ++i) {
    f += static_cast<char>(i + 1);
    f += sampling[i];
    f += '\0';
  }
  return f;
}

// The chunk is 18 bytes, 8 of head and 10 of data, which is the 18 in the RIFF size sums below. In
// the flags, 0x10 stands for alpha and 0x02 for animation.
std::string vp8x(char flags) { return "VP8X" + le32(10) + flags + std::string(9, '\0'); }

TEST(ContentCheckTest, VerdictPerEntry) {
  using namespace std::string_literals;
  std::string badCrc = png();
  // Byte 20 lies behind the signature (8), the chunk length (4), the type (4) and the width (4),
  // so it is the high byte of the height. Flipping it after the chunk was built leaves the stored
  // CRC stale, while width and height both stay above zero, so the CRC is the only thing to
  // complain about.
  badCrc[kPngSig.size() + 12] ^= 1;  // a bit of IHDR's width
  std::string trailing = png() + "after the end";
  const std::string idat = chunk("IDAT", std::string("x\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
  // Signature and IHDR, 33 bytes, shared by the cases that put chunks of their own between the
  // header and the image data.
  const std::string start = kPngSig + ihdr(2, 3);
  std::string badIdat = start + idat + chunk("IEND", "");
  // The last byte of the IDAT chunk belongs to its CRC, so the image data itself stays as it was.
  // The offset is 33 + 21 - 1 = 53. The two flips below do the same to the CRCs of a tEXt and an
  // IEND chunk, where the verdict must still be that the image loads.
  badIdat[start.size() + idat.size() - 1] ^= 1;
  std::string badText = chunk("tEXt", "Comment\0x"s);
  badText.back() ^= 1;
  std::string badEnd = png();
  badEnd.back() ^= 1;
  const std::string oneChannel = "\x11"s;
  // A PNG chunk is critical when its type starts with a capital, which is why ABCD is refused and
  // abCD is skipped. The WebP sums count everything after the RIFF size field. With alpha that is
  // 4 for "WEBP", 18 for VP8X, 10 for ALPH (8 of head, 1 of data, 1 of padding to an even length),
  // then 8 + 4 for VP8L, 44 in all. A case that changes a chunk must change its sum too, or it
  // tests the size check instead.
  const std::vector<Case> cases = {
      {"png", "a.png", png(), ""},
      {"png in upper case, NUL padded", "A.PNG\0\0"s, png(), ""},
      {"png with bytes after IEND", "a.png", trailing, ""},
      {"photoshop file named .png", "a.png", "8BPS\x00\x01\x00\x00\x00\x00\x00\x00"s,
       "not a PNG: starts with 8BPS (a Photoshop file)"},
      {"jpeg named .png", "a.png", jpeg(),
       "not a PNG: starts with bytes ff d8 ff e0 (a JPEG image)"},
      {"empty png", "a.png", "", "not a PNG: the file is empty"},
      {"png cut short", "a.png", png().substr(0, 40), "PNG ends before the end of its image data"},
      {"png cut inside its signature", "a.png", kPngSig.substr(0, 5),
       "PNG ends before the end of its image data"},
      {"png with a bad CRC", "a.png", badCrc, "PNG chunk IHDR has a bad CRC"},
      {"png with a bad IDAT CRC", "a.png", badIdat, "PNG chunk IDAT has a bad CRC"},
      // A reader skips an ancillary chunk with a bad CRC.
      {"png with a bad tEXt CRC", "a.png", start + badText + idat + chunk("IEND", ""), ""},
      {"png with an unknown ancillary chunk", "a.png",
       start + chunk("abCD", "x") + idat + chunk("IEND", ""), ""},
      {"png with an unknown critical chunk", "a.png",
       start + chunk("ABCD", "x") + idat + chunk("IEND", ""),
       "PNG has an unknown critical chunk ABCD"},
      // Once the image data is whole, what follows is not read.
      {"png without IEND", "a.png", start + idat, ""},
      {"png cut inside the chunk after its image data", "a.png",
       start + idat + badText.substr(0, 9), ""},
      {"png with a bad IEND CRC", "a.png", badEnd, ""},
      {"png cut inside its IDAT CRC", "a.png", start + idat.substr(0, idat.size() - 1),
       "PNG ends before the end of its image data"},
      {"png cut inside its IDAT", "a.png", start + idat.substr(0, 12),
       "PNG ends before the end of its image data"},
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
      {"jpeg progressive", "a.jpg", jpegFrame('\xc2', frameOf(oneChannel)), ""},
      {"jpeg extended", "a.jpg", jpegFrame('\xc1', frameOf("\x22\x11\x11")), ""},
      {"jpeg arithmetic", "a.jpg", jpegFrame('\xc9', frameOf(oneChannel)),
       "JPEG uses arithmetic coding (brimlow loads Huffman-coded JPEGs only)"},
      {"jpeg arithmetic progressive", "a.jpg", jpegFrame('\xca', frameOf(oneChannel)),
       "JPEG uses arithmetic coding (brimlow loads Huffman-coded JPEGs only)"},
      {"jpeg arithmetic conditioning", "a.jpg",
       "\xff\xd8\xff\xcc\x00\x04\x00\x10"s + jpeg().substr(2),
       "JPEG uses arithmetic coding (brimlow loads Huffman-coded JPEGs only)"},
      {"jpeg lossless", "a.jpg", jpegFrame('\xc3', frameOf(oneChannel)),
       "JPEG is lossless (brimlow loads baseline and progressive JPEGs only)"},
      {"jpeg hierarchical", "a.jpg", jpegFrame('\xc5', frameOf(oneChannel)),
       "JPEG is hierarchical (brimlow loads baseline and progressive JPEGs only)"},
      {"jpeg CMYK", "a.jpg", jpegFrame('\xc0', frameOf("\x11\x11\x11\x11")),
       "JPEG has 4 colour channels, CMYK (brimlow loads gray and RGB JPEGs only)"},
      {"jpeg of two channels", "a.jpg", jpegFrame('\xc0', frameOf("\x11\x11")),
       "JPEG has 2 colour channels (brimlow loads gray and RGB JPEGs only)"},
      {"jpeg of 12-bit samples", "a.jpg", jpegFrame('\xc1', frameOf(oneChannel, 12)),
       "JPEG has 12-bit samples (brimlow loads 8-bit JPEGs only)"},
      {"jpeg gray sampled 2x2", "a.jpg", jpegFrame('\xc0', frameOf("\x22")),
       "JPEG has sampling factors brimlow does not load"},
      {"jpeg luma sampled 4x1", "a.jpg", jpegFrame('\xc0', frameOf("\x41\x11\x11")),
       "JPEG has sampling factors brimlow does not load"},
      {"jpeg luma sampled 1x2", "a.jpg", jpegFrame('\xc0', frameOf("\x12\x11\x11")), ""},
      {"jpeg chroma sampled 2x2", "a.jpg", jpegFrame('\xc0', frameOf("\x11\x22\x11")),
       "JPEG has sampling factors brimlow does not load"},
      {"jpeg without height", "a.jpg", jpegFrame('\xc0', "\x08\x00\x00\x00\x02\x01\x01\x11\x00"s),
       "JPEG image has no width or no height"},
      {"jpeg frame shorter than its channels", "a.jpg",
       jpegFrame('\xc0', "\x08\x00\x03\x00\x02\x03\x01\x11\x00"s),
       "JPEG segment length is invalid"},
      {"jpeg without a frame", "a.jpg", "\xff\xd8\xff\xda\x00\x02\x12\xff\xd9"s,
       "JPEG has no frame header before its image data"},
      {"jpeg of tables only", "a.jpg", "\xff\xd8\xff\xdb\x00\x02\xff\xd9"s,
       "JPEG has no image data before its end marker"},
      {"webp", "a.webp", webp(16, "VP8 "), ""},
      {"webp with a RIFF size past the file", "a.webp", webp(40, "VP8L"),
       "WebP RIFF size 48 is more than the file's 24 bytes"},
      // The decoder stops at the RIFF size.
      {"webp one byte past an even RIFF size", "a.webp", webp(16, "VP8 ") + "x", ""},
      {"webp 7 bytes past its RIFF size", "a.webp", webp(16, "VP8 ") + "1234567", ""},
      {"webp with the pad byte of an odd RIFF size", "a.webp", webp(17, "VP8 ") + "xy", ""},
      {"webp whose image chunk runs past its RIFF size", "a.webp", webp(15, "VP8 ") + "x",
       "WebP chunk VP8  runs past the RIFF size"},
      {"webp with a RIFF size too small", "a.webp", webp(3, "VP8 "),
       "WebP RIFF size 11 is too small"},
      {"webp with an unknown first chunk", "a.webp", webp(16, "ABCD"),
       "WebP does not start with a VP8, VP8L or VP8X chunk"},
      {"webp extended, with alpha", "a.webp",
       "RIFF"s + le32(4 + 18 + 10 + 8 + 4) + "WEBP" + vp8x('\x10') + "ALPH" + le32(1) + "a\0"s +
           "VP8L" + le32(4) + "abcd",
       ""},
      {"webp animated", "a.webp",
       "RIFF"s + le32(4 + 18 + 12) + "WEBP" + vp8x('\x02') + "ANIM" + le32(4) + "abcd",
       "WebP is animated (brimlow loads still WebP images only)"},
      {"webp extended without an image", "a.webp",
       "RIFF"s + le32(4 + 18 + 12) + "WEBP" + vp8x('\0') + "EXIF" + le32(4) + "abcd",
       "WebP has no image data (a VP8 or VP8L chunk)"},
      {"webp with a chunk past its RIFF size", "a.webp",
       "RIFF"s + le32(4 + 18 + 12) + "WEBP" + vp8x('\0') + "EXIF" + le32(5) + "abcde",
       "WebP chunk EXIF runs past the RIFF size"},
      {"webp whose VP8X has another size", "a.webp",
       "RIFF"s + le32(4 + 8 + 4) + "WEBP" + "VP8X" + le32(4) + "abcd",
       "WebP VP8X chunk size is invalid"},
      {"wave file named .webp", "a.webp", "RIFF\x04\x00\x00\x00WAVE"s,
       "not a WebP: starts with RIFF (a RIFF file)"},
  };
  // EXPECT and not ASSERT, so one wrong verdict does not hide those after it. Every case also goes
  // through verdict()'s comparison of whole and bytewise feeding, whose failure names the path but
  // not the case.
  for (const Case& c : cases) EXPECT_EQ(verdict(c.path, c.data), c.reason) << c.name;
}

// JSON as the engine's reader reads it: the reason it does not load, and
// what it reads other than was written.
TEST(ContentCheckTest, JsonAsTheEngineReadsIt) {
  using namespace std::string_literals;
  // A reason means the document does not load; a note means it loads but is read differently from
  // how it was written. In the rows below at most one of the two is set, and a row without a note
  // requires that none is given.
  struct Row {
    const char* name;
    std::string data;
    std::string reason;
    std::string note = "";
  };
  // Every level adds five characters and one depth. So 9999 objects and one array reach exactly
  // the 10000 allowed, while 10000 objects put the next bracket at column 50001, the place the
  // error names. The closing braces are left to the caller.
  const auto objects = [](std::size_t n) {  // {"a":{"a":...
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "{\"a\":";
    return s;
  };
  const std::string backslash =
      "JSON string at line 1, column 10 has \\m, which brimlow reads as m: write \\\\ for a "
      "backslash, or / between folders";
  // Lines and columns count from 1, and columns count characters, not bytes: in ["é" x] the x is
  // at column 6, though it is the seventh byte. Input that ends too soon is reported one place
  // past its last character, so 11 characters give column 12. The byte order mark in the first row
  // must be accepted.
  const std::vector<Row> rows = {
      {"json", "\xef\xbb\xbf{\"a\": [1, -2.5e+3, true, null, \"\\u00e9\"]}\n"s, ""},
      {"trailing commas", "{\"a\": [1, 2,],}", ""},
      {"missing a comma", "{\n  \"a\": 1\n  \"b\": 2\n}",
       "JSON error at line 3, column 3: expected ',' or '}'"},
      {"column counts characters", "[\"\xc3\xa9\" x]",
       "JSON error at line 1, column 6: expected ',' or ']'"},
      {"cut short", "{\"a\": [1, 2", "JSON error at line 1, column 12: unexpected end of the file"},
      {"empty", "", "JSON error at line 1, column 1: unexpected end of the file"},
      {"blanks only", " \n\t", "JSON error at line 2, column 2: unexpected end of the file"},
      {"not json at all", "tileset v2\n",
       "JSON error at line 1, column 1: invalid literal (true, false or null?)"},
      {"a literal running on", "[truefalse]",
       "JSON error at line 1, column 2: invalid literal (true, false or null?)"},
      {"a literal and a digit", "[true1]", "JSON error at line 1, column 6: expected ',' or ']'"},
      {"a path with backslashes", "{\"p\": \"C:\\maps\\wall.png\"}", "", backslash},
      {"an escape of a line end", "[\"a\\\nb\"]", "",
       "JSON string at line 1, column 4 has a backslash that brimlow drops: write \\\\ for a "
       "backslash"},
      {"escapes JSON knows", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00E9\"]", ""},
      {"a bad \\u escape", "[\"\\u12G4\"]",
       "JSON error at line 1, column 7: invalid \\u escape in a string"},
      {"a closing bracket too many", "{\"a\": 1}}", "",
       "JSON holds text after its end at line 1, column 9, which brimlow ignores: remove it, or "
       "wrap all of it in one [...] or {...}"},
      {"two documents", "{}\n{}", "",
       "JSON holds text after its end at line 2, column 1, which brimlow ignores: remove it, or "
       "wrap all of it in one [...] or {...}"},
      {"a number, then words", "12 monkeys", "",
       "JSON holds text after its end at line 1, column 4, which brimlow ignores: remove it, or "
       "wrap all of it in one [...] or {...}"},
      {"blanks after the document", "[1] \n\t\x01 ", ""},
      {"not UTF-8 on the document's last line", "[1] \xff",
       "JSON is not UTF-8 at line 1, column 5"},
      {"not UTF-8 past the document's line", "[1]\n\xff", "",
       "JSON holds text after its end at line 2, column 1, which brimlow ignores: remove it, or "
       "wrap all of it in one [...] or {...}"},
      {"leading zeros", "{\"a\": 007}", ""},
      {"a number ending in a dot", "[1., -.5, 00.5e05]", ""},
      {"an exponent without digits", "[1e]", "JSON error at line 1, column 4: invalid number"},
      {"an exponent sign without digits", "[1e+]",
       "JSON error at line 1, column 5: invalid number"},
      {"a lone minus", "[-]", "JSON error at line 1, column 3: invalid number"},
      {"a minus and a dot", "[-.]", "JSON error at line 1, column 4: invalid number"},
      {"a lone minus, the whole document", "-", ""},
      {"a plus", "[+1]", "JSON error at line 1, column 2: expected a value"},
      {"a leading dot", "[.5]", "JSON error at line 1, column 2: expected a value"},
      {"two dots", "[1.2.3]", "JSON error at line 1, column 5: expected ',' or ']'"},
      {"a tab and a line end in a string", "{\"a\": \"one\ttwo\nthree\x01\"}", ""},
      {"control bytes as blanks", "{\x01\"a\":\x1f 1}", ""},
      {"NUL bytes as line ends", "{\"a\": 1,\0 \"b\": \"x\0y\"}"s, ""},
      {"a carriage return in a literal", "[tr\rue]", ""},
      {"an escape of a sign", "[\"\\!\"]", "",
       "JSON string at line 1, column 3 has \\!, which brimlow reads as !: write \\\\ for a "
       "backslash, or / between folders"},
      // The engine loses a line that is not UTF-8; a NUL byte ends a line.
      {"a NUL byte ending the document's line", "[1]\0\xff"s, "",
       "JSON holds text after its end at line 1, column 5, which brimlow ignores: remove it, or "
       "wrap all of it in one [...] or {...}"},
      {"a carriage return in a string", "[\"a\r\nb\"]", "",
       "JSON string at line 1, column 4 holds a carriage return, which brimlow drops: write \\r "
       "for one"},
      {"a leading comma", "[, 1]", "JSON error at line 1, column 2: expected a value"},
      {"a doubled comma", "{\"a\": 1,, \"b\": 2}",
       "JSON error at line 1, column 9: expected a string key or '}'"},
      {"a mismatched bracket", "[1}", "JSON error at line 1, column 3: expected ',' or ']'"},
      {"a non-breaking space", "[1,\xc2\xa0 2]",
       "JSON error at line 1, column 4: expected a value"},
      {"not UTF-8", "{\"name\": \"\xff\xfe\"}", "JSON is not UTF-8 at line 1, column 11"},
      {"a character cut short", "[\n\"\xc3\xa9\xc3\"]", "JSON is not UTF-8 at line 2, column 3"},
      {"an overlong character", "[\"\xe0\x80\xaf\"]", "JSON is not UTF-8 at line 1, column 3"},
      {"ending inside a character", "[\"\xf0\x9f\x98", "JSON is not UTF-8 at line 1, column 3"},
      // The bounds of the second byte that a first byte sets hold for that
      // character only.
      {"characters starting with ED",
       "[\"\xed\x9e\xa3\xed\x9f\xbf\xed\x80\x80\xed\x9e\xa3\xe4\xbf\xbf\"]", ""},
      {"a surrogate", "[\"\xed\x9f\xbf\xed\xa0\x80\"]", "JSON is not UTF-8 at line 1, column 4"},
      {"characters starting with E0, F0 and F4",
       "[\"\xe0\xa0\x80\xe0\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\xf0\xbf\xbf\xbf\xf4\x80\x80\x80"
       "\"]",
       ""},
      {"an overlong character of 4 bytes", "[\"\xf0\x8f\xbf\xbf\"]",
       "JSON is not UTF-8 at line 1, column 3"},
      {"beyond U+10FFFF", "[\"\xf4\x8f\xbf\xbf\xf4\x90\x80\x80\"]",
       "JSON is not UTF-8 at line 1, column 4"},
      {"nested 10000 deep", objects(9999) + "[1]" + std::string(9999, '}'), ""},
      {"nested deeper", objects(10000) + "[",
       "JSON error at line 1, column 50001: brackets nest deeper than 10000 (the engine's reader "
       "runs out of stack)"},
      {"exponents with and without a sign", "[1e-3, 2E5, 0.5e+1]", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(verdict("a.json", r.data), r.reason) << r.name;
    // verdict() returns only the reason, so a second check made directly as a JSON check is needed
    // to reach Note. Finish runs first, as text after the document's end can only be judged with
    // the input complete; its result was already compared above.
    auto c = NewJsonCheck();
    c->Feed({reinterpret_cast<const std::uint8_t*>(r.data.data()), r.data.size()});
    c->Finish();
    EXPECT_EQ(c->Note(), r.note) << r.name;
  }
}

// The look at a large entry's two ends, walking the chunk lengths between
// them with small reads, gives the whole check's reason, or nothing where
// it cannot tell; never a reason the whole check does not give.
TEST(ContentCheckTest, LookAtTheEndsOfALargeEntry) {
  using namespace std::string_literals;
  // The span only points into the string, so the string must live as long as the span is used.
  // Those passed below are locals of the loop or parts of the table.
  const auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  std::string idats;
  for (int i = 0; i < 10; ++i) idats += chunk("IDAT", std::string(4000, 'x'));
  // Ten IDAT chunks of 4012 bytes bring this to 40165 bytes, far more than the two ends together,
  // so most chunk heads are only reachable through reads between them. Cutting 6000 bytes removes
  // IEND and the last IDAT and ends inside the ninth; cutting 20 removes IEND, the last CRC and 4
  // bytes of data.
  const std::string big = kPngSig + ihdr(2, 3) + idats + chunk("IEND", "");
  // The APP1 length 9c 42 is 40002: 40000 bytes of filler and the length field itself. Cut at
  // 30000 bytes, the file ends inside that segment, which its length alone proves. The scan has no
  // end marker here; whether one comes could only be told by reading all of the scan, so the rows
  // that reach it expect no answer.
  const std::string jpegBig = "\xff\xd8\xff\xc0\x00\x0b\x08\x00\x02\x00\x03\x01\x01\x11\x00"s +
                              "\xff\xe1\x9c\x42"s + std::string(40000, 'e') + "\xff\xda\x00\x02"s +
                              std::string(40000, '\x12');
  // webp() yields 24 bytes, 16 of them counted by the RIFF size; the 39984 zeros bring the file to
  // 40008 bytes, exactly the size its header claims.
  const std::string webpBig = webp(40000, "VP8L") + std::string(40000 - 16, '\0');
  // Bytes of another format put after an image, so that the tail seen by the look holds nothing of
  // the image's own end. The literal is split because a hex escape runs on over hex digits, and
  // the f of "ftyp" would become part of \x18.
  const std::string video =
      "\0\0\0\x18"
      "ftypmp42"s +
      std::string(20000, '\x01');
  // An array whose fault, the missing comma between 1 and 2, comes after 40000 blanks. The look
  // must give no answer for it, and the last line of the test makes sure that the whole check does
  // refuse it.
  std::string brokenInside(40001, ' ');
  brokenInside.front() = '[';
  brokenInside += "1 2]";
  struct Row {
    const char* name;
    std::string path;
    std::string data;
    std::optional<std::string> reason;  // nullopt: the look cannot tell
  };
  // An empty reason is a firm answer that the entry loads and must not be confused with nullopt.
  // Each entry must be at least 4096 bytes long, because the loop takes its head and tail without
  // checking the size.
  const std::vector<Row> rows = {
      {"png", "a.png", big, ""},
      {"png with bytes after IEND", "a.png", big + std::string(100, '\0'), ""},
      {"png with a video after IEND", "a.png", big + video, ""},
      {"png cut short", "a.png", big.substr(0, big.size() - 6000),
       "PNG ends before the end of its image data"},
      {"png cut short in its last IDAT", "a.png", big.substr(0, big.size() - 20),
       "PNG ends before the end of its image data"},
      {"png of many small chunks", "a.png",
       kPngSig + ihdr(2, 3) +
           [] {
             // 70000 empty chunks of 12 bytes put 840000 bytes and as many chunk heads before the
             // image data. The row expects the look to give up here rather than walk them all.
             std::string s;
             for (int i = 0; i < 70000; ++i) s += chunk("tEXt", "");
             return s;
           }() +
           idats + chunk("IEND", ""),
       std::nullopt},
      {"photoshop file", "a.png", "8BPS"s + std::string(40000, '\0'),
       "not a PNG: starts with 8BPS (a Photoshop file)"},
      {"jpeg", "a.jpg", jpegBig + "\xff\xd9"s, std::nullopt},
      {"jpeg with a video after EOI", "a.jpg", jpegBig + "\xff\xd9"s + video, std::nullopt},
      {"jpeg cut short", "a.jpg", jpegBig, std::nullopt},
      {"jpeg cut inside a segment", "a.jpg", jpegBig.substr(0, 30000),
       "JPEG ends before its end marker"},
      {"jpeg arithmetic, after a large segment", "a.jpg",
       "\xff\xd8\xff\xe1\x9c\x42"s + std::string(40000, 'e') +
           "\xff\xc9\x00\x0b\x08\x00\x02\x00\x03\x01\x01\x11\x00\xff\xda\x00\x02"s +
           std::string(40000, '\x12') + "\xff\xd9"s,
       "JPEG uses arithmetic coding (brimlow loads Huffman-coded JPEGs only)"},
      {"webp", "a.webp", webpBig, ""},
      {"webp with a large chunk before its image", "a.webp",
       "RIFF"s + le32(4 + 18 + 8 + 40000 + 12) + "WEBP" + vp8x('\0') + "EXIF" + le32(40000) +
           std::string(40000, 'x') + "VP8L" + le32(4) + "abcd",
       ""},
      {"webp with a large chunk and no image", "a.webp",
       "RIFF"s + le32(4 + 18 + 8 + 40000 + 12) + "WEBP" + vp8x('\0') + "EXIF" + le32(40000) +
           std::string(40000, 'x') + "XMP " + le32(4) + "abcd",
       "WebP has no image data (a VP8 or VP8L chunk)"},
      {"webp with bytes after its RIFF size", "a.webp", webpBig + "\0\0"s, ""},
      {"webp animated", "a.webp",
       "RIFF"s + le32(4 + 18 + 8 + 40000) + "WEBP" + vp8x('\x02') + "ANIM" + le32(40000) +
           std::string(40000, 'a'),
       "WebP is animated (brimlow loads still WebP images only)"},
      {"json broken between the ends", "a.json", brokenInside, std::nullopt},
  };
  constexpr std::size_t n = 4096;
  for (const Row& r : rows) {
    const std::string head = r.data.substr(0, n);
    const std::string tail = r.data.substr(r.data.size() - n);
    std::size_t reads = 0;
    // Stands in for reading the entry at an offset. The limit of 16 bytes holds the look to
    // reading chunk heads and not chunk data. Near the end substr returns fewer bytes than asked
    // for, and the count returned says so; an offset past the end would throw.
    const ReadAt more = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
      ++reads;
      EXPECT_LE(out.size(), 16U) << r.name;
      const std::string part = r.data.substr(offset, out.size());
      std::copy(part.begin(), part.end(), out.begin());
      return part.size();
    };
    EXPECT_EQ(CheckEnds(r.path, r.data.size(), bytes(head), bytes(tail), more), r.reason) << r.name;
    // Only refusals are compared with the whole check, as they are what must never be claimed
    // wrongly. Here the wording must match too, since each of these entries has a single fault.
    if (r.reason && !r.reason->empty()) {
      EXPECT_EQ(CheckWhole(r.path, bytes(r.data)), *r.reason) << r.name;
    }
    // Without reads between the ends, the look can only say less.
    const auto blind = CheckEnds(r.path, r.data.size(), bytes(head), bytes(tail), {});
    // No answer is fine for every row here, but an answer given from the two ends alone must be
    // the same as the one given with reads.
    if (blind) {
      EXPECT_EQ(blind, r.reason) << r.name;
    }
  }
  EXPECT_NE(CheckWhole("a.json", bytes(brokenInside)), "");
}

// Seeded damage to large images (bytes flipped, cut short, bytes added):
// an entry the look at the ends says will not load, the whole check says
// will not load either (maybe for a fault before, in data the look passed
// over: a bad CRC).
TEST(ContentCheckTest, TheLookAtTheEndsNeverClaimsMoreThanTheWholeCheck) {
  using namespace std::string_literals;
  std::string idats;
  for (int i = 0; i < 6; ++i) idats += chunk("IDAT", std::string(3000, 'x'));
  // One valid entry per image format, each with a large chunk or segment before its image data so
  // that the look has to step over it by its length. The lengths must fit the filler: 27 12 is
  // 10002, for 10000 bytes and the length field.
  const std::vector<std::pair<std::string, std::string>> bases = {
      {"a.png",
       kPngSig + ihdr(2, 3) + chunk("tEXt", std::string(5000, 't')) + idats + chunk("IEND", "")},
      {"a.jpg",
       "\xff\xd8\xff\xe1\x27\x12"s + std::string(10000, 'e') +
           "\xff\xc0\x00\x11\x08\x00\x02\x00\x03\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00"s +
           "\xff\xda\x00\x02"s + std::string(20000, '\x12') + "\xff\xd9"s},
      {"a.webp", "RIFF"s + le32(4 + 18 + 8 + 12000 + 8 + 8000) + "WEBP" + vp8x('\0') + "EXIF" +
                     le32(12000) + std::string(12000, 'x') + "VP8L" + le32(8000) +
                     std::string(8000, 'v')},
  };
  // The fixed seed makes a failing round come back on the next run. Every draw moves the generator
  // on, so adding or reordering one changes all the damage that follows.
  std::mt19937 rng(38);
  // Gives 0 to n - 1. With n at 0 the upper bound would wrap to the largest size, so callers must
  // keep it above zero.
  const auto below = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
  };
  constexpr std::size_t n = 4096;
  for (int round = 0; round < 3000; ++round) {
    const auto& [path, base] = bases[below(bases.size())];
    std::string data = base;
    // One to three kinds of damage are put on top of each other, each working on the result of the
    // one before. `data` is a copy, so the base stays whole for later rounds.
    for (std::size_t k = 1 + below(3); k > 0; --k) {
      switch (below(3)) {
        case 0: {  // a byte changed, often near a chunk's head
          // Half of the changes fall on the first 64 bytes, where the signature and the first
          // lengths and types are. Spread evenly over 20000 bytes or more, few would hit anything
          // but filler.
          const std::size_t at =
              below(2) == 0 ? below(data.size()) : below(std::min<std::size_t>(data.size(), 64));
          data[at] = static_cast<char>(below(256));
          break;
        }
        // Less than a quarter goes at a time, so even three cuts of the smallest base, 20046
        // bytes, leave 8460, and the data never gets empty.
        case 1: data.resize(data.size() - below(data.size() / 4)); break;
        default: data += std::string(below(10000), static_cast<char>(below(256)));
      }
    }
    // Below this size head and tail would overlap, and under 4096 bytes the subtraction for the
    // tail would wrap.
    if (data.size() < 2 * n) continue;
    const auto span = [](const std::string& s) {
      return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()),
                                           s.size());
    };
    const std::string head = data.substr(0, n);
    const std::string tail = data.substr(data.size() - n);
    const ReadAt more = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
      const std::string part = data.substr(offset, out.size());
      std::copy(part.begin(), part.end(), out.begin());
      return part.size();
    };
    const auto seen = CheckEnds(path, data.size(), span(head), span(tail), more);
    // No answer and "it loads" are both passed over: the look does not read the data between the
    // ends, so the whole check may rightly find a bad CRC there. Only a refusal has to be
    // confirmed.
    if (seen && !seen->empty()) {
      ASSERT_NE(CheckWhole(path, span(data)), "") << path << " round " << round << ": " << *seen;
    }
  }
}

// The ending must match as a whole and belong to the last part of the path: .jpeg is not taken for
// .jpg, a bare "png" has no ending, and a folder called dir.png does not count. Null is the answer
// for such paths, so callers must test for it before feeding.
TEST(ContentCheckTest, OnlyKindsTheHostLoadsAreLookedAt) {
  for (const char* path : {"a.txt", "a.jpeg", "a.tex", "png", "dir.png/x"}) {
    EXPECT_EQ(NewContentCheck(path, 0), nullptr) << path;
  }
}

TEST(ContentCheckTest, VerdictKnownEarlyStopsTheFeed) {
  // After the verdict the rest of an entry need not be read.
  auto c = NewContentCheck("a.png", 1 << 20);
  // Only 104 bytes of an entry announced as 1 MiB are given, yet the first four already settle
  // that it is no PNG.
  const std::string head = "8BPS" + std::string(100, '\0');
  EXPECT_FALSE(c->Feed({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}));
  const std::string ok = png();
  auto d = NewContentCheck("a.png", ok.size());
  // False from Feed means that no more bytes are needed, not that the entry is bad: a complete PNG
  // also ends the feed, and only Finish tells the two apart.
  EXPECT_FALSE(d->Feed({reinterpret_cast<const std::uint8_t*>(ok.data()), ok.size()}));
  EXPECT_EQ(d->Finish(), "");
}

}  // namespace
}  // namespace brimlow::content
