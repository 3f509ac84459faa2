#pragma once

// Entries of a pack whose places on disk differ only in letter case: on a
// file system that compares names as Windows does they are one file, and
// unpacking both would fail halfway or, with -overwrite, keep only one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/structures/file_table.h"
#include "internal/structures/pathmap.h"
#include "internal/utils/log.h"

namespace brimlow::unpack {

struct LetterCaseClash {
  std::size_t first;   // the earlier entry, in table order
  std::size_t second;  // a later one spelled differently
};

// The place of entry i below the pack's folder, or nullopt for an entry
// that writes no file (the metadata copy, one the mapping refuses).
using PlaceOf = std::function<std::optional<std::string>(std::size_t)>;

// Among `count` entries, two whose places are equal in the letter case
// Windows compares names in (base::EqualFold) but not byte for byte; the
// clash whose later entry comes first in the table, or nullopt. Entries
// with byte-identical places are no such clash. `place` is asked for each
// entry once, and again for the few whose folded places look alike: only
// a hash of each place is kept.
std::optional<LetterCaseClash> FindLetterCaseClash(std::size_t count, const PlaceOf& place);

// Where letter case names one file (fs::LetterCaseNamesOneFile): the
// refusal of a pack with such a clash among the files `mapper` places,
// before any is written, as an Error line naming both entries; Error()
// when there is none or letter case tells names apart here.
Error RefuseLetterCaseClash(const log::LogScope& log, const structures::FileTable& files,
                            structures::PathMapper mapper);

}  // namespace brimlow::unpack
