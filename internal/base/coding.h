#pragma once

// Fixed-width integers as bytes: little-endian loads and stores (the pack
// format, CRC-32 and MD5 words, RIFF sizes) and the big-endian load of
// PNG and JPEG fields. The bytes are assembled by hand, so the result is
// the same on every host and a pointer needs no particular alignment;
// compilers turn each into a single load or store.

#include <cstdint>

namespace brimlow::base {

inline void EncodeFixed32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void EncodeFixed64(std::uint8_t* p, std::uint64_t v) {
  EncodeFixed32(p, static_cast<std::uint32_t>(v));
  EncodeFixed32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline std::uint32_t DecodeFixed32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline std::uint64_t DecodeFixed64(const std::uint8_t* p) {
  return std::uint64_t{DecodeFixed32(p)} | std::uint64_t{DecodeFixed32(p + 4)} << 32;
}

inline std::uint32_t DecodeBigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

}  // namespace brimlow::base
