// The pending file without a name on Linux: O_TMPFILE makes it in the
// target's folder, and linkat gives it its name at Commit.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "internal/base/path.h"
#include "internal/platform/pending_file.h"

namespace brimlow::fs {

namespace {

// Gives the file open as `fd` (one without a name) the name `to`; 0 or the
// errno. The link through /proc needs no privilege; without /proc the
// system may still link the descriptor itself.
int linkFile(int fd, const std::string& to) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int first = errno;
  if (first == EEXIST) return first;
  if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return first;
}

}  // namespace

Result<PendingFile> PendingFile::createUnnamed(std::string_view targetPath, unsigned perm) {
  const std::string dir = path::Dir(targetPath);
  // Some file systems refuse O_TMPFILE, older systems do not know it.
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(perm));
  if (fd < 0) return {PendingFile(), Error("no unnamed file")};
  const int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (keep < 0) {
    ::close(fd);
    return {PendingFile(), Error("no unnamed file")};
  }
  PendingFile pending;
  pending.file_ = File::FromDescriptor(fd, std::string(targetPath));
  pending.linkFd_ = keep;
  pending.targetName_ = std::string(targetPath);
  return {std::move(pending), Error()};
}

int PendingFile::linkUnnamed(const std::string& to) const { return linkFile(linkFd_, to); }

void PendingFile::releaseUnnamed() { ::close(std::exchange(linkFd_, -1)); }

}  // namespace brimlow::fs
