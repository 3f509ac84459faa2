#pragma once

// The unpacker run: opens the pack file and extracts it, ending the process
// with a Fatal line on failure.

#include <string>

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
};

// Returns when the extraction succeeded; on failure logs a Fatal line and
// ends the process with status 1.
void Run(const RunSettings& settings);

}  // namespace brimlow::unpack
