#include "pkg/pack/will_not_load.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "internal/base/crc32.h"

namespace brimlow::pack {
namespace {

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string chunk(std::string_view type, std::string_view data) {
  base::Crc32 crc;
  crc.Update(type.data(), type.size());
  crc.Update(data.data(), data.size());
  return be32(static_cast<std::uint32_t>(data.size())) + std::string(type) + std::string(data) +
         be32(crc.Value());
}

// A PNG of exactly `size` bytes (at least 8,000): two IDAT chunks, the
// second of which ends 12 bytes before the end, in front of IEND.
std::string png(std::size_t size) {
  std::string head("\x89PNG\r\n\x1a\n", 8);
  head += chunk("IHDR", be32(2) + be32(3) + std::string("\x08\x02\x00\x00\x00", 5));
  const std::size_t first = 5000;
  const std::size_t second = size - head.size() - (12 + first) - 12 - 12;
  return head + chunk("IDAT", std::string(first, 'x')) + chunk("IDAT", std::string(second, 'y')) +
         chunk("IEND", "");
}

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// An image the writer holds whole is looked at whole up to twice the ends'
// size, and above it at its ends first, then whole where they cannot tell:
// a bad CRC past byte 4,096 is found at both sizes.
TEST(WillNotLoad, ASmallImageIsLookedAtWholeUpToTwoEnds) {
  const std::size_t ends = structures::FileLook::kEnds;
  const struct {
    std::size_t size;
    bool named;
  } cases[] = {{2 * ends, true}, {2 * ends + 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string data = png(c.size);
    ASSERT_EQ(data.size(), c.size);
    data[8 + 25 + 12 + 5000 + 3] ^= 1;  // the first IDAT's CRC, past byte 4,096
    WillNotLoad found;
    found.Look("res://packs/abcdefgh/a.png", static_cast<std::int64_t>(data.size()), bytes(data),
               {}, {});
    EXPECT_EQ(found.count(), c.named ? 1u : 0u);
    if (c.named) {
      ASSERT_EQ(found.first().size(), 1u);
      EXPECT_EQ(found.first()[0].path, "a.png");
      EXPECT_EQ(found.first()[0].reason, "PNG chunk IDAT has a bad CRC");
    }
  }
}

// The line names the first five files that will not load, all of them when
// there are no more, and counts the rest.
TEST(WillNotLoad, TheLineNamesFiveAndCountsTheRest) {
  const std::string photoshop = std::string("8BPS\x00\x01", 6) + std::string(40, '\0');
  const std::string reason = " (not a PNG: starts with 8BPS (a Photoshop file))";
  const std::string tail = " \u2014 `brimlow-inspect -check` lists them all";
  const struct {
    int files;
    std::string line;
  } cases[] = {
      {0, ""},
      {1, "\n1 file will not load in brimlow: 1.png" + reason + tail},
      {5, "\n5 files will not load in brimlow: 1.png" + reason + ", 2.png" + reason + ", 3.png" +
              reason + ", 4.png" + reason + ", 5.png" + reason + tail},
      {6, "\n6 files will not load in brimlow: 1.png" + reason + ", 2.png" + reason + ", 3.png" +
              reason + ", 4.png" + reason + ", 5.png" + reason + " and 1 more" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    WillNotLoad found;
    for (int i = 1; i <= c.files; ++i) {
      found.Look("res://packs/abcdefgh/" + std::to_string(i) + ".png",
                 static_cast<std::int64_t>(photoshop.size()), bytes(photoshop), {}, {});
    }
    EXPECT_EQ(WillNotLoadLines(found), c.line);
  }
}

}  // namespace
}  // namespace brimlow::pack
