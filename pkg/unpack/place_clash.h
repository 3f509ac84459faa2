#pragma once

// Entries of a pack that Windows can not all write: names it refuses, and
// entries whose places on disk are one file or a file and a folder there
// (letter case ignored). Unpacking such a pack would fail halfway or, with
// -overwrite, keep only one of two files: it is refused before anything
// is written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/structures/file_table.h"
#include "internal/structures/pathmap.h"
#include "internal/utils/log.h"

namespace brimlow::unpack {

// Where an entry goes: its place below the pack's folder and its stored
// path less trailing NUL bytes.
struct Placed {
  std::string place;
  std::string_view stored;
};

struct PlaceClash {
  enum class Kind : std::uint8_t {
    LetterCase,       // the places differ only in letter case
    SameFile,         // one place, reached from two stored paths (a\b.png, a/b.png)
    FileWhereFolder,  // one entry's file is a folder of the other's place
  };
  std::size_t first;   // the earlier entry, in table order
  std::size_t second;  // the later one
  Kind kind;
};

// The place of entry i, or nullopt for an entry that writes no file (the
// metadata copy, one the mapping refuses).
using PlaceOf = std::function<std::optional<Placed>(std::size_t)>;

// Among `count` entries, two whose places are one file or a file and a
// folder when compared as Windows compares names (base::EqualFold,
// separators "/" and "\"); the clash whose later entry comes first in the
// table, or nullopt. Entries with the same place and the same stored path
// (a duplicate entry) are no clash: they are one file everywhere. `place`
// is asked for each entry once, and again for the few whose folded places
// look alike: only hashes of the places are kept.
std::optional<PlaceClash> FindPlaceClash(std::size_t count, const PlaceOf& place);

// Where letter case names one file (fs::LetterCaseNamesOneFile: Windows):
// the refusal of a pack, before anything is written, with an entry the
// mapping refuses (its Error line "refusing to extract file", as in its
// turn) or with a clash among the places `mapper` gives below `packRoot`
// (one Error line "can not extract package" naming both entries); Error()
// when there is none, and everywhere else.
Error RefusePlaceClash(const log::LogScope& log, const structures::FileTable& files,
                       structures::PathMapper mapper, std::string_view packRoot);

}  // namespace brimlow::unpack
