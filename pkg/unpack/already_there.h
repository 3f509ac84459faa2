#pragma once

// The files of a pack that an unpack would replace, counted before
// anything is written.

#include <cstdint>

#include "internal/structures/file_table.h"
#include "internal/structures/pathmap.h"

namespace brimlow::unpack {

// How many entries of `files` would go where a regular file stands
// already. Entries the mapping refuses, and the pack's metadata copy,
// count for nothing: the extraction decides about those.
std::uint64_t CountAlreadyThere(const structures::FileTable& files, structures::PathMapper& mapper);

}  // namespace brimlow::unpack
