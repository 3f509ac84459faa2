/*
 * Writes numbers and byte strings as hexadecimal text, with Bytes building on Append.
 */
#include "internal/base/hex.h"

namespace brimlow::hex {

namespace {

constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";

}  // namespace

void Append(std::string& out, std::uint32_t value, int digits, Case letters) {
  const char* table = letters == Case::Upper ? kUpper : kLower;
  // Two digits of 0x1b use shifts 4 and 0; digits must not exceed 8, the width of value.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += table[(value >> shift) & 0xF];
}

std::string Bytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) Append(out, b, 2);
  return out;
}

}  // namespace brimlow::hex
