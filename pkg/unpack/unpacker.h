#pragma once

// The unpacker: recognises a pack (plain, or at the end of a self-contained
// executable), reads its file table and extracts its files below
// <destination>/<pack name>/.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/structures/file_table.h"
#include "internal/structures/reader.h"
#include "internal/structures/source.h"
#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::unpack {

using structures::ByteSource;
using structures::FileSource;
using structures::ReadFull;
using structures::ReadUpTo;
using structures::Whence;

class Unpacker {
 public:
  bool RipTextures = false;  // write ".tex" entries as the image they carry
  bool Overwrite = false;    // replace files that already exist
  // Told of every entry and chunk extracted; may be null.
  progress::Observer* Progress = nullptr;
  // Given, when an entry fails after its place on disk was worked out, the
  // path of the file it was written to; may be null.
  std::string* FailedFile = nullptr;
  // Asked, when Overwrite is off and files of the pack stand at the
  // destination already, with their number, before anything is written:
  // true goes on as with Overwrite, false ends the extraction there with no
  // error and nothing written. May be empty.
  std::function<bool(std::uint64_t files)> AskReplace;

  // Recognises the pack and reads its file table. A list returned together
  // with an error holds the entries read before the failure.
  Result<structures::FileTable> ReadPackageFilelist(ByteSource& r) const {
    return reader_.ReadPackageFilelist(r);
  }

  // Reads the file table and extracts every entry below outDir/<name>/.
  Error ExtractPackage(ByteSource& r, std::string_view outDir) const;
  Error ExtractFilelist(ByteSource& r, const structures::FileTable& fileList,
                        std::string_view outDir) const;

 private:
  friend Unpacker NewUnpacker(log::LogScope log, std::string name);

  // True when a pack was found; `r` then stands at the pack's header.
  Result<bool> isValidPackage(ByteSource& r) const { return reader_.isValidPackage(r); }

  log::LogScope log_;
  std::string name_;
  structures::PackReader reader_{log::LogScope(), ""};
};

Unpacker NewUnpacker(log::LogScope log, std::string name);

}  // namespace brimlow::unpack
