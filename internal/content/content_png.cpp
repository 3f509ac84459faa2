// PNG: the signature, then chunks (length, type, data, CRC) up to IEND,
// the first of them an IHDR with a width and a height, and image data
// before the end. The chunk data is only run through the CRC.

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

  std::string cutShort() const override { return "PNG ends before its IEND chunk"; }

  void startChunk() {
    const std::uint32_t length = DecodeBigEndian32(field_.data());
    type_.assign(reinterpret_cast<const char*>(field_.data() + 4), 4);
    if (length > kMaxChunkLength) return fail("PNG chunk length is invalid");
    if (!std::all_of(field_.data() + 4, field_.data() + 8, isLetter)) {
      return fail("PNG chunk type is not four letters");
    }
    isHeader_ = type_ == "IHDR";
    if (chunks_ == 0 && (!isHeader_ || length != 13)) {
      return fail("PNG does not start with an IHDR chunk");
    }
    crc_ = base::Crc32();
    crc_.Update(field_.data() + 4, 4);
    field_.Clear();
    left_ = length;
    stage_ = length > 0 ? Stage::Data : Stage::Crc;
  }

  void endChunk() {
    if (DecodeBigEndian32(field_.data()) != crc_.Value()) {
      return fail("PNG chunk " + type_ + " has a bad CRC");
    }
    field_.Clear();
    ++chunks_;
    if (isHeader_ &&
        (DecodeBigEndian32(size_.data()) == 0 || DecodeBigEndian32(size_.data() + 4) == 0)) {
      return fail("PNG image has no width or no height");
    }
    if (type_ == "IDAT") sawData_ = true;
    stage_ = Stage::Head;
    if (type_ != "IEND") return;
    if (!sawData_) return fail("PNG has no image data (IDAT)");
    end();  // what follows IEND is not read by a loader
  }

  Stage stage_ = Stage::Signature;
  content::Gather<8> field_;
  content::Gather<8> size_;  // IHDR's width and height
  bool isHeader_ = false;
  std::string type_;
  std::uint64_t left_ = 0;  // data bytes of the chunk still to come
  base::Crc32 crc_;
  std::size_t chunks_ = 0;
  bool sawData_ = false;
};

}  // namespace

std::unique_ptr<ContentCheck> NewPngCheck() { return std::make_unique<PngCheck>(); }

}  // namespace brimlow::content
