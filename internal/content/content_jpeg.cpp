// JPEG: SOI, then marker segments; after each start of scan the
// entropy-coded data runs to the next marker that is not a restart marker
// or a stuffed 0xFF; the image ends at EOI. Bytes between segments where a
// marker belongs are skipped, as decoders do.

#include <algorithm>
#include <cstring>
#include <string>

#include "internal/content/content.h"
#include "internal/content/content_head.h"

namespace brimlow::content {

namespace {

constexpr std::uint8_t kSOI = 0xd8;
constexpr std::uint8_t kEOI = 0xd9;
constexpr std::uint8_t kSOS = 0xda;

bool standalone(std::uint8_t m) { return m == 0x01 || (m >= 0xd0 && m <= 0xd7); }

class JpegCheck final : public content::ImageCheck {
 public:
  JpegCheck() : ImageCheck("JPEG", "\xff\xd8\xff") {}

 private:
  enum class Stage { Start, Marker, MarkerCode, Length, Segment, Entropy, EntropyMarker };

  void step(std::span<const std::uint8_t>& in) override {
    switch (stage_) {
      case Stage::Start: return start(in);
      case Stage::Marker: return skipPastFF(in, Stage::MarkerCode);
      case Stage::MarkerCode:
      case Stage::EntropyMarker: return markerCode(in);
      case Stage::Length: return length(in);
      case Stage::Segment: return segment(in);
      case Stage::Entropy: return skipPastFF(in, Stage::EntropyMarker);
    }
  }

  // SOI, and the 0xFF of the first marker.
  void start(std::span<const std::uint8_t>& in) {
    if (!field_.Fill(in, 3)) return;
    if (field_[0] != 0xff || field_[1] != kSOI || field_[2] != 0xff) return notKind();
    stage_ = Stage::MarkerCode;
  }

  // Skips to the next 0xFF; the byte after it is read in stage `next`.
  void skipPastFF(std::span<const std::uint8_t>& in, Stage next) {
    const auto* p = static_cast<const std::uint8_t*>(std::memchr(in.data(), 0xff, in.size()));
    if (p == nullptr) {
      in = {};
      return;
    }
    in = in.subspan(static_cast<std::size_t>(p - in.data()) + 1);
    stage_ = next;
  }

  // The byte after a 0xFF: a marker, a fill byte, or (in entropy-coded
  // data) a stuffed 0xFF or a restart marker.
  void markerCode(std::span<const std::uint8_t>& in) {
    const std::uint8_t m = in.front();
    in = in.subspan(1);
    const bool inScan = stage_ == Stage::EntropyMarker;
    if (m == 0xff) return;  // fill byte
    if (inScan && (m == 0x00 || (m >= 0xd0 && m <= 0xd7))) {
      stage_ = Stage::Entropy;  // stuffed 0xFF or a restart marker
      return;
    }
    if (m == kEOI) return end();
    if (m == 0x00 || m == kSOI) return fail("JPEG holds an invalid marker");
    if (standalone(m)) {
      stage_ = Stage::Marker;
      return;
    }
    marker_ = m;
    field_.Clear();
    stage_ = Stage::Length;
  }

  // A segment's length, which counts its own two bytes.
  void length(std::span<const std::uint8_t>& in) {
    if (!field_.Fill(in, 2)) return;
    const std::uint32_t declared = std::uint32_t{field_[0]} << 8 | field_[1];
    if (declared < 2) return fail("JPEG segment length is invalid");
    left_ = declared - 2;
    stage_ = Stage::Segment;
  }

  // Skips a segment's bytes; a start of scan is followed by entropy-coded
  // data.
  void segment(std::span<const std::uint8_t>& in) {
    const std::size_t n = std::min<std::size_t>(left_, in.size());
    in = in.subspan(n);
    left_ -= n;
    if (left_ == 0) stage_ = marker_ == kSOS ? Stage::Entropy : Stage::Marker;
  }

  std::string cutShort() const override { return "JPEG ends before its end marker"; }

  Stage stage_ = Stage::Start;
  content::Gather<3> field_;
  std::uint8_t marker_ = 0;
  std::size_t left_ = 0;  // bytes of the segment still to come
};

}  // namespace

std::unique_ptr<ContentCheck> NewJpegCheck() { return std::make_unique<JpegCheck>(); }

}  // namespace brimlow::content
