// Dir on POSIX systems: a descriptor of the folder, and calls relative to
// it (openat, mkdirat, renameat, unlinkat) that never follow a link.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "internal/base/path.h"
#include "internal/platform/dir.h"
#include "internal/platform/fs_limits.h"
#include "internal/platform/system_error.h"

namespace brimlow::fs {

namespace {

// Opens the folder `elem` of the open folder `dir` without following a
// link, making it first when it is missing; `shown` names it in an error.
Result<int> openOrMakeFolder(int dir, const char* elem, std::string_view shown) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int next = ::openat(dir, elem, flags);
  if (next < 0 && errno == ENOENT) {
    if (::mkdirat(dir, elem, 0777) != 0 && errno != EEXIST) {
      const std::error_code ec = LastError();
      return {-1, PathError("mkdir", shown, ec)};
    }
    next = ::openat(dir, elem, flags);
  }
  if (next >= 0) return {next, Error()};
  std::error_code ec = LastError();
  struct stat st {};
  const bool isLink = ::fstatat(dir, elem, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  if (isLink) return {-1, LinkedFolderError(shown)};
  if (ec.value() == ELOOP) ec = std::make_error_code(std::errc::not_a_directory);
  return {-1, PathError("mkdir", shown, ec)};
}

}  // namespace

Dir::Dir(Dir&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    path_ = std::move(other.path_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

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
  if (full.size() >= kPosixPathMax) {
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
    const Result<int> next =
        openOrMakeFolder(cur, full.c_str() + at, std::string_view(full).substr(0, end));
    full[end] = saved;
    if (next.err) {
      release(-1);
      return {Dir(), next.err};
    }
    release(next.value);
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
    case File::Mode::Read: flags |= O_RDONLY; break;
    case File::Mode::ReadWriteCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case File::Mode::ReadWriteExclusive: flags |= O_RDWR | O_CREAT | O_EXCL; break;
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

}  // namespace brimlow::fs
