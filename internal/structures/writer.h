#pragma once

// The pack writer: the file table after the header, then the data region.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/platform/file.h"
#include "internal/structures/pack_files.h"
#include "internal/structures/structures.h"
#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::structures {

// A look inside the files as they are packed, at what the writer holds
// anyway: a small file whole, as it was gathered, and of a larger one only
// its first and last kEnds bytes, read again once it is copied.
class FileLook {
 public:
  static constexpr std::size_t kEnds = 4096;
  virtual ~FileLook() = default;
  // Whether the file packed under `resPath` is looked at.
  virtual bool Wants(std::string_view resPath) const = 0;
  // Reads up to `out.size()` bytes of the file from `offset` on: the count
  // read, short only at its end; 0 when it cannot.
  using ReadMore = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> out)>;
  // A file of `size` bytes packed under `resPath`: `tail` is empty when
  // `head` holds the whole file; `more` reads what lies between.
  virtual void Look(std::string_view resPath, std::int64_t size, std::span<const std::uint8_t> head,
                    std::span<const std::uint8_t> tail, const ReadMore& more) = 0;
};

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
  // Shown every file written; may be null.
  FileLook* Look = nullptr;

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
