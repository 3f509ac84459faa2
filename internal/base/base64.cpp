/*
 * Turns bytes into Base64 text. Add first completes the group left by the last piece, then encodes
 * whole groups in bulk and holds back at most two bytes; Finish must follow the last Add to write
 * those with padding. Encode runs both over one input.
 */
#include "internal/base/base64.h"

namespace brimlow::base64 {

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes as four digits at `out`.
inline void put3(const std::uint8_t* in, char* out) {
  // The first byte lands in the top bits: "Man" is 0x4D616E, cut into 19, 22, 5 and 46, giving
  // "TWFu".
  const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
  out[0] = kDigits[(v >> 18) & 63];
  out[1] = kDigits[(v >> 12) & 63];
  out[2] = kDigits[(v >> 6) & 63];
  out[3] = kDigits[v & 63];
}

}  // namespace

void Encoder::Add(std::span<const std::uint8_t> bytes, std::string& out) {
  std::size_t i = 0;
  // Complete the group held from the last piece.
  if (have_ > 0) {
    while (have_ < 3 && i < bytes.size()) {
      if (have_ == 2) {
        const std::uint8_t group[3] = {held_[0], held_[1], bytes[i]};
        char digits[4];
        put3(group, digits);
        out.append(digits, 4);
        have_ = 0;
        ++i;
        break;
      }
      held_[have_++] = bytes[i++];
    }
  }
  const std::size_t groups = (bytes.size() - i) / 3;
  const std::size_t at = out.size();
  // Growing once lets put3 write in place; a piece without a whole group adds nothing here.
  out.resize(at + groups * 4);
  char* o = out.data() + at;
  const std::uint8_t* in = bytes.data() + i;
  for (std::size_t g = 0; g < groups; ++g, in += 3, o += 4) put3(in, o);
  i += groups * 3;
  while (i < bytes.size()) held_[have_++] = bytes[i++];
}

void Encoder::Finish(std::string& out) {
  if (have_ == 0) return;
  const std::uint8_t group[3] = {held_[0], have_ == 2 ? held_[1] : std::uint8_t{0}, 0};
  char digits[4];
  put3(group, digits);
  // One held byte fills only two digits: 0x4D gives "TQ==".
  if (have_ == 1) digits[2] = '=';
  digits[3] = '=';
  out.append(digits, 4);
  have_ = 0;
}

std::string Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(static_cast<std::size_t>(EncodedSize(bytes.size())));
  Encoder e;
  e.Add(bytes, out);
  e.Finish(out);
  return out;
}

}  // namespace brimlow::base64
