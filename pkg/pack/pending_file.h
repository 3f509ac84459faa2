#pragma once

// A file that replaces its target only once it is complete: it is written
// as a file without a name in the target's folder (Linux, where the file
// system allows it) or under a temporary name there, and given the target's
// name by Commit. Until then the target, if any, is untouched; an
// uncommitted temporary file is removed when the object goes, and by an
// interrupt of the process. A file without a name cannot outlive the
// process at all, even one that is killed.

#include <string>
#include <string_view>

#include "internal/utils/error.h"
#include "internal/utils/file.h"
#include "internal/utils/interrupt.h"

namespace brimlow::pack {

class pendingFile {
 public:
  // Creates the temporary file, with the permission bits `perm` before the
  // creation mask. A named one is created exclusively; its name starts with
  // "." and ends with ".tmp", so it can never be taken for a pack or a
  // packed file.
  static Result<pendingFile> Create(std::string_view targetPath, unsigned perm);

  pendingFile() = default;
  pendingFile(pendingFile&& other) noexcept;
  pendingFile& operator=(pendingFile&& other) noexcept;
  pendingFile(const pendingFile&) = delete;
  pendingFile& operator=(const pendingFile&) = delete;
  ~pendingFile();

  File& file() { return file_; }

  // Gives the (closed) temporary file the target's name, replacing the
  // target in one step. On failure the temporary file stays until the
  // object goes.
  Error Commit();

 private:
  void discard();
#ifdef __linux__
  static Result<pendingFile> createUnnamed(const std::string& dir, std::string_view targetPath,
                                           unsigned perm);
  Error commitUnnamed();
#endif

  File file_;
  std::string tempPath_;
  std::string targetPath_;
  interrupt::Watch watch_;
  // A second descriptor of a file without a name: it keeps the file while
  // `file_` is closed, until Commit links it.
  int linkFd_ = -1;
};

}  // namespace brimlow::pack
