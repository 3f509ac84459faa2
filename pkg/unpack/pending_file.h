#pragma once

// A file that replaces another one of the same folder only once it is
// complete: it is written under a short temporary name beside its target
// and moved over it by Commit. Until then the target is untouched; an
// uncommitted temporary file is removed when the object goes, or by an
// interrupt.

#include <string>
#include <string_view>

#include "internal/utils/dir.h"
#include "internal/utils/error.h"
#include "internal/utils/file.h"
#include "internal/utils/interrupt.h"

namespace brimlow::unpack {

class PendingFile {
 public:
  // Creates the temporary file exclusively in `folder`, which must outlive
  // this object. Its name is short (".brimlow-<n>.tmp") whatever the
  // target's name, so a target name of any usable length can be replaced;
  // names already taken are passed over.
  static Result<PendingFile> Create(const fs::Dir& folder, std::string_view targetName,
                                    unsigned perm = 0666);

  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  File& file() { return file_; }
  const std::string& tempName() const { return tempName_; }

  // Closes the temporary file and moves it over the target. On failure
  // the temporary file is removed and the target left as it was.
  Error Commit();

 private:
  void discard();

  const fs::Dir* folder_ = nullptr;
  File file_;
  std::string tempName_;
  std::string targetName_;
  interrupt::Watch watch_;
};

}  // namespace brimlow::unpack
