#pragma once

// The pack writer: the file table after the header, then the data region.

#include <cstdint>
#include <functional>
#include <vector>

#include "internal/base/error.h"
#include "internal/platform/file.h"
#include "internal/structures/pack_files.h"
#include "internal/structures/structures.h"
#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::structures {

// Lays out and writes the file table and the data region of a pack. Not a
// list of FileInfo records: the name is the one the format gives the writer.
// The records are read as they are: the writer changes none of them.
class FileInfoList {
 public:
  PackFileList FileList;
  std::int64_t Size = 0;  // byte size of the file table
  // Test seam: when set, Write calls it once the file table is written and
  // before the first source file is opened.
  std::function<void()> BeforeFiles;
  // Told of every file and chunk copied; may be null.
  progress::Observer* Progress = nullptr;

  // How writing ended: the error (none when all was written), and whether
  // it was a source file that could not be opened or read rather than the
  // output that could not be written.
  struct Outcome {
    Error err;
    bool sourceFailed = false;
  };

  // `out` stands right after the header; `offset` is the header size.
  Outcome Write(const log::LogScope& log, File& out, std::int64_t offset);
  // The table; the first entry's data starts at `dataOffset`, each next
  // one where the one before ends.
  Error WriteHeaders(const log::LogScope& log, File& out, std::int64_t dataOffset);
  Outcome WriteFiles(const log::LogScope& log, File& out);
};

// Takes the records over (moved, not copied) and sizes their table.
FileInfoList NewFileInfoList(PackFileList&& fileList);

}  // namespace brimlow::structures
