#pragma once

// The CRC-32 of zlib and PNG (polynomial 0xEDB88320, reflected, inverted
// at both ends), computed incrementally, sixteen bytes per step.

#include <cstddef>
#include <cstdint>

namespace brimlow::base {

class Crc32 {
 public:
  void Update(const void* data, std::size_t n);
  std::uint32_t Value() const { return ~state_; }

 private:
  std::uint32_t state_ = 0xffffffffu;
};

}  // namespace brimlow::base
