// The pending file where the system makes no file without a name
// (anywhere but Linux): it is always created under a temporary name.

#include <cerrno>
#include <string>

#include "internal/platform/pending_file.h"

namespace brimlow::fs {

Result<PendingFile> PendingFile::createUnnamed(std::string_view, unsigned) {
  return {PendingFile(), Error("no unnamed file")};
}

int PendingFile::linkUnnamed(const std::string&) const { return ENOSYS; }

void PendingFile::releaseUnnamed() { linkFd_ = -1; }

}  // namespace brimlow::fs
