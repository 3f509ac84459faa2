#pragma once

// Comparing two packs, an older and a newer one (an update): their name,
// id, version and author where they differ, files added, removed, of
// another size or with other bytes, and paths that changed only in letter
// case. Paths are compared below each pack's own res://packs/<id>/ (the id
// read as brimlow-pack writes it), so that a new id is said once, not for
// every file. Of entries with one path, the first of one pack is compared
// with the first of the other, the second with the second; what is left
// is added or removed. A pack cut short is said once, and its entries are
// compared only up to the cut. Trailing NUL bytes of stored paths, table
// order, digests and alignment are not compared.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/structures/source.h"
#include "pkg/inspect/listing.h"
#include "pkg/inspect/output.h"
#include "pkg/inspect/run.h"

namespace brimlow::inspect {

struct PackChange {
  // In the order the lines come for one path.
  enum class Kind : std::uint8_t {
    Name,
    ID,
    Version,
    Author,
    CutShort,     // `old` tells which pack; `at` is where its table's data ends
    LetterCase,   // the path changed in letter case only
    Removed,      // `oldEntry` only
    Added,        // `newEntry` only
    Size,         // the stored sizes differ
    Content,      // the bytes differ, first at byte `at`
    NotCompared,  // the data of one pack (`old` tells which) lies outside it
  };
  Kind kind = Kind::Name;
  bool old = false;      // CutShort, NotCompared: the old pack, not the new one
  bool another = false;  // Removed, Added: its pack has an earlier entry with this path
  std::uint32_t oldEntry = 0;
  std::uint32_t newEntry = 0;
  std::int64_t at = 0;
};

struct PackComparison {
  std::string oldID;  // the ids the packs' paths are stored below
  std::string newID;
  std::vector<PackChange> changes;  // in the order they are shown
  std::size_t added = 0;
  std::size_t removed = 0;
  std::size_t changed = 0;  // every other change
  Error err;                // a read failed; the comparison is not complete
};

// REQUIRES: the metadata of both listings was read (ReadMetadata). Reads
// the entries' data once, in the old pack's offset order, through two
// fixed buffers, each read reaching as far ahead as the next entries that
// follow in that pack.
PackComparison ComparePacks(structures::ByteSource& oldPack, const Listing& oldListing,
                            structures::ByteSource& newPack, const Listing& newListing);

// One line per change, then "3 changes: 1 added, 0 removed, 2 changed", or
// "no differences (40 files)" (the files of the new pack, its metadata
// copy not counted).
void FormatChangesText(const PackComparison& c, const Listing& oldListing,
                       const Listing& newListing, const Sink& sink);
// The same as one JSON document.
void FormatChangesJSON(const PackComparison& c, const Listing& oldListing,
                       const Listing& newListing, const Sink& sink);

// brimlow-inspect -compare OLD NEW, OLD given as `settings.compare` and
// NEW as the pack: the changes on standard output (as JSON with
// `settings.json`). 0 when there is none, 1 when there is one, 2 after a
// Fatal line when either pack cannot be opened or read.
[[nodiscard]] int ComparePackFiles(const RunSettings& settings);

}  // namespace brimlow::inspect
