#include "internal/platform/dir.h"

#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>
#include <vector>

#include "internal/base/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brimlow::fs {

Error LinkedFolderError(std::string_view p) {
  return Error("folder path crosses a symbolic link: " + std::string(p));
}

namespace {

Error LinkError(std::string_view p) { return LinkedFolderError(p); }

}  // namespace

Dir::Dir(Dir&& other) noexcept : path_(std::move(other.path_)) {
#ifndef _WIN32
  fd_ = std::exchange(other.fd_, -1);
#else
  open_ = std::exchange(other.open_, false);
#endif
}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    path_ = std::move(other.path_);
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
#else
    open_ = std::exchange(other.open_, false);
#endif
  }
  return *this;
}

std::string Dir::Child(std::string_view name) const {
  std::string out = path_;
  if (!name.empty()) {
    if (!out.empty() && !path::IsSeparator(out.back())) out.push_back(path::Separator());
    out.append(name);
  }
  return out;
}

#ifndef _WIN32

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

}  // namespace

Dir::~Dir() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Dir::IsOpen() const { return fd_ >= 0; }

Result<Dir> Dir::Open(std::string_view p) {
  const std::string name(p);
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {Dir(), PathError("open", p, LastError())};
  Dir d;
  d.path_ = name;
  d.fd_ = fd;
  return {std::move(d), Error()};
}

Result<Dir> Dir::MakeBelow(std::string_view rel) const {
  std::string full = Child(rel);
  // Walking by handles would reach deeper than any path the system takes;
  // a tree nobody could name afterwards is not made.
  if (full.size() >= PATH_MAX) {
    return {Dir(), PathError("mkdir", full, std::make_error_code(std::errc::filename_too_long))};
  }
  // `full` is cut at the end of each element in turn for the calls.
  const std::size_t base = full.size() - rel.size();
  int cur = fd_;
  const auto release = [&](int next) {
    if (cur != fd_) ::close(cur);
    cur = next;
  };
  std::size_t at = base;
  while (at < full.size()) {
    std::size_t end = at;
    while (end < full.size() && !path::IsSeparator(full[end])) ++end;
    if (end == at) {  // a doubled separator
      ++at;
      continue;
    }
    const char saved = end < full.size() ? full[end] : '\0';
    full[end] = '\0';  // the string's own terminator when end == size
    const char* elem = full.c_str() + at;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(cur, elem, flags);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(cur, elem, 0777) != 0 && errno != EEXIST) {
        const std::error_code ec = LastError();
        full[end] = saved;
        release(-1);
        return {Dir(), PathError("mkdir", std::string_view(full).substr(0, end), ec)};
      }
      next = ::openat(cur, elem, flags);
    }
    if (next < 0) {
      std::error_code ec = LastError();
      struct stat st {};
      const bool isLink = ::fstatat(cur, elem, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      full[end] = saved;
      release(-1);
      const std::string_view upTo = std::string_view(full).substr(0, end);
      if (isLink) return {Dir(), LinkError(upTo)};
      if (ec.value() == ELOOP) ec = std::make_error_code(std::errc::not_a_directory);
      return {Dir(), PathError("mkdir", upTo, ec)};
    }
    full[end] = saved;
    release(next);
    at = end;
  }
  if (cur == fd_) {
    // The folder itself: a handle of its own.
    cur = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cur < 0) return {Dir(), PathError("open", full, LastError())};
  }
  Dir d;
  d.path_ = std::move(full);
  d.fd_ = cur;
  return {std::move(d), Error()};
}

Result<File> Dir::OpenFile(std::string_view name, File::Mode mode, unsigned perm) const {
  int flags = O_CLOEXEC | O_NOFOLLOW;
  switch (mode) {
    case File::Mode::Read:
      flags |= O_RDONLY;
      break;
    case File::Mode::ReadWriteCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case File::Mode::ReadWriteExclusive:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  const std::string n(name);
  int fd;
  do {
    fd = ::openat(fd_, n.c_str(), flags, static_cast<mode_t>(perm & 07777));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {File(), PathError("open", Child(name), LastError())};
  return {File::FromDescriptor(fd, Child(name)), Error()};
}

Result<FileStat> Dir::Lstat(std::string_view name) const { return LstatAt(fd_, name, Child(name)); }

Error Dir::Rename(std::string_view from, std::string_view to) const {
  const std::string f(from);
  const std::string t(to);
  if (::renameat(fd_, f.c_str(), fd_, t.c_str()) != 0) {
    return PathError("rename", Child(from) + " " + Child(to), LastError());
  }
  return Error();
}

Error Dir::Remove(std::string_view name) const {
  const std::string n(name);
  if (::unlinkat(fd_, n.c_str(), 0) != 0) return PathError("remove", Child(name), LastError());
  return Error();
}

#else  // _WIN32

Dir::~Dir() { open_ = false; }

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
    const Result<std::wstring> element = ToWide("mkdir", std::string_view(full).substr(at, end - at));
    if (element.err) return {Dir(), PathError("mkdir", full.substr(0, end), std::make_error_code(std::errc::illegal_byte_sequence))};
    if (wide.empty() || wide.back() != L'\\') wide.push_back(L'\\');
    wide += element.value;
    ends.emplace_back(end, wide.size());
    at = end;
  }
  // The longest path Windows takes (in its long form); a deeper chain is
  // not begun.
  constexpr std::size_t kMaxWidePath = 32767;
  if (wide.size() > kMaxWidePath) {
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
      return {Dir(), PathError("mkdir", upTo, std::error_code(static_cast<int>(code), std::system_category()))};
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return {Dir(), LinkError(upTo)};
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

#endif

}  // namespace brimlow::fs
