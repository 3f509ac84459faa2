#pragma once

// Whether this system's file names are compared without letter case.

namespace brimlow::fs {

// True where two names that differ only in letter case ("É.png",
// "é.png") name one file, compared as base::EqualFold compares them: on
// Windows. A pack holding both can then not be unpacked whole.
bool LetterCaseNamesOneFile();

}  // namespace brimlow::fs
