#pragma once

// The MD5 digest (RFC 1321), computed incrementally so that data of any
// length passes through a fixed amount of memory. Used to verify the digest
// slots other writers fill in; not for anything that needs security.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brimlow::base {

class Md5 {
 public:
  using Digest = std::array<std::uint8_t, 16>;

  Md5();
  // Adds `n` more bytes of the message.
  void Update(const void* data, std::size_t n);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  // The digest of everything added; the object is spent afterwards.
  Digest Final();

 private:
  std::array<std::uint32_t, 4> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // message bytes so far
};

// The digest of `data` in one call.
Md5::Digest Md5Sum(std::string_view data);

}  // namespace brimlow::base
