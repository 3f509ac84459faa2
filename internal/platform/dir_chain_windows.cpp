// The chain of folders on Windows. The system offers no opening relative
// to a folder handle through its documented interface, so every level is
// opened by its full path without following a reparse point, checked on
// the handle to be a folder and no link, and held open without delete
// sharing: while it is held, the folder can be neither renamed nor removed,
// so no link can take its place and the full paths of the files below it
// lead through the folders checked. Handles are plentiful on Windows, and
// a path of at most 32,767 characters bounds the chain.

#include <windows.h>

#include <system_error>
#include <utility>

#include "internal/platform/dir.h"
#include "internal/platform/dir_chain.h"
#include "internal/platform/system_error.h"

namespace brimlow::fs {

namespace {

// Opens the folder `p`; unless `follow`, a link-like reparse point there
// is refused rather than followed.
Result<HANDLE> openFolder(std::string_view p, bool follow) {
  const Result<std::wstring> wide = ToWide("open", p);
  if (wide.err) return {nullptr, wide.err};
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Reading the listing is what makes the sharing hold: a handle with
  // attribute access alone takes no part in it.
  HANDLE h =
      ::CreateFileW(wide.value.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {nullptr, PathError("open", p, LastError())};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  Error err;
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    err = PathError("open", p, LastError());
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
             IsReparseTagNameSurrogate(tag.ReparseTag)) {
    err = LinkedFolderError(p);
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    err = PathError("open", p, std::make_error_code(std::errc::not_a_directory));
  }
  if (err) {
    ::CloseHandle(h);
    return {nullptr, err};
  }
  return {h, Error()};
}

}  // namespace

DirChain::DirChain(DirChain&& other) noexcept
    : root_(std::exchange(other.root_, nullptr)),
      path_(std::move(other.path_)),
      levels_(std::move(other.levels_)) {
  other.levels_.clear();
}

DirChain& DirChain::operator=(DirChain&& other) noexcept {
  if (this != &other) {
    close();
    root_ = std::exchange(other.root_, nullptr);
    path_ = std::move(other.path_);
    levels_ = std::move(other.levels_);
    other.levels_.clear();
  }
  return *this;
}

void DirChain::close() {
  Truncate(0);
  if (root_ != nullptr) ::CloseHandle(static_cast<HANDLE>(root_));
  root_ = nullptr;
}

Result<DirChain> DirChain::Open(std::string_view root) {
  const Result<HANDLE> h = openFolder(root, true);
  if (h.err) return {DirChain(), h.err};
  DirChain c;
  c.root_ = h.value;
  c.path_ = std::string(root);
  return {std::move(c), Error()};
}

void DirChain::Truncate(std::size_t depth) {
  while (levels_.size() > depth) {
    if (levels_.back().handle != nullptr) ::CloseHandle(static_cast<HANDLE>(levels_.back().handle));
    path_.resize(levels_.back().cut);
    levels_.pop_back();
  }
}

Error DirChain::Push(std::string_view name) {
  append(name);
  const Result<HANDLE> h = openFolder(path_, false);
  if (h.err) {
    path_.resize(levels_.back().cut);
    levels_.pop_back();
    return h.err;
  }
  levels_.back().handle = h.value;
  return Error();
}

Result<std::vector<ListedEntry>> DirChain::List() {
  // The names only: the kind and size of an entry come from its own
  // look-up, which sees the file as it is rather than as the folder last
  // recorded it.
  Result<std::vector<std::string>> names = ReadDirNames(path_);
  if (names.err) return {{}, names.err};
  std::vector<ListedEntry> entries;
  entries.reserve(names.value.size());
  for (std::string& n : names.value) entries.push_back({std::move(n), Kind::Other, false});
  return {std::move(entries), Error()};
}

Error DirChain::Nameable(std::string_view) { return Error(); }

Result<FileStat> DirChain::Lstat(std::string_view, std::string_view shown) {
  return fs::Lstat(shown);
}

Result<File> DirChain::OpenRegular(std::string_view, std::string_view shown, std::int64_t* size) {
  return File::OpenRegular(shown, File::Links::NoFollow, size);
}

}  // namespace brimlow::fs
