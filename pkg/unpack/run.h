#pragma once

// The unpacker run: opens the pack file and extracts it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::unpack {

struct RunSettings {
  std::string packFile;  // absolute path of the pack file
  std::string packName;  // the pack file's name without its extension
  std::string outPath;   // absolute destination folder
  bool overwrite = false;
  bool ripTextures = false;
  log::LogScope root;  // the root logger
  log::LogScope log;   // root + "filename" and "outPath"
  // On a terminal: the progress line, and the destination folder as the
  // user wrote it, for the closing line.
  progress::Meter* meter = nullptr;
  std::string shownOutPath;
  // For a program alone on its console: asked, when files of the pack are
  // there already and overwrite is off, whether to replace `files` files
  // in `folder` (as shown); true goes on as with overwrite.
  std::function<bool(std::uint64_t files, std::string_view folder)> askReplace;
};

// The exit status: 0 when the extraction succeeded; 1 after a Fatal line
// that names the failure.
[[nodiscard]] int Run(const RunSettings& settings);

}  // namespace brimlow::unpack
