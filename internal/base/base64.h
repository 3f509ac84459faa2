#pragma once

// Base64 (the standard alphabet, with "=" padding, no line breaks), written
// piece by piece: a long input is encoded as it streams through, never held
// whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brimlow::base64 {

// The length of the encoding of `n` bytes.
constexpr std::uint64_t EncodedSize(std::uint64_t n) { return (n + 2) / 3 * 4; }

// Encodes a stream of pieces of any size; the output is that of encoding
// all of them at once.
class Encoder {
 public:
  // Appends the encoding of `bytes` that is complete so far; up to two
  // bytes wait for the next piece.
  void Add(std::span<const std::uint8_t> bytes, std::string& out);
  // Appends the rest, with its padding, and starts afresh.
  void Finish(std::string& out);

 private:
  std::uint8_t held_[2] = {};
  std::size_t have_ = 0;
};

// The encoding of `bytes`.
std::string Encode(std::span<const std::uint8_t> bytes);

}  // namespace brimlow::base64
