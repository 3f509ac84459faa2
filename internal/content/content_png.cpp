// PNG: the signature, then chunks (length, type, data, CRC), the first of
// them an IHDR with a width and a height, up to the end of the image data
// (the IDAT chunks). The chunk data is only run through the CRC. Once the
// image data is whole the engine's reader has the image: what follows (a
// chunk cut short, a bad CRC, no IEND) does not keep it from loading, and
// is not read. A chunk the reader does not know is skipped when its name
// says it may be (a lower-case first letter), as is a bad CRC of such a
// chunk; an unknown critical chunk is refused.

#include <algorithm>
#include <string>

#include "internal/base/coding.h"
#include "internal/base/crc32.h"
#include "internal/content/content.h"
#include "internal/content/content_head.h"

namespace brimlow::content {

namespace {

using base::DecodeBigEndian32;

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;

bool isLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

class PngCheck final : public content::ImageCheck {
 public:
  PngCheck() : ImageCheck("PNG", "\x89PNG\r\n\x1a\n") {}

 private:
  enum class Stage { Signature, Head, Data, Crc };

  void step(std::span<const std::uint8_t>& in) override {
    switch (stage_) {
      case Stage::Signature:
        if (!field_.Fill(in, 8)) return;
        if (!std::equal(kSignature, kSignature + 8, field_.data())) return notKind();
        field_.Clear();
        stage_ = Stage::Head;
        return;
      case Stage::Head:
        if (field_.Fill(in, 8)) startChunk();
        return;
      case Stage::Data: {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in.size()));
        if (isHeader_) {
          std::span<const std::uint8_t> part = in.first(n);
          size_.Fill(part, 8);
        }
        crc_.Update(in.data(), n);
        in = in.subspan(n);
        left_ -= n;
        if (left_ == 0) stage_ = Stage::Crc;
        return;
      }
      case Stage::Crc:
        if (field_.Fill(in, 4)) endChunk();
        return;
    }
  }

  std::string cutShort() const override {
    // The reader has the image once the last IDAT chunk is whole.
    if (lastWasData_ && stage_ == Stage::Head) return "";
    return "PNG ends before the end of its image data";
  }

  std::uint64_t skippable() const override {
    return stage_ == Stage::Data && !isHeader_ ? left_ : 0;
  }
  void skip(std::uint64_t n) override {
    left_ -= n;
    crcKnown_ = false;
    if (left_ == 0) stage_ = Stage::Crc;
  }

  void startChunk() {
    const std::uint32_t length = DecodeBigEndian32(field_.data());
    type_.assign(reinterpret_cast<const char*>(field_.data() + 4), 4);
    // The first chunk after the image data: the image is whole.
    if (lastWasData_ && type_ != "IDAT") return end();
    if (length > kMaxChunkLength) return fail("PNG chunk length is invalid");
    if (!std::all_of(field_.data() + 4, field_.data() + 8, isLetter)) {
      return fail("PNG chunk type is not four letters");
    }
    isHeader_ = type_ == "IHDR";
    if (chunks_ == 0 && (!isHeader_ || length != 13)) {
      return fail("PNG does not start with an IHDR chunk");
    }
    if (!ancillary() && type_ != "IHDR" && type_ != "PLTE" && type_ != "IDAT" && type_ != "IEND") {
      return fail("PNG has an unknown critical chunk " + type_);
    }
    crcKnown_ = true;
    crc_ = base::Crc32();
    crc_.Update(field_.data() + 4, 4);
    field_.Clear();
    left_ = length;
    stage_ = length > 0 ? Stage::Data : Stage::Crc;
  }

  void endChunk() {
    if (crcKnown_ && !ancillary() && DecodeBigEndian32(field_.data()) != crc_.Value()) {
      return fail("PNG chunk " + type_ + " has a bad CRC");
    }
    field_.Clear();
    ++chunks_;
    if (isHeader_ &&
        (DecodeBigEndian32(size_.data()) == 0 || DecodeBigEndian32(size_.data() + 4) == 0)) {
      return fail("PNG image has no width or no height");
    }
    lastWasData_ = type_ == "IDAT";
    stage_ = Stage::Head;
    if (type_ == "IEND") fail("PNG has no image data (IDAT)");
  }

  // A chunk a reader may skip: bit 5 of its first letter set.
  bool ancillary() const { return (static_cast<unsigned char>(type_[0]) & 0x20) != 0; }

  Stage stage_ = Stage::Signature;
  content::Gather<8> field_;
  content::Gather<8> size_;  // IHDR's width and height
  bool isHeader_ = false;
  std::string type_;
  std::uint64_t left_ = 0;  // data bytes of the chunk still to come
  base::Crc32 crc_;
  bool crcKnown_ = true;  // no data of the chunk was passed over unread
  std::size_t chunks_ = 0;
  bool lastWasData_ = false;  // the last whole chunk was an IDAT
};

}  // namespace

std::unique_ptr<ContentCheck> NewPngCheck() { return std::make_unique<PngCheck>(); }

}  // namespace brimlow::content
