#include "internal/structures/cut_short.h"

#include <algorithm>
#include <limits>

#include "internal/structures/structures.h"

namespace brimlow::structures {

namespace {

// The room an entry's data may be padded by (alignment), and where the
// first entry cut off may start beyond the end of the input (an entry cut
// right at its start, after padding).
constexpr std::uint64_t kSlack = 4096;

}  // namespace

std::optional<CutShort> FindCutShort(const FileTable& files, std::int64_t inputSize) {
  if (inputSize < 0) return std::nullopt;
  CutShort cut;
  std::uint64_t firstStart = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t sizes = 0;
  for (const FileRef f : files) {
    if (InsideInput(f.Offset, f.Size, inputSize)) continue;
    if (f.Offset < 0 || f.Size < 0 || f.Size > std::numeric_limits<std::int64_t>::max() - f.Offset)
      return std::nullopt;
    const auto start = static_cast<std::uint64_t>(f.Offset);
    const auto size = static_cast<std::uint64_t>(f.Size);
    firstStart = std::min(firstStart, start);
    cut.dataEnd = std::max(cut.dataEnd, start + size);
    const std::uint64_t room = size + kSlack;  // size < 2^63: no overflow
    sizes = room > std::numeric_limits<std::uint64_t>::max() - sizes
                ? std::numeric_limits<std::uint64_t>::max()
                : sizes + room;
    ++cut.entries;
  }
  if (cut.entries == 0) return std::nullopt;
  if (firstStart > static_cast<std::uint64_t>(inputSize) + kSlack) return std::nullopt;
  if (cut.dataEnd - firstStart > sizes) return std::nullopt;
  return cut;
}

}  // namespace brimlow::structures
