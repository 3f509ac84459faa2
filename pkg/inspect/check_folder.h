#pragma once

// Checking a pack folder before it is packed: the walk brimlow-pack makes
// (its Error and Warn lines: names that differ only in letter case, names
// Windows can not hold, a pack.json packing refuses), every file it leaves
// out ("file is left out of the pack": a Warn line for an image the packer
// takes in another form, .jpeg or .gif, with the reason saying which; an
// Info line for other kinds), and the content checks of -check on every
// file it would pack ("file will not load", a Warn line, pack.json's
// members included). A file packing could not read is an Error line
// ("error reading file"), as it would be when packing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/packfolder/pack_folder.h"
#include "internal/utils/log.h"
#include "pkg/inspect/run.h"

namespace brimlow::inspect {

// Counts the Error and Warn lines of a log (the overlay of its logger), and
// how many of each message, in the order first met.
class LineCount final : public log::Overlay {
 public:
  void Hide() override {}
  void Show(log::Level written, std::string_view message) override {
    if (written <= log::Level::Error) ++errors;
    if (written == log::Level::Warn) ++warnings;
    if (written > log::Level::Warn) return;
    for (auto& [m, n] : kinds) {
      if (m == message) {
        ++n;
        return;
      }
    }
    kinds.emplace_back(std::string(message), 1);
  }
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::vector<std::pair<std::string, std::uint64_t>> kinds;
};

// On a terminal only: "no problems found (N files)" when no Error or Warn
// line was logged, else the count of each kind (progress::Problems).
void WriteCheckCount(const RunSettings& settings, std::size_t files);

// Opens the pack folder, walks it and checks its files, logging what it
// finds on settings.root; the folder (its list of files), or the error after
// a Fatal line when it could not be read. A pack.json packing refuses is its
// Error line, and the folder is checked under a placeholder id; its name()
// is then empty.
Result<packfolder::PackFolder> CheckFolderFiles(const RunSettings& settings);

// 1 when an Error line was logged (a Fatal one when the folder could not
// be read), else 0; on a terminal, "no problems found (N files)" when no
// line was.
int CheckFolder(const RunSettings& settings);

}  // namespace brimlow::inspect
