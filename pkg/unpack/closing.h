#pragma once

// What brimlow-unpack adds to its closing line.

#include <cstdint>
#include <string>
#include <string_view>

namespace brimlow::unpack {

// The part an unpack with -overwrite adds to its closing line:
// "; replaced 3 existing files", "; replaced no existing file".
std::string Replaced(std::uint64_t files);

// The line after a failure of one entry, naming the file it went to:
// "the entry's file on disk: C:\maps\Swamp Village\décor\lamp.png".
std::string OnDisk(std::string_view file);

}  // namespace brimlow::unpack
