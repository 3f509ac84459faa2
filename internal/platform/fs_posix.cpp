// File-system operations on POSIX systems: errno, stat, readdir and the
// standard library's file system.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/platform/fs_system.h"
#include "internal/platform/system_error.h"

namespace brimlow::fs {

namespace stdfs = std::filesystem;

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

std::string SystemReason(const std::error_code& ec) { return ec.message(); }

namespace {

// The result of a stat call that returned `rc`, leaving `st` or errno.
Result<FileStat> statResult(int rc, const struct stat& st, std::string_view op,
                            std::string_view p) {
  if (rc != 0) {
    return {FileStat{}, PathError(op, p, std::error_code(errno, std::generic_category()))};
  }
  FileStat out;
  if (S_ISREG(st.st_mode)) {
    out.kind = Kind::Regular;
    out.size = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    out.kind = Kind::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    out.kind = Kind::Symlink;
  }
  return {out, Error()};
}

}  // namespace

namespace detail {

// One system call: the kind and the size come together.
Result<FileStat> StatWith(std::string_view op, std::string_view p, bool follow) {
  const std::string name(p);
  struct stat st {};
  const int rc = follow ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st);
  return statResult(rc, st, op, p);
}

Error MkdirOne(std::string_view p, const char* native) {
  if (::mkdir(native, 0777) == 0) return Error();
  const int code = errno;
  struct stat st {};
  if (code == EEXIST && ::stat(native, &st) == 0 && S_ISDIR(st.st_mode)) return Error();
  return PathError("mkdir", p, std::error_code(code, std::generic_category()));
}

Result<bool> ParentExists(std::string& buf, std::size_t parent) {
  const std::string_view parentText = std::string_view(buf).substr(0, parent);
  // Looked up in place: the buffer is cut at the parent for the call.
  const char saved = buf[parent];
  buf[parent] = '\0';
  struct stat up {};
  const bool exists = ::stat(buf.c_str(), &up) == 0;
  buf[parent] = saved;
  if (exists) {
    if (S_ISDIR(up.st_mode)) return {true, Error()};
    return {false,
            PathError("mkdir", parentText, std::make_error_code(std::errc::not_a_directory))};
  }
  // A parent that cannot be looked up (a path too long, no permission)
  // cannot be created either.
  if (errno != ENOENT) {
    return {false, PathError("mkdir", parentText, std::error_code(errno, std::generic_category()))};
  }
  return {false, Error()};
}

}  // namespace detail

Result<std::string> Abs(std::string_view p) {
  if (path::IsAbs(p)) return {path::Clean(p), Error()};
  std::error_code ec;
  const stdfs::path cwd = stdfs::current_path(ec);
  if (ec) return {"", PathError("getwd", ".", ec)};
  return {path::JoinList({cwd.native(), p}), Error()};
}

Result<FileStat> LstatAt(int dirFd, std::string_view name, std::string_view shown) {
  const std::string n(name);
  struct stat st {};
  return statResult(::fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW), st, "lstat", shown);
}

Result<std::vector<std::string>> ReadDirNames(std::string_view p) {
  std::vector<std::string> names;
  // readdir gives the names as they are, without building a path per entry.
  const std::string name(p);
  DIR* dir = ::opendir(name.c_str());
  if (dir == nullptr) {
    return {{}, PathError("open", p, std::error_code(errno, std::generic_category()))};
  }
  int readErr = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      readErr = errno;
      break;
    }
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  if (readErr != 0) {
    return {{}, PathError("readdirent", p, std::error_code(readErr, std::generic_category()))};
  }
  std::sort(names.begin(), names.end());
  return {std::move(names), Error()};
}

Result<std::string> EvalSymlinks(std::string_view p) {
  std::error_code ec;
  const stdfs::path resolved = stdfs::canonical(std::string(p), ec);
  if (ec) return {"", PathError("lstat", p, ec)};
  return {resolved.string(), Error()};
}

Error Rename(std::string_view from, std::string_view to) {
  std::error_code ec;
  stdfs::rename(std::string(from), std::string(to), ec);
  if (ec) return PathError("rename", std::string(from) + " " + std::string(to), ec);
  return Error();
}

Error Link(std::string_view existing, std::string_view newPath) {
  // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself.
  if (::linkat(AT_FDCWD, std::string(existing).c_str(), AT_FDCWD, std::string(newPath).c_str(),
               0) != 0) {
    return PathError("link", std::string(existing) + " " + std::string(newPath), LastError());
  }
  return Error();
}

Error Remove(std::string_view p) {
  std::error_code ec;
  const bool removed = stdfs::remove(std::string(p), ec);
  if (ec) return PathError("remove", p, ec);
  if (!removed)
    return PathError("remove", p, std::make_error_code(std::errc::no_such_file_or_directory));
  return Error();
}

}  // namespace brimlow::fs
