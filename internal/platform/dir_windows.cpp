// Dir on Windows: the folder is held by its path; each element made below
// it is checked not to be a reparse point.

#include <windows.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "internal/platform/dir.h"
#include "internal/platform/fs_limits.h"

namespace brimlow::fs {

Dir::Dir(Dir&& other) noexcept
    : path_(std::move(other.path_)), open_(std::exchange(other.open_, false)) {}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    path_ = std::move(other.path_);
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

Dir::~Dir() = default;

bool Dir::IsOpen() const { return open_; }

Result<Dir> Dir::Open(std::string_view p) {
  const Result<FileStat> st = Stat(p);
  if (st.err) return {Dir(), st.err};
  if (st.value.kind != Kind::Directory) {
    return {Dir(), PathError("open", p, std::make_error_code(std::errc::not_a_directory))};
  }
  Dir d;
  d.path_ = std::string(p);
  d.open_ = true;
  return {std::move(d), Error()};
}

// Windows has no handle-relative creation that this code could rely on:
// each element is made by path and then checked not to be a reparse point
// (a symbolic link or junction). The base is converted once and each
// element on its own, so the work stays linear in the path's length.
Result<Dir> Dir::MakeBelow(std::string_view rel) const {
  std::string full = Child(rel);
  const Result<std::wstring> base = ToWide("mkdir", path_);
  if (base.err) return {Dir(), base.err};
  std::wstring wide = base.value;
  // Ends of the elements, in the UTF-8 text and in the wide text.
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  std::size_t at = path_.size();
  const auto isSep = [](char c) { return c == '\\' || c == '/'; };
  while (at < full.size()) {
    while (at < full.size() && isSep(full[at])) ++at;
    if (at >= full.size()) break;
    std::size_t end = at;
    while (end < full.size() && !isSep(full[end])) ++end;
    const Result<std::wstring> element =
        ToWide("mkdir", std::string_view(full).substr(at, end - at));
    if (element.err)
      return {Dir(), PathError("mkdir", full.substr(0, end),
                               std::make_error_code(std::errc::illegal_byte_sequence))};
    if (wide.empty() || wide.back() != L'\\') wide.push_back(L'\\');
    wide += element.value;
    ends.emplace_back(end, wide.size());
    at = end;
  }
  // The longest path Windows takes (in its long form); a deeper chain is
  // not begun.
  if (wide.size() > kWindowsMaxPath) {
    return {Dir(), PathError("mkdir", full, std::make_error_code(std::errc::filename_too_long))};
  }
  for (const auto& [end, wideEnd] : ends) {
    const wchar_t saved = wideEnd < wide.size() ? wide[wideEnd] : L'\0';
    wide[wideEnd] = L'\0';
    const bool made = ::CreateDirectoryW(wide.c_str(), nullptr) != 0;
    const DWORD madeErr = made ? 0 : ::GetLastError();
    const DWORD attrs = ::GetFileAttributesW(wide.c_str());
    const DWORD attrsErr = ::GetLastError();
    wide[wideEnd] = saved;
    const std::string upTo = full.substr(0, end);
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = madeErr != 0 ? madeErr : attrsErr;
      return {Dir(), PathError("mkdir", upTo,
                               std::error_code(static_cast<int>(code), std::system_category()))};
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return {Dir(), LinkedFolderError(upTo)};
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      return {Dir(), PathError("mkdir", upTo, std::make_error_code(std::errc::not_a_directory))};
    }
  }
  Dir d;
  d.path_ = std::move(full);
  d.open_ = true;
  return {std::move(d), Error()};
}

Result<File> Dir::OpenFile(std::string_view name, File::Mode mode, unsigned perm) const {
  const std::string full = Child(name);
  // An existing link is never opened for writing: new files are created
  // exclusively, and a replaced file is moved over, not written through.
  if (mode != File::Mode::ReadWriteExclusive) {
    const Result<FileStat> st = fs::Lstat(full);
    if (!st.err && st.value.kind == Kind::Symlink) {
      return {File(), Error("open " + full + ": file is a symbolic link")};
    }
  }
  return File::Open(full, mode, perm);
}

Result<FileStat> Dir::Lstat(std::string_view name) const {
  const std::string full = Child(name);
  Result<FileStat> st = fs::Lstat(full);
  // Any reparse point (a symbolic link, a junction) counts as a link.
  if (!st.err) {
    if (const Result<std::wstring> wide = ToWide("lstat", full); !wide.err) {
      const DWORD attrs = ::GetFileAttributesW(wide.value.c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        st.value.kind = Kind::Symlink;
      }
    }
  }
  return st;
}

Error Dir::Rename(std::string_view from, std::string_view to) const {
  return fs::Rename(Child(from), Child(to));
}

Error Dir::Remove(std::string_view name) const { return fs::Remove(Child(name)); }

}  // namespace brimlow::fs
