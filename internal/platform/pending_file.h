#pragma once

// A file that replaces its target only once it is complete: it is written
// as a temporary file in the target's folder and given the target's name
// by Commit, in one step. Until then the target, if any, is untouched; an
// uncommitted temporary file is removed when the object goes, and by an
// interrupt of the process.

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/platform/dir.h"
#include "internal/platform/file.h"
#include "internal/platform/interrupt.h"

namespace brimlow::fs {

class PendingFile {
 public:
  // Creates the temporary file beside `targetPath`, with the permission
  // bits `perm` before the creation mask, or those of the file it is to
  // replace when there is one. On Linux, where the file system
  // allows it, the file has no name until Commit links it, so it cannot
  // outlive the process at all, even one that is killed. Otherwise it is
  // created exclusively under a random name that starts with "." and ends
  // with ".tmp", so it can never be taken for a pack or a packed file.
  static Result<PendingFile> Create(std::string_view targetPath, unsigned perm);

  // Creates the temporary file exclusively in `folder`, which must outlive
  // this object, never through a symbolic link. Its name is short
  // (".brimlow-<n>.tmp") whatever the target's name, so a target name of
  // any usable length can be replaced; names already taken are passed over.
  // Its permission bits are those of Create.
  static Result<PendingFile> CreateIn(const Dir& folder, std::string_view targetName,
                                      unsigned perm = 0666);

  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  File& file() { return file_; }

  // Closes the temporary file if it is still open and gives it the target's
  // name, replacing the target in one step. On failure the temporary file
  // is removed and the target left as it was.
  Error Commit();
  // Commit for the file that is the run's result: once it has its name the
  // run has succeeded, and an interrupt, one that came while the name was
  // given included, no longer ends the process (interrupt::RunSucceeded).
  // Before that, an interrupt leaves the target as it was.
  Error CommitResult();

 private:
  void discard();
  Error commit(bool result);
  // Gives the open temporary file the permission bits of the regular file
  // it is to replace, if any (where files have such bits).
  void keepTargetMode();
  Error commitNamed();
  Error commitUnnamed();
  // The file without a name, where the system makes one (Linux's
  // O_TMPFILE, pending_file_unnamed_linux.cpp); elsewhere this always
  // fails and no pending file is without a name.
  static Result<PendingFile> createUnnamed(std::string_view targetPath, unsigned perm);
  // Gives the file without a name the name `to`: 0 or the errno.
  int linkUnnamed(const std::string& to) const;
  // Lets go of `linkFd_`.
  void releaseUnnamed();

  // Made by CreateIn: the names below are relative to this folder.
  // Otherwise they are paths.
  const Dir* folder_ = nullptr;
  File file_;
  std::string tempName_;  // empty while the file has no name
  std::string targetName_;
  interrupt::Watch watch_;
  // A second descriptor of a file without a name: it keeps the file while
  // `file_` is closed, until Commit links it.
  int linkFd_ = -1;
};

}  // namespace brimlow::fs
