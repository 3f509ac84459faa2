// JPEG: SOI, then marker segments; after each start of scan the
// entropy-coded data runs to the next marker that is not a restart marker
// or a stuffed 0xFF; the image ends at EOI. Bytes between segments where a
// marker belongs are skipped, as decoders do. The engine's decoder reads
// baseline and progressive Huffman-coded frames of 8-bit samples, gray
// (one channel) or colour (three, the first alone sampled more densely):
// the frame header is held against that.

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
constexpr std::uint8_t kDAC = 0xcc;  // arithmetic coding conditioning

// A start of frame: SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
bool frameMarker(std::uint8_t m) {
  return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != kDAC;
}

// Why the engine refuses a frame of this kind; "" for baseline (SOF0),
// extended (SOF1) and progressive (SOF2) Huffman-coded frames.
std::string frameKind(std::uint8_t m) {
  if (m == kDAC || m >= 0xc9)
    return "JPEG uses arithmetic coding (brimlow loads Huffman-coded JPEGs only)";
  if (m == 0xc3) return "JPEG is lossless (brimlow loads baseline and progressive JPEGs only)";
  if (m >= 0xc5) return "JPEG is hierarchical (brimlow loads baseline and progressive JPEGs only)";
  return "";
}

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
    if (m == kEOI) return sawScan_ ? end() : fail("JPEG has no image data before its end marker");
    if (m == 0x00 || m == kSOI) return fail("JPEG holds an invalid marker");
    if (frameMarker(m) || m == kDAC) {
      if (std::string why = frameKind(m); !why.empty()) return fail(std::move(why));
    }
    if (m == kSOS) {
      if (!sawFrame_) return fail("JPEG has no frame header before its image data");
      sawScan_ = true;
    }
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
    if (frameMarker(marker_)) {
      sawFrame_ = true;
      frameRead_ = false;
      frame_.Clear();
      if (left_ < 6) return fail("JPEG segment length is invalid");
    }
  }

  // A frame header: 8-bit samples, a width and a height, and one or three
  // channels sampled as the decoder can.
  void frame(std::span<const std::uint8_t>& in) {
    if (frame_.size() < 6) {
      const std::size_t before = in.size();
      frame_.Fill(in, 6);
      left_ -= before - in.size();
      if (frame_.size() < 6) return;
      const std::size_t channels = frame_[5];
      if (left_ < 3 * channels) return fail("JPEG segment length is invalid");
    }
    const std::size_t channels = frame_[5];
    const std::size_t need = 6 + 3 * std::min<std::size_t>(channels, 4);
    const std::size_t before = in.size();
    if (!frame_.Fill(in, need)) {
      left_ -= before - in.size();
      return;
    }
    left_ -= before - in.size();
    if (frame_[0] != 8) {
      return fail("JPEG has " + std::to_string(frame_[0]) +
                  "-bit samples (brimlow loads 8-bit JPEGs only)");
    }
    if ((frame_[1] == 0 && frame_[2] == 0) || (frame_[3] == 0 && frame_[4] == 0)) {
      return fail("JPEG image has no width or no height");
    }
    if (channels == 4) {
      return fail("JPEG has 4 colour channels, CMYK (brimlow loads gray and RGB JPEGs only)");
    }
    if (channels != 1 && channels != 3) {
      return fail("JPEG has " + std::to_string(channels) +
                  " colour channels (brimlow loads gray and RGB JPEGs only)");
    }
    const std::uint8_t first = frame_[7];
    const bool firstOk = channels == 1
                             ? first == 0x11
                             : first == 0x11 || first == 0x21 || first == 0x12 || first == 0x22;
    const bool restOk = channels == 1 || (frame_[10] == 0x11 && frame_[13] == 0x11);
    if (!firstOk || !restOk) return fail("JPEG has sampling factors brimlow does not load");
    frameRead_ = true;
  }

  // Skips a segment's bytes; a start of scan is followed by entropy-coded
  // data.
  void segment(std::span<const std::uint8_t>& in) {
    if (frameMarker(marker_) && !frameRead_) {
      frame(in);
      if (!frameRead_) return;
    }
    const std::size_t n = std::min<std::size_t>(left_, in.size());
    in = in.subspan(n);
    left_ -= n;
    if (left_ == 0) stage_ = marker_ == kSOS ? Stage::Entropy : Stage::Marker;
  }

  std::string cutShort() const override { return "JPEG ends before its end marker"; }

  std::uint64_t skippable() const override {
    const bool frameAhead = frameMarker(marker_) && !frameRead_;
    return stage_ == Stage::Segment && !frameAhead ? left_ : 0;
  }
  void skip(std::uint64_t n) override {
    left_ -= static_cast<std::size_t>(n);
    if (left_ == 0) stage_ = marker_ == kSOS ? Stage::Entropy : Stage::Marker;
  }

  Stage stage_ = Stage::Start;
  content::Gather<3> field_;
  std::uint8_t marker_ = 0;
  std::size_t left_ = 0;       // bytes of the segment still to come
  content::Gather<18> frame_;  // the frame header, up to four channels
  bool sawFrame_ = false;
  bool frameRead_ = false;  // the frame header at hand was read
  bool sawScan_ = false;
};

}  // namespace

std::unique_ptr<ContentCheck> NewJpegCheck() { return std::make_unique<JpegCheck>(); }

}  // namespace brimlow::content
