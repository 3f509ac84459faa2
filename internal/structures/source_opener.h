#pragma once

// Opening the source files of a pack as the packer reads them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "internal/base/error.h"
#include "internal/platform/dir_chain.h"
#include "internal/platform/file.h"

namespace brimlow::structures {

// Opens the sources of a pack (PackFileList::SourcePath), in any order. A
// source below the pack folder `root` is opened through a chain of its
// folders, each opened from the one above it without following a link, so
// that a folder swapped for a link since the walk is refused rather than
// read through; consecutive sources share the folders they have in common.
// Any other source (pack.json reached through a link) is opened by its
// path. Neither follows a link in the last element.
class SourceOpener {
 public:
  explicit SourceOpener(std::string root) : root_(std::move(root)) {}

  // `size` (when not null) receives the size of the file opened.
  Result<File> Open(const std::string& source, std::int64_t* size);

 private:
  // Where the path of `source` below the root begins, or npos when the
  // source is not below it: plain names only, no "." or "..".
  std::size_t below(const std::string& source) const;

  std::string root_;
  Result<fs::DirChain> chain_;
  bool opened_ = false;
};

}  // namespace brimlow::structures
