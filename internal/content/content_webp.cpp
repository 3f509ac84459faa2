// WebP: a RIFF header whose size agrees with the entry, the form type
// WEBP and a first chunk a decoder knows (VP8, VP8L or VP8X). The image
// data itself is not decoded.

#include <string>

#include "internal/base/coding.h"
#include "internal/content/content.h"
#include "internal/content/content_head.h"

namespace brimlow::content {

namespace {

class WebpCheck final : public content::ImageCheck {
 public:
  explicit WebpCheck(std::uint64_t size) : ImageCheck("WebP", "RIFF"), size_(size) {}

 private:
  void step(std::span<const std::uint8_t>& in) override {
    const auto at = [&](std::size_t i, std::string_view s) {
      return std::string_view(reinterpret_cast<const char*>(field_.data()) + i, s.size()) == s;
    };
    if (field_.size() < 12) {
      if (!field_.Fill(in, 12)) return;
      if (!at(0, "RIFF") || !at(8, "WEBP")) return notKind();
      // A chunk of odd size is followed by a pad byte.
      const std::uint64_t riff = base::DecodeFixed32(field_.data() + 4);
      if (size_ != riff + 8 && !(riff % 2 == 1 && size_ == riff + 9)) {
        return fail("WebP RIFF size " + std::to_string(riff + 8) + " does not match the file's " +
                    std::to_string(size_) + " bytes");
      }
    }
    if (!field_.Fill(in, 16)) return;
    if (!at(12, "VP8 ") && !at(12, "VP8L") && !at(12, "VP8X")) {
      return fail("WebP does not start with a VP8, VP8L or VP8X chunk");
    }
    end();
  }

  std::string cutShort() const override { return "WebP ends before its first chunk"; }

  std::uint64_t size_;
  content::Gather<16> field_;
};

}  // namespace

std::unique_ptr<ContentCheck> NewWebpCheck(std::uint64_t size) {
  return std::make_unique<WebpCheck>(size);
}

}  // namespace brimlow::content
