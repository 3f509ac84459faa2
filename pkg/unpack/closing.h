#pragma once

// What brimlow-unpack adds to its closing line.

#include <cstdint>
#include <string>

namespace brimlow::unpack {

// The part an unpack with -overwrite adds to its closing line:
// "; replaced 3 existing files", "; replaced no existing file".
std::string Replaced(std::uint64_t files);

}  // namespace brimlow::unpack
