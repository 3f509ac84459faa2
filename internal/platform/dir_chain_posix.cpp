// The chain of folders on POSIX systems: descriptors opened with openat,
// O_NOFOLLOW and O_DIRECTORY, listings with their d_type.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "internal/platform/dir.h"
#include "internal/platform/dir_chain.h"
#include "internal/platform/fs_limits.h"
#include "internal/platform/system_error.h"

namespace brimlow::fs {

namespace {

// Levels below the root held open at once. A deeper chain lets go of its
// highest levels and opens them again, from the nearest level held, when
// it comes back up to them.
constexpr std::size_t kHeld = 64;

// O_NOFOLLOW refuses a link in the last element of a path only, so these flags keep links out just
// when openat is given a single name, one level at a time.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int openFolderAt(int parent, const std::string& name) {
  int fd;
  do {
    fd = ::openat(parent, name.c_str(), kFolderFlags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The error of a folder that could not be opened from its parent: a
// symbolic link in its place is named as one.
Error openError(int parent, const std::string& name, std::string_view shown, std::error_code ec) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return LinkedFolderError(shown);
  }
  // Systems differ in the error for a link opened with these flags (ELOOP or ENOTDIR), hence the
  // look-up above. Where it showed no link, ELOOP would still speak of one, so the error becomes
  // "not a directory".
  if (ec.value() == ELOOP) ec = std::make_error_code(std::errc::not_a_directory);
  return PathError("open", shown, ec);
}

// The kind of a listed entry, where the C library's entries tell it
// (d_type); elsewhere `known` stays false and the entry is looked up.
#ifdef _DIRENT_HAVE_D_TYPE
Kind kindOf(const dirent* entry, bool& known) {
  known = true;
  switch (entry->d_type) {
    case DT_REG: return Kind::Regular;
    case DT_DIR: return Kind::Directory;
    case DT_LNK: return Kind::Symlink;
    case DT_UNKNOWN: known = false; return Kind::Other;
    default: return Kind::Other;
  }
}
#else
Kind kindOf(const dirent*, bool&) { return Kind::Other; }
#endif

}  // namespace

DirChain::DirChain(DirChain&& other) noexcept
    : root_(std::exchange(other.root_, -1)),
      held_(std::exchange(other.held_, 0)),
      path_(std::move(other.path_)),
      levels_(std::move(other.levels_)) {
  // A moved-from vector is not guaranteed to be empty, and descriptors left in it would be closed
  // a second time by the other chain's destructor.
  other.levels_.clear();
}

DirChain& DirChain::operator=(DirChain&& other) noexcept {
  if (this != &other) {
    close();
    root_ = std::exchange(other.root_, -1);
    held_ = std::exchange(other.held_, 0);
    path_ = std::move(other.path_);
    levels_ = std::move(other.levels_);
    other.levels_.clear();
  }
  return *this;
}

void DirChain::close() {
  Truncate(0);
  if (root_ >= 0) ::close(root_);
  root_ = -1;
}

Result<DirChain> DirChain::Open(std::string_view root) {
  const std::string name(root);
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {DirChain(), PathError("open", root, LastError())};
  DirChain c;
  c.root_ = fd;
  c.path_ = name;
  return {std::move(c), Error()};
}

void DirChain::Truncate(std::size_t depth) {
  while (levels_.size() > depth) {
    // A level let go has fd -1 and was already taken off held_. Resizing to `cut` drops the
    // separator along with the name: "c" pushed onto "a/b" has cut 3, so "a/b/c" shrinks back to
    // "a/b".
    if (levels_.back().fd >= 0) {
      ::close(levels_.back().fd);
      --held_;
    }
    path_.resize(levels_.back().cut);
    levels_.pop_back();
  }
}

Error DirChain::Push(std::string_view name) {
  // Fetched before append, because afterwards the new level, not yet open, would count as the
  // deepest.
  const Result<int> parent = deepest();
  if (parent.err) return parent.err;
  append(name);
  if (Error err = reopen(levels_.size() - 1, parent.value)) {
    path_.resize(levels_.back().cut);
    levels_.pop_back();
    return err;
  }
  bound();
  return Error();
}

Error DirChain::reopen(std::size_t i, int parent) {
  const std::string name(Name(i + 1));
  const int fd = openFolderAt(parent, name);
  if (fd < 0) {
    // Saved first, as the look-up in openError may overwrite errno.
    const std::error_code ec = LastError();
    // The message ends at level `i`, which may lie above the deepest one: in "r/a/b" below the
    // root "r", a failure at i = 0 names "r/a".
    const std::size_t end = i + 1 < levels_.size() ? levels_[i + 1].cut : path_.size();
    return openError(parent, name, std::string_view(path_).substr(0, end), ec);
  }
  levels_[i].fd = fd;
  ++held_;
  return Error();
}

void DirChain::bound() {
  // Closes from the top down and spares the last level, so that the descriptor the next opening or
  // listing starts from stays open.
  for (std::size_t i = 0; held_ > kHeld && i + 1 < levels_.size(); ++i) {
    if (levels_[i].fd >= 0) {
      ::close(levels_[i].fd);
      levels_[i].fd = -1;
      --held_;
    }
  }
}

Result<int> DirChain::deepest() {
  if (levels_.empty()) return {root_, Error()};
  if (levels_.back().fd >= 0) return {levels_.back().fd, Error()};
  // Walks up past the levels let go, to a held one or the root. After 100 pushes levels 1 to 36
  // are closed; Truncate(30) then leaves none held, so all 30 are opened again from the root
  // downwards, each from its parent.
  std::size_t from = levels_.size() - 1;
  while (from > 0 && levels_[from - 1].fd < 0) --from;
  for (std::size_t i = from; i < levels_.size(); ++i) {
    if (Error err = reopen(i, i == 0 ? root_ : levels_[i - 1].fd)) return {-1, err};
    bound();
  }
  return {levels_.back().fd, Error()};
}

Result<std::vector<ListedEntry>> DirChain::List() {
  std::vector<ListedEntry> entries;
  const Result<int> fd = deepest();
  if (fd.err) return {{}, fd.err};
  // The listing reads through a descriptor of its own, which closedir
  // closes; the level keeps its descriptor.
  const int own = ::fcntl(fd.value, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return {{}, PathError("open", path_, LastError())};
  // The duplicate shares its read position with the level's descriptor, which an earlier List left
  // at the end. Without the rewind below, a second listing of the same level could come out empty.
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    const std::error_code ec = LastError();
    ::close(own);
    return {{}, PathError("open", path_, ec)};
  }
  ::rewinddir(dir);
  int readErr = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared before the call,
    // tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      readErr = errno;
      break;
    }
    const std::string_view n = entry->d_name;
    if (n == "." || n == "..") continue;
    ListedEntry e;
    e.name.assign(n);
    e.kind = kindOf(entry, e.known);
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  if (readErr != 0) {
    return {{}, PathError("readdirent", path_, std::error_code(readErr, std::generic_category()))};
  }
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  return {std::move(entries), Error()};
}

Error DirChain::Nameable(std::string_view shown) {
  // The look-up itself passes only the entry's name to the system, which would therefore not
  // object to the length of the whole path; it is tested here instead.
  if (shown.size() >= kPosixPathMax) {
    return PathError("lstat", shown, std::make_error_code(std::errc::filename_too_long));
  }
  return Error();
}

Result<FileStat> DirChain::Lstat(std::string_view name, std::string_view shown) {
  if (Error err = Nameable(shown)) return {FileStat{}, err};
  // Even a level opened before can fail here, when it was let go and its folder has since been
  // removed or replaced by a link.
  const Result<int> fd = deepest();
  if (fd.err) return {FileStat{}, fd.err};
  return LstatAt(fd.value, name, shown);
}

Result<File> DirChain::OpenRegular(std::string_view name, std::string_view shown,
                                   std::int64_t* size) {
  const Result<int> fd = deepest();
  if (fd.err) return {File(), fd.err};
  return File::OpenRegularAt(fd.value, name, shown, File::Links::NoFollow, size);
}

}  // namespace brimlow::fs
