#pragma once

// Comparing a pack with a pack folder, the way brimlow-pack would pack the
// folder: files only in one of them, files of another size or with other
// bytes, paths packing does not write, a folder packing refuses. Paths
// are compared below each side's res://packs/<id>/, the pack's id taken as
// the packer writes it, so a pack made before its id changed shows the id
// once, not every file; the metadata copy res://packs/<id>.json is
// compared with the folder's pack.json. Trailing NUL bytes of stored
// paths, table order, digests and alignment are not compared.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "internal/base/error.h"
#include "internal/platform/file.h"
#include "internal/structures/pack_files.h"
#include "internal/structures/source.h"
#include "pkg/inspect/listing.h"

namespace brimlow::inspect {

struct FolderSide {
  const structures::PackFileList* files = nullptr;  // as the packer lists them
  std::string id;                                   // of the folder's pack.json
  // Opens file `i` of `files` for reading, as the packer would.
  std::function<Result<File>(std::size_t i)> open;
  // Why brimlow-pack refuses to pack the folder, when it does.
  Error refused;
};

struct CompareResult {
  std::size_t differences = 0;
  Error err;  // a read failed; the comparison is not complete
};

// Appends one line per difference to `out` ("only in the folder: <path>",
// "only in the pack: <path>", "stored as <path>, packing writes <path>",
// "size differs: ...", "content differs: ...", "id differs: ...", "the
// folder cannot be packed: <reason>"), reading both sides once, the pack
// in offset order.
CompareResult Compare(const FolderSide& folder, structures::ByteSource& pack,
                      const Listing& listing, std::string& out);

}  // namespace brimlow::inspect
