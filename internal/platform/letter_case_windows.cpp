// Windows compares file names in upper case, character by character.

#include "internal/platform/letter_case.h"

namespace brimlow::fs {

bool LetterCaseNamesOneFile() { return true; }

}  // namespace brimlow::fs
