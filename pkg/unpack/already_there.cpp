/*
 * Maps each table entry to its destination path and tests what stands there.
 */
#include "pkg/unpack/already_there.h"

#include "internal/platform/fs.h"

namespace brimlow::unpack {

std::uint64_t CountAlreadyThere(const structures::FileTable& files,
                                structures::PathMapper& mapper) {
  std::uint64_t there = 0;
  structures::MappedPath where;
  for (const structures::FileRef f : files) {
    if (mapper.MapInto(f.Path, where) || where.skip) continue;
    // Lstat looks at a link itself, so a link to a file is not counted; extraction refuses to
    // replace one.
    const Result<fs::FileStat> st = fs::Lstat(where.filePath);
    if (!st.err && st.value.kind == fs::Kind::Regular) ++there;
  }
  return there;
}

}  // namespace brimlow::unpack
