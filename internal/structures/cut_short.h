#pragma once

// A pack whose file ends before the data its table points to, the way a
// download that stopped leaves it: said once, instead of once per entry.

#include <cstdint>
#include <optional>

#include "internal/structures/file_table.h"

namespace brimlow::structures {

struct CutShort {
  std::uint64_t dataEnd = 0;  // where the table's data ends
  std::uint64_t entries = 0;  // the entries whose data the file cuts off
};

// When entries' data lie past the end of an input of `inputSize` bytes as
// a cut would leave them: the first of them starts near the end of the
// input, and together they run on without large gaps to the end of the
// data. Entries pointing far away or holding impossible offsets and sizes
// (a forged table) are no cut: nullopt, as for a pack whose data all lie
// inside.
std::optional<CutShort> FindCutShort(const FileTable& files, std::int64_t inputSize);

}  // namespace brimlow::structures
