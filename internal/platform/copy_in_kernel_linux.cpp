// CopyInKernel on Linux: copy_file_range moves the bytes between the two
// files without passing them through this process.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "internal/platform/file.h"
#include "internal/platform/file_errors.h"

namespace brimlow {

using detail::kMaxIo;

std::int64_t CopyInKernel(File& in, File& out, std::int64_t n) {
  std::int64_t done = 0;
  if (!in.IsOpen() || !out.IsOpen()) return 0;
  while (done < n) {
    const auto want =
        static_cast<std::size_t>(std::min(n - done, static_cast<std::int64_t>(kMaxIo)));
    const ssize_t moved = ::copy_file_range(in.fd(), nullptr, out.fd(), nullptr, want, 0);
    if (moved < 0 && errno == EINTR) continue;
    // The end of `in`, or a copy these files or this system cannot do
    // (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP, ...): reads and writes take over.
    if (moved <= 0) break;
    done += moved;
  }
  return done;
}

}  // namespace brimlow
