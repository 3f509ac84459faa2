#pragma once

// The inspector run: opens the pack file read-only, then lists it on
// standard output or checks it.

#include <functional>
#include <string>

#include "internal/utils/log.h"

namespace brimlow::inspect {

class LineCount;

struct RunSettings {
  std::string packFile;  // absolute path of the pack file
  std::string packName;  // the pack file's name without its extension
  bool check = false;    // check instead of listing
  bool json = false;     // list as JSON
  std::string compare;   // a pack folder or an older pack to compare the pack with, or ""
  log::LogScope root;    // the root logger
  log::LogScope log;     // root + "filename"
  // Runs between the walk of the folder compared with and the comparison
  // (tests change the folder there).
  std::function<void()> afterWalk;
  // Counts the Error and Warn lines of the root logger; may be null.
  LineCount* lines = nullptr;
};

// With `check`, a folder in place of the pack is checked as a pack folder
// (check_folder.h); with `compare` naming a regular file, that file is
// compared as the older pack with the pack (compare_packs.h, whose exit
// statuses apply).
// The process's exit status: 0 when listed, checked without an Error, or
// compared without a difference; 1 when the check found an Error or the
// comparison a difference; also 1 after a Fatal line when the pack cannot
// be opened or read, or the folder compared with cannot be read.
[[nodiscard]] int Run(const RunSettings& settings);

}  // namespace brimlow::inspect
