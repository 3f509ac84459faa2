// The permission bits of a replacement on systems that have them.

#include <fcntl.h>
#include <sys/stat.h>

#include "internal/platform/pending_file.h"

namespace brimlow::fs {

void PendingFile::keepTargetMode() {
  struct stat st {};
  const int dir = folder_ != nullptr ? folder_->fd() : AT_FDCWD;
  if (::fstatat(dir, targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return;  // nothing to replace (yet): the bits given at creation stand
  }
  // Where the file system keeps no such bits the call fails, and there is
  // nothing to keep either.
  (void)::fchmod(file_.fd(), st.st_mode & 0777);
}

}  // namespace brimlow::fs
