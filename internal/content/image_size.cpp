/*
 * Reads an image's width and height from its leading bytes, fed in pieces of any size.
 * NewImageSizeReader picks a reader by the kind of the stored path. FixedHeader only gathers a
 * prefix while it is fed and decodes it in Size, whereas JpegHeader parses as the bytes arrive and
 * Size hands back what it found. A caller feeds until Feed answers false or the input ends, then
 * asks for Size; bytes that do not fit the format give 0 x 0.
 */
#include "internal/content/image_size.h"

#include <algorithm>

#include "internal/content/content_head.h"

namespace brimlow::content {

namespace {

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }
std::uint32_t le16(const std::uint8_t* p) { return (std::uint32_t{p[1]} << 8) | p[0]; }
std::uint32_t le24(const std::uint8_t* p) { return (std::uint32_t{p[2]} << 16) | le16(p); }
std::uint32_t le32(const std::uint8_t* p) { return (std::uint32_t{p[3]} << 24) | le24(p); }

// PNG and WebP: the size stands in the first 30 bytes.
class FixedHeader final : public ImageSizeReader {
 public:
  explicit FixedHeader(Kind kind) : kind_(kind) {}

  bool Feed(std::span<const std::uint8_t> in) override { return !head_.Fill(in, kHead); }

  Pixels Size() const override {
    const std::uint8_t* p = head_.data();
    const auto at = [&](std::size_t i, std::string_view s) {
      // Size may be asked after a short input, so the length is checked before any byte is
      // compared.
      if (head_.size() < i + s.size()) return false;
      for (std::size_t k = 0; k < s.size(); ++k) {
        if (p[i + k] != static_cast<std::uint8_t>(s[k])) return false;
      }
      return true;
    };
    if (kind_ == Kind::Png) {
      // A PNG needs only 24 bytes here, so an image that ends before the 30 Feed asks for can
      // still give its size.
      if (!at(0, "\x89PNG\r\n\x1a\n") || !at(12, "IHDR") || head_.size() < 24) return {};
      return {be32(p + 16), be32(p + 20)};
    }
    if (!at(0, "RIFF") || !at(8, "WEBP") || head_.size() < 30) return {};
    if (at(12, "VP8 ")) {
      // A lossy frame has a three-byte tag at 20, then this start code. The two fields after it
      // hold 14 bits of size each; the mask drops the two scaling bits above them.
      if (!at(23, "\x9d\x01\x2a")) return {};
      return {le16(p + 26) & 0x3fff, le16(p + 28) & 0x3fff};
    }
    if (at(12, "VP8L")) {
      if (p[20] != 0x2f) return {};
      // Width and height are packed as 14 bits each, both stored less one: bits 0x4003 hold 3 and
      // 1, which is 4 x 2.
      const std::uint32_t bits = le32(p + 21);
      return {(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
    }
    // Both sides are 24-bit values stored less one. The height ends at byte 29, which is why kHead
    // is 30.
    if (at(12, "VP8X")) return {le24(p + 24) + 1, le24(p + 27) + 1};
    return {};
  }

 private:
  static constexpr std::size_t kHead = 30;
  Kind kind_;
  Gather<kHead> head_;
};

// JPEG: marker segments are skipped by their lengths up to the frame
// header; a scan or the end before it leaves the size unknown.
class JpegHeader final : public ImageSizeReader {
 public:
  bool Feed(std::span<const std::uint8_t> in) override {
    while (!in.empty() && stage_ != Stage::Done) step(in);
    return stage_ != Stage::Done;
  }
  Pixels Size() const override { return size_; }

 private:
  enum class Stage { Start, FF, Code, Length, Skip, Frame, Done };

  static bool isFrame(std::uint8_t m) {
    // c4, c8 and cc lie within the range but are not frame headers: c4 and cc define tables, c8 is
    // reserved.
    return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
  }

  void step(std::span<const std::uint8_t>& in) {
    switch (stage_) {
      case Stage::Start:
        if (!field_.Fill(in, 2)) return;
        stage_ = field_[0] == 0xff && field_[1] == 0xd8 ? Stage::FF : Stage::Done;
        field_.Clear();
        return;
      case Stage::FF: {
        const std::uint8_t b = in[0];
        in = in.subspan(1);
        // Any other byte is passed over, so stray bytes between segments do not end the search.
        if (b == 0xff) stage_ = Stage::Code;
        return;
      }
      case Stage::Code: {
        const std::uint8_t m = in[0];
        in = in.subspan(1);
        if (m == 0xff) return;  // a fill byte
        // These markers stand alone with no length after them; reading one would take image bytes
        // for a length.
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) {
          stage_ = Stage::FF;
        } else if (m == 0xd9 || m == 0xda || m == 0x00) {
          stage_ = Stage::Done;
        } else {
          frame_ = isFrame(m);
          stage_ = Stage::Length;
        }
        return;
      }
      case Stage::Length:
        if (!field_.Fill(in, 2)) return;
        skip_ = be16(field_.data());
        field_.Clear();
        // The length counts its own two bytes: 00 10 is 16 and leaves 14 to skip. A value below 2
        // would wrap around in the subtraction below.
        if (skip_ < 2) {
          stage_ = Stage::Done;
        } else if (frame_) {
          stage_ = Stage::Frame;
        } else {
          skip_ -= 2;
          stage_ = Stage::Skip;
        }
        return;
      case Stage::Skip: {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, in.size()));
        in = in.subspan(n);
        skip_ -= n;
        if (skip_ == 0) stage_ = Stage::FF;
        return;
      }
      case Stage::Frame:
        // Precision, height, width.
        if (!field_.Fill(in, 5)) return;
        // Height comes before width in the frame: 08 01 e0 02 80 gives 640 x 480.
        size_ = {be16(field_.data() + 3), be16(field_.data() + 1)};
        stage_ = Stage::Done;
        return;
      case Stage::Done: return;
    }
  }

  Stage stage_ = Stage::Start;
  // Shared by the Start, Length and Frame stages, so it is cleared before another stage fills it.
  Gather<5> field_;
  std::uint64_t skip_ = 0;
  bool frame_ = false;
  Pixels size_;
};

}  // namespace

std::unique_ptr<ImageSizeReader> NewImageSizeReader(std::string_view storedPath) {
  switch (KindOf(storedPath)) {
    case Kind::Png:
    case Kind::Webp: return std::make_unique<FixedHeader>(KindOf(storedPath));
    case Kind::Jpeg: return std::make_unique<JpegHeader>();
    default: return nullptr;
  }
}

}  // namespace brimlow::content
