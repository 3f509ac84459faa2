#pragma once

// The pack reader: recognises a pack (plain, or at the end of a
// self-contained executable) and reads its header and file table, logging
// what it finds as brimlow-unpack does.

#include <cstdint>
#include <string>

#include "internal/base/error.h"
#include "internal/structures/file_table.h"
#include "internal/structures/source.h"
#include "internal/structures/structures.h"
#include "internal/utils/log.h"

namespace brimlow::structures {

// Where a pack lies in its input, as reading its table found it.
struct PackPlace {
  PackageHeadersBytes header;
  std::int64_t fileSize = 0;   // bytes of the whole input
  std::int64_t packStart = 0;  // offset of the header (not 0 in an executable)
  std::int64_t tableEnd = 0;   // offset of the first byte after the table
};

class PackReader {
 public:
  // `name` is the pack's name, for the log lines.
  PackReader(log::LogScope log, std::string name);

  // True when a pack was found; `r` then stands at the pack's header.
  Result<bool> isValidPackage(ByteSource& r) const;
  // Reads the header and the file table from the current position, and
  // where they lie into `place` when given.
  Result<FileTable> getFileList(ByteSource& r, PackPlace* place = nullptr) const;
  // Recognises the pack and reads its file table. A list returned together
  // with an error holds the entries read before the failure.
  Result<FileTable> ReadPackageFilelist(ByteSource& r, PackPlace* place = nullptr) const;

 private:
  // What the first bytes of the input hold: the magic, four other bytes,
  // or fewer than four bytes (then the input is no pack of either kind).
  enum class Start { Magic, Other, Short };
  Result<Start> startsWithMagic(ByteSource& r) const;
  Result<bool> endsWithMagic(ByteSource& r) const;
  Error seekEmbeddedPack(ByteSource& r) const;
  Result<FileTable> readTable(ByteSource& r, std::int64_t start, std::int64_t size,
                              PackPlace* place) const;
  Result<PackageHeadersBytes> readHeaders(ByteSource& r) const;
  Error checkTableFits(std::uint32_t fileCount, std::int64_t remaining) const;
  Result<std::int32_t> readPathLength(ByteSource& r, std::uint32_t fileNum,
                                      std::int64_t remaining) const;
  Error readEntry(ByteSource& r, FileTable& list, std::uint32_t fileNum, std::uint32_t fileCount,
                  std::int64_t size, std::int64_t& pos) const;

  log::LogScope log_;
  std::string name_;
};

}  // namespace brimlow::structures
