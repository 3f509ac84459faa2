#pragma once

// The packer program's work once its command line is read: build the
// packer (from pack.json, or writing a new one), collect the files, write
// the pack.

#include <functional>
#include <string>
#include <string_view>

#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::pack {

struct RunSettings {
  std::string input;   // absolute pack folder
  std::string output;  // absolute destination folder
  std::string name;
  std::string author;
  std::string version;
  bool overwrite = false;
  bool editpack = false;
  bool genpack = false;
  log::LogScope log;  // carries "path" and "outPackagePath"
  // On a terminal: the progress line, and the destination folder as the
  // user wrote it, for the closing line.
  progress::Meter* meter = nullptr;
  std::string shownOutput;
  std::string shownInput;  // the pack folder as the user wrote it
  // When set (a folder dropped on the program): asked, with the pack's
  // file name, whether an existing pack is to be replaced, as -overwrite
  // would.
  std::function<bool(std::string_view packFile)> askReplace;
};

// The exit status: 0 when the pack (or, with genpack, pack.json) was
// written; 1 after a Fatal line that names the failure.
[[nodiscard]] int Run(const RunSettings& settings);

}  // namespace brimlow::pack
