// POSIX file systems tell names apart byte for byte.

#include "internal/platform/letter_case.h"

namespace brimlow::fs {

bool LetterCaseNamesOneFile() { return false; }

}  // namespace brimlow::fs
