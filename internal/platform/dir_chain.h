#pragma once

// A folder and a chain of folders below it, each opened from the one above
// it and never through a symbolic link: what is listed, looked up and read
// through the chain lies below the root, even when a folder inside it is
// swapped for a link to somewhere else meanwhile.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/platform/file.h"
#include "internal/platform/fs.h"

namespace brimlow::fs {

// An entry of a folder listing.
struct ListedEntry {
  std::string name;
  Kind kind = Kind::Other;
  bool known = false;  // whether the listing told the kind; otherwise look it up
};

class DirChain {
 public:
  DirChain() = default;
  ~DirChain();
  DirChain(DirChain&& other) noexcept;
  DirChain& operator=(DirChain&& other) noexcept;
  DirChain(const DirChain&) = delete;
  DirChain& operator=(const DirChain&) = delete;

  // Opens the folder `root`, following symbolic links on the way; it is
  // the chain's level 0. Messages name paths below it as `root`, a
  // separator and the names of the levels.
  static Result<DirChain> Open(std::string_view root);

  // The number of levels below the root.
  std::size_t Depth() const { return levels_.size(); }
  // The name of level `level` (1 to Depth()).
  std::string_view Name(std::size_t level) const;
  // The path text of the deepest level.
  std::string_view Path() const { return path_; }

  // Goes back up to `depth` levels below the root.
  void Truncate(std::size_t depth);
  // Opens the folder `name` of the deepest level as the next level. A
  // symbolic link there (on Windows: a junction or any other link-like
  // reparse point) is not followed; the error is LinkedFolderError.
  Error Push(std::string_view name);

  // The entries of the deepest level, in byte order of their names.
  Result<std::vector<ListedEntry>> List();
  // Looks the entry `name` of the deepest level up without following a
  // symbolic link; `shown` is its path text for messages. A path text the
  // system could not take as a whole fails as that look-up would.
  Result<FileStat> Lstat(std::string_view name, std::string_view shown);
  // File::OpenRegular with Links::NoFollow for the entry `name` of the
  // deepest level; `shown` is its path text.
  Result<File> OpenRegular(std::string_view name, std::string_view shown, std::int64_t* size);

  // Whether the system takes `shown` as one path: the error the look-up of
  // a longer path gets, or none.
  static Error Nameable(std::string_view shown);

 private:
  struct Level {
    std::size_t cut = 0;    // the size of path_ before this level
    std::size_t start = 0;  // of its name in path_
                            // The native handle of the level: a descriptor or a HANDLE.
#ifndef _WIN32
    int fd = -1;  // -1 while let go
#else
    void* handle = nullptr;
#endif
  };

  void close();
  // Appends the level's name to the path text.
  void append(std::string_view name);
  // POSIX systems hold a bounded number of levels by descriptor and open
  // the others again when needed; Windows holds every level by a HANDLE.
#ifndef _WIN32
  // The descriptor of the deepest level, opened again from the nearest
  // level above it that is held when it was let go.
  Result<int> deepest();
  // Opens level `i` (0-based in levels_) from its parent's descriptor.
  Error reopen(std::size_t i, int parent);
  // Lets go of the highest held levels below the root beyond the bound.
  void bound();
  int root_ = -1;
  std::size_t held_ = 0;
#else
  void* root_ = nullptr;
#endif
  std::string path_;
  std::vector<Level> levels_;
};

}  // namespace brimlow::fs
