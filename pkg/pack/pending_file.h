#pragma once

// A file that replaces its target only once it is complete: it is written
// under a temporary name in the target's folder and moved over the target by
// Commit. Until then the target, if any, is untouched; an uncommitted
// temporary file is removed when the object goes.

#include <string>
#include <string_view>

#include "internal/utils/error.h"
#include "internal/utils/file.h"

namespace brimlow::pack {

class pendingFile {
 public:
  // Creates the temporary file exclusively, with the permission bits `perm`
  // before the creation mask. Its name starts with "." and ends with ".tmp",
  // so it can never be taken for a pack or a packed file.
  static Result<pendingFile> Create(std::string_view targetPath, unsigned perm);

  pendingFile() = default;
  pendingFile(pendingFile&& other) noexcept;
  pendingFile& operator=(pendingFile&& other) noexcept;
  pendingFile(const pendingFile&) = delete;
  pendingFile& operator=(const pendingFile&) = delete;
  ~pendingFile();

  File& file() { return file_; }
  const std::string& tempPath() const { return tempPath_; }

  // Moves the (closed) temporary file over the target. On failure the
  // temporary file stays until the object goes.
  Error Commit();

 private:
  void discard();

  File file_;
  std::string tempPath_;
  std::string targetPath_;
};

}  // namespace brimlow::pack
