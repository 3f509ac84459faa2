// CopyInKernel where the system has no in-kernel copy between two open
// files (anywhere but Linux): reads and writes move every byte.

#include <cstdint>

#include "internal/platform/file.h"

namespace brimlow {

std::int64_t CopyInKernel(File&, File&, std::int64_t) { return 0; }

}  // namespace brimlow
