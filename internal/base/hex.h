#pragma once

// Hexadecimal digits, written from one table.

#include <cstdint>
#include <span>
#include <string>

namespace brimlow::hex {

enum class Case { Lower, Upper };

// The last `digits` hexadecimal digits of `value`, most significant first:
// Append(out, 0x1b, 2) appends "1b".
void Append(std::string& out, std::uint32_t value, int digits, Case letters = Case::Lower);

// Two lower-case digits a byte: {0xa0, 0x01} -> "a001".
std::string Bytes(std::span<const std::uint8_t> bytes);

}  // namespace brimlow::hex
