#pragma once

// A folder held open, below which folders and files are made and opened
// without ever following a symbolic link, whatever is already on disk.

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/platform/file.h"
#include "internal/platform/fs.h"

namespace brimlow::fs {

// The error of a folder met as a symbolic link where a real folder was
// needed: "folder path crosses a symbolic link: <path>".
Error LinkedFolderError(std::string_view path);

class Dir {
 public:
  Dir() = default;
  ~Dir();
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  // Opens an existing folder, following symbolic links on the way.
  static Result<Dir> Open(std::string_view path);

  bool IsOpen() const;
  const std::string& Path() const { return path_; }

  // Opens the folder `rel` below this one, element by element, creating
  // the missing ones (permission bits 0777 before the creation mask).
  // `rel` is a relative path of plain names ("" is this folder itself). An
  // element that is a symbolic link (on Windows: any reparse point) is an
  // error, and so is a path longer than the system can name as a whole.
  Result<Dir> MakeBelow(std::string_view rel) const;

  // The file `name` of this folder. A symbolic link at `name` is never
  // followed: opening fails instead.
  Result<File> OpenFile(std::string_view name, File::Mode mode, unsigned perm = 0666) const;
  // Looks `name` up without following a symbolic link.
  Result<FileStat> Lstat(std::string_view name) const;
  // Moves `from` over `to`, both in this folder.
  Error Rename(std::string_view from, std::string_view to) const;
  // Removes the file `name`.
  Error Remove(std::string_view name) const;

  // The path text of `name` in this folder, for messages.
  std::string Child(std::string_view name) const;

  // Only POSIX systems hold the folder by a descriptor (see below).
#ifndef _WIN32
  // The open folder's descriptor, for calls relative to it.
  int fd() const { return fd_; }
#endif

 private:
  std::string path_;
  // A descriptor on POSIX systems; Windows holds the folder by its path.
#ifndef _WIN32
  int fd_ = -1;
#else
  bool open_ = false;
#endif
};

}  // namespace brimlow::fs
