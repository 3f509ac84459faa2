// Windows files carry no permission bits to keep.

#include "internal/platform/pending_file.h"

namespace brimlow::fs {

void PendingFile::keepTargetMode() {}

}  // namespace brimlow::fs
