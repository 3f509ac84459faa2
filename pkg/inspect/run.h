#pragma once

// The inspector run: opens the pack file read-only, then lists it on
// standard output or checks it.

#include <functional>
#include <string>

#include "internal/base/error.h"
#include "internal/utils/log.h"

namespace brimlow::inspect {

class LineCount;
class PageFindings;

// Opens a page for the person at the console.
class PageViewer {
 public:
  // Shows the page at `path` (absolute), in the default browser.
  virtual Error Open(const std::string& path) = 0;

 protected:
  ~PageViewer() = default;
};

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
  // Write the page of the pack or folder (page.h) instead: `findings` is
  // told the root logger's lines; the page goes to `pageFile`, or to
  // standard output when it is empty.
  bool html = false;
  PageFindings* findings = nullptr;
  std::string pageFile;
  // With `pageFile`: shows the page once it is written, then a line on
  // standard output says where it is; may be null.
  PageViewer* viewer = nullptr;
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
