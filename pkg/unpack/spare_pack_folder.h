#pragma once

// Where a pack dropped on brimlow-unpack goes when the folder it would
// unpack into is someone's pack folder: never over their work.

#include <string>
#include <string_view>

namespace brimlow::unpack {

// The name of the folder below `dest` that a dropped pack unpacks into:
// `packName`, unless <dest>/<packName> is a pack folder (it holds
// pack.json); then the first of "<packName> (unpacked)", "<packName>
// (unpacked 2)", ... that does not exist yet (the last one tried, when all
// of them do).
std::string SparePackFolder(std::string_view dest, std::string_view packName);

// "Mossy Ruins is a pack folder (it holds pack.json): unpacking into Mossy
// Ruins (unpacked) beside it, and not over it".
std::string SparedLine(std::string_view packName, std::string_view folder);

}  // namespace brimlow::unpack
