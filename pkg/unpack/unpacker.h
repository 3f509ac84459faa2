#pragma once

// The unpacker: recognises a pack (plain, or at the end of a self-contained
// executable), reads its file table and extracts its files below
// <destination>/<pack name>/.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/structures/file_table.h"
#include "internal/utils/log.h"
#include "internal/utils/progress.h"
#include "pkg/unpack/source.h"

namespace brimlow::unpack {

class Unpacker {
 public:
  bool RipTextures = false;  // write ".tex" entries as the image they carry
  bool Overwrite = false;    // replace files that already exist
  // Told of every entry and chunk extracted; may be null.
  progress::Observer* Progress = nullptr;

  // Recognises the pack and reads its file table. A list returned together
  // with an error holds the entries read before the failure.
  Result<structures::FileTable> ReadPackageFilelist(ByteSource& r) const;

  // Reads the file table and extracts every entry below outDir/<name>/.
  Error ExtractPackage(ByteSource& r, std::string_view outDir) const;
  Error ExtractFilelist(ByteSource& r, const structures::FileTable& fileList,
                        std::string_view outDir) const;

 private:
  friend Unpacker NewUnpacker(log::LogScope log, std::string name);

  // True when a pack was found; `r` then stands at the pack's header.
  Result<bool> isValidPackage(ByteSource& r) const;
  // What the first bytes of the input hold: the magic, four other bytes,
  // or fewer than four bytes (then the input is no pack of either kind).
  enum class Start { Magic, Other, Short };
  Result<Start> startsWithMagic(ByteSource& r) const;
  Result<bool> endsWithMagic(ByteSource& r) const;
  Error seekEmbeddedPack(ByteSource& r) const;
  // Reads the header and the file table from the current position.
  Result<structures::FileTable> getFileList(ByteSource& r) const;
  Result<structures::FileTable> readTable(ByteSource& r, std::int64_t start,
                                          std::int64_t size) const;
  Result<structures::PackageHeadersBytes> readHeaders(ByteSource& r) const;
  Error checkTableFits(std::uint32_t fileCount, std::int64_t remaining) const;
  Result<std::int32_t> readPathLength(ByteSource& r, std::uint32_t fileNum,
                                      std::int64_t remaining) const;
  Error readEntry(ByteSource& r, structures::FileTable& list, std::uint32_t fileNum,
                  std::uint32_t fileCount, std::int64_t size, std::int64_t& pos) const;

  log::LogScope log_;
  std::string name_;
};

Unpacker NewUnpacker(log::LogScope log, std::string name);

}  // namespace brimlow::unpack
