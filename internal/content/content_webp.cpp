// WebP: a RIFF header whose size the file holds (bytes after it are not
// read), the form type WEBP, then chunks, each within the RIFF size, up to
// the image's VP8 or VP8L chunk: that chunk first, or a VP8X chunk whose
// flags say the image is still (the engine's decoder refuses animations)
// and then any others. The image data itself is not decoded.

#include <string>

#include "internal/base/coding.h"
#include "internal/content/content.h"
#include "internal/content/content_head.h"

namespace brimlow::content {

namespace {

constexpr std::uint8_t kAnimated = 0x02;  // a VP8X flag
constexpr std::uint64_t kVp8xSize = 10;
constexpr std::uint64_t kHeader = 12;  // RIFF, its size, WEBP

class WebpCheck final : public content::ImageCheck {
 public:
  explicit WebpCheck(std::uint64_t size) : ImageCheck("WebP", "RIFF"), size_(size) {}

 private:
  enum class Stage { Header, ChunkHead, Vp8x, Data };

  void step(std::span<const std::uint8_t>& in) override {
    if (stage_ == Stage::Data) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in.size()));
      in = in.subspan(n);
      return skip(n);
    }
    const std::size_t need = stage_ == Stage::Header ? kHeader
                             : stage_ == Stage::Vp8x ? kVp8xSize
                                                     : 8;
    const std::size_t before = in.size();
    const bool full = field_.Fill(in, need);
    at_ += before - in.size();
    if (!full) return;
    if (stage_ == Stage::Header) return header();
    if (stage_ == Stage::Vp8x) return vp8x();
    chunkHead();
  }

  std::string cutShort() const override { return "WebP ends before its image data"; }

  std::uint64_t skippable() const override { return stage_ == Stage::Data ? left_ : 0; }
  void skip(std::uint64_t n) override {
    left_ -= n;
    at_ += n;
    if (left_ == 0) nextChunk();
  }

  bool at(std::size_t i, std::string_view s) const {
    return std::string_view(reinterpret_cast<const char*>(field_.data()) + i, s.size()) == s;
  }

  void header() {
    if (!at(0, "RIFF") || !at(8, "WEBP")) return notKind();
    const std::uint64_t riff = base::DecodeFixed32(field_.data() + 4);
    end_ = riff + 8;
    if (riff < kHeader) return fail("WebP RIFF size " + std::to_string(end_) + " is too small");
    if (end_ > size_) {
      return fail("WebP RIFF size " + std::to_string(end_) + " is more than the file's " +
                  std::to_string(size_) + " bytes");
    }
    nextChunk();
  }

  void nextChunk() {
    field_.Clear();
    if (at_ + 8 > end_) return fail("WebP has no image data (a VP8 or VP8L chunk)");
    stage_ = Stage::ChunkHead;
  }

  void chunkHead() {
    const std::uint64_t length = base::DecodeFixed32(field_.data() + 4);
    const bool image = at(0, "VP8 ") || at(0, "VP8L");
    const bool first = chunks_++ == 0;
    if (first && !image && !at(0, "VP8X")) {
      return fail("WebP does not start with a VP8, VP8L or VP8X chunk");
    }
    if (at_ + length > end_) {
      return fail("WebP chunk " + std::string(reinterpret_cast<const char*>(field_.data()), 4) +
                  " runs past the RIFF size");
    }
    if (image) return end();
    field_.Clear();
    if (first) {
      if (length != kVp8xSize) return fail("WebP VP8X chunk size is invalid");
      stage_ = Stage::Vp8x;
      return;
    }
    left_ = length + (length & 1);  // a chunk of odd size is followed by a pad byte
    if (left_ == 0) return nextChunk();
    stage_ = Stage::Data;
  }

  void vp8x() {
    if ((field_[0] & kAnimated) != 0) {
      return fail("WebP is animated (brimlow loads still WebP images only)");
    }
    nextChunk();
  }

  std::uint64_t size_;
  std::uint64_t end_ = 0;  // where the RIFF size says the file ends
  std::uint64_t at_ = 0;   // bytes read, or passed over
  Stage stage_ = Stage::Header;
  content::Gather<kHeader> field_;
  std::uint64_t left_ = 0;  // bytes of the chunk at hand still to pass over
  std::size_t chunks_ = 0;
};

}  // namespace

std::unique_ptr<ContentCheck> NewWebpCheck(std::uint64_t size) {
  return std::make_unique<WebpCheck>(size);
}

}  // namespace brimlow::content
