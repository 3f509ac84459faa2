#pragma once

// Checking a pack without unpacking it. Every problem is one log line on
// the entry's scope (fields "packedPath" and "FileNum"):
//
// Error, what brimlow-unpack on this system refuses, and corrupt data:
// - "pack is cut short": the file ends before the data its table points to,
//   as a download that stopped leaves it; one line with the sizes and the
//   number of entries cut off ("entriesCutOff") instead of the next one
//   for each of them;
// - "file data lies outside the package": offset or size past the file's end
//   (a Warn line for the metadata copy, which brimlow-unpack skips unread);
// - "entry can not be unpacked": the mapping refuses the path (it leaves
//   the destination, holds a NUL byte, or, on Windows, a name Windows can
//   not store), or a name or path is longer than the file system takes at
//   any destination, with the reason in "error";
// - "file name is not UTF-8" (on Windows; a Warn line elsewhere, where the
//   name is written as it is);
// - "two entries unpack to the same file" (letter case ignored on Windows)
//   and "entry unpacks to a file where another needs a folder":
//   brimlow-unpack stops at the second;
// - "pack file name can not be unpacked": not usable as a folder name;
// - "md5 does not match the file data": the data is not what its writer
//   stored (all-zero slots are not checked);
// - "can not read file data": a read failed while verifying a digest.
//
// Warn, what unpacks badly elsewhere or is not what brimlow reads:
// - "names differ only in letter case" (one folder or file on Windows);
// - "name can not be unpacked on Windows", "name holds a backslash, a
//   folder separator on Windows", "pack file name can not be unpacked on
//   Windows" (other systems only);
// - "file data overlaps another entry", "file data overlaps the file table";
// - "file lies outside the pack's folder" (not below res://packs/<id>/);
// - "file will not load": the host would fail to load the entry (see
//   internal/content), with the reason in "reason";
// - "file loads, but not as written": the host loads it and reads
//   something else (a JSON string's backslash lost, text after the
//   document ignored), with what and the fix in "reason";
// - "pack has no metadata copy", "metadata copy can not be read",
//   "metadata copy does not parse", "metadata copy id differs from the
//   paths", "metadata copy is unpacked as a file" (its name is padded).
//
// The data of the entries whose digest is checked, and of the metadata
// copy, is read once, in offset order, through one fixed-size buffer.
// Memory stays within a small multiple of the table's bytes: entries are
// mapped one at a time, and places are compared as text, never kept per
// folder.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/structures/source.h"
#include "internal/utils/log.h"
#include "pkg/inspect/listing.h"

namespace brimlow::inspect {

// The Warn line of an entry the host reads other than it was written.
inline constexpr std::string_view kLoadsOtherwise = "file loads, but not as written";

struct CheckResult {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  // The packed paths of the first two entries that differ only in letter
  // case, which Windows can not hold both; empty when none do.
  std::string letterCase[2];
};

CheckResult Check(const log::LogScope& log, structures::ByteSource& r, const Listing& listing);

}  // namespace brimlow::inspect
