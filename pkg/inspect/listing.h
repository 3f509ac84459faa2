#pragma once

// What a pack holds, as brimlow-unpack would see it: the header, every
// table entry with the path it would be unpacked to, and the pack's
// metadata copy. Reading a listing never writes anything.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/structures/file_table.h"
#include "internal/structures/layout.h"
#include "internal/structures/package.h"
#include "internal/structures/pathmap.h"
#include "internal/structures/source.h"
#include "internal/structures/structures.h"
#include "internal/utils/log.h"

namespace brimlow::inspect {

// Metadata copies larger than this are not read: a pack.json is a few
// hundred bytes.
inline constexpr std::int64_t kMaxMetadataSize = std::int64_t{1} << 20;

using structures::PackLevel;
using structures::SplitPackLevel;

// One entry of the table as brimlow-unpack would see it, worked out when
// asked for (Listing::Describe): a listing keeps only the table itself.
struct Entry {
  structures::FileRef info;      // views into the listing's table
  std::uint32_t fileNum = 0;     // position in the table, from 1
  bool skipped = false;          // the metadata copy, which is not unpacked
  Error refused;                 // why brimlow-unpack would refuse it here
  std::string path;              // below <pack name>/, "/"-separated; empty when
                                 // skipped or refused
  std::size_t trailingNuls = 0;  // NUL bytes ending the stored path
  PackLevel::Kind kind = PackLevel::Kind::Other;
  std::string_view id;  // the <id> of the pack layout, when not Other
};

// The first metadata copy of the table and what it says.
struct Metadata {
  std::size_t entry = 0;  // index into Listing::files
  structures::Package package;
  Error err;  // could not be read or parsed; `package` is then empty
};

struct Listing {
  std::string packName;
  structures::PackageHeadersBytes header;
  std::int64_t fileSize = 0;    // bytes of the whole input
  std::int64_t packStart = 0;   // offset of the header (not 0 in an executable)
  std::int64_t tableEnd = 0;    // offset of the first byte after the table
  structures::FileTable files;  // in table order
  bool hasMetadata = false;
  Metadata metadata;
  Error packNameErr;  // the pack name can not be a folder: paths use "pack"

  std::size_t size() const { return files.size(); }
  // The pack's id: the one of its metadata copy, else that of its first
  // file below res://packs/<id>/; "" when no entry has one.
  std::string PackID() const;
  // Entry `i` mapped as brimlow-unpack maps it.
  Entry Describe(std::size_t i) const;

  // How entries are mapped: below <dest>/<folder name>.
  mutable structures::PathMapper mapper;  // remembers the last folder only
  std::string packRoot;
};

// Reads the header and table of the pack in `r` and maps every entry as
// brimlow-unpack does for <dest>/<packName>/. Fails (after an Error line)
// when `r` is not a pack or its table cannot be read whole.
Result<Listing> ReadListing(const log::LogScope& log, structures::ByteSource& r,
                            std::string_view packName);

// Reads and parses the first metadata copy into `listing.metadata`.
void ReadMetadata(structures::ByteSource& r, Listing& listing);

// Parses the bytes of a metadata copy into `m`.
void ParseMetadata(std::string_view data, Metadata& m);

// The digest stored in an entry's table slot.
std::array<std::uint8_t, 16> StoredMd5(const structures::FileRef& info);
bool IsZeroMd5(const std::array<std::uint8_t, 16>& md5);

}  // namespace brimlow::inspect
