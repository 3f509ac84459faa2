/*
 * Wraps the system's file operations so that they take UTF-8 text and report failure as an Error
 * or Result value. Stat and Lstat share StatWith, which has one body per platform but gives the
 * same FileStat, and MkdirAll uses both to tell an existing folder from a real failure. Failures
 * found here get their text from PathError, while ReadFile and WriteFile also hand on the errors
 * of File. Nothing is kept between calls, so each answer holds only for the moment it was asked.
 */
#include "internal/utils/fs.h"

#include <algorithm>
#include <cerrno>

#include "internal/utils/file.h"
#include "internal/utils/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace brimlow::fs {

namespace stdfs = std::filesystem;

// Going through char8_t makes the path type read the bytes as UTF-8. Built from plain char, a path
// on Windows would be read in the active code page and names beyond ASCII would come out wrong.
std::filesystem::path ToNative(std::string_view utf8) {
  return stdfs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string FromNative(const std::filesystem::path& p) {
  const std::u8string u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

#ifdef _WIN32
namespace {

// The portable condition of the system's commonest file errors, so that a
// reason reads the same on every platform ("no such file or directory"
// rather than "the system cannot find the file specified"). Other codes
// keep the system's own text.
std::error_code Portable(const std::error_code& ec) {
  // Only values of the system category are Win32 codes. The same number means something else in
  // the generic category (5 is access denied here but EIO there), so codes made with
  // make_error_code pass through untouched.
  if (ec.category() != std::system_category()) return ec;
  switch (ec.value()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    // A file that another process holds open or locked therefore also reads as "permission
    // denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::make_error_code(std::errc::not_enough_memory);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_NEGATIVE_SEEK:
      return std::make_error_code(std::errc::invalid_argument);
    case ERROR_DIR_NOT_EMPTY:
      return std::make_error_code(std::errc::directory_not_empty);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::not_a_directory);
    default:
      return ec;
  }
}

}  // namespace
#endif

// Puts the three parts together after tidying the reason, for example "stat a/b: no such file or
// directory". The path is copied as given, not cleaned, so the message shows what the caller
// passed.
Error PathError(std::string_view op, std::string_view path, const std::error_code& ec) {
#ifdef _WIN32
  std::string reason = Portable(ec).message();
#else
  std::string reason = ec.message();
#endif
  // System texts may end in a full stop and a line break (Windows).
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  // Only an ASCII capital is lowered; a reason that starts with any other character stays as it
  // is.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += reason;
  return Error(std::move(text));
}

// An absolute path is only cleaned as text. Nothing here checks that the path exists.
Result<std::string> Abs(std::string_view p) {
  if (path::IsAbs(p)) return {path::Clean(p), Error()};
  std::error_code ec;
#ifdef _WIN32
  // "\x" (the current drive's root) and "C:x" (the current folder of drive
  // C) are not relative to the current folder: the system resolves them.
  if (!p.empty() && (path::IsSeparator(p[0]) || !path::VolumeName(p).empty())) {
    const stdfs::path full = stdfs::absolute(ToNative(p), ec);
    if (ec) return {"", PathError("abs", p, ec)};
    return {path::Clean(FromNative(full)), Error()};
  }
#endif
  // The current folder is read anew on each call, so the same relative path gives another result
  // after the process changes folder.
  const stdfs::path cwd = stdfs::current_path(ec);
  if (ec) return {"", PathError("getwd", ".", ec)};
  return {path::JoinList({FromNative(cwd), p}), Error()};
}

namespace {

#ifndef _WIN32
// One system call: the kind and the size come together.
Result<FileStat> StatWith(std::string_view op, std::string_view p, bool follow) {
  // A string_view need not end in a NUL byte, which stat and lstat require, hence the copy.
  const std::string name(p);
  struct stat st {};
  if ((follow ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st)) != 0) {
    return {FileStat{}, PathError(op, p, std::error_code(errno, std::generic_category()))};
  }
  // The kind starts as Other with size 0, which is what devices, pipes and sockets keep. The
  // symlink case can come up only when `follow` is false, since stat reports the link's target.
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
#else
Kind KindOf(stdfs::file_type t) {
  switch (t) {
    case stdfs::file_type::regular:
      return Kind::Regular;
    case stdfs::file_type::directory:
      return Kind::Directory;
    case stdfs::file_type::symlink:
      return Kind::Symlink;
    default:
      return Kind::Other;
  }
}

Result<FileStat> StatWith(std::string_view op, std::string_view p, bool follow) {
  const stdfs::path native = ToNative(p);
  std::error_code ec;
  const stdfs::file_status st = follow ? stdfs::status(native, ec) : stdfs::symlink_status(native, ec);
  // A missing path may come back as the status "not found" with `ec` clear. It is given an error
  // code here so that it fails as the other platforms' version does.
  if (ec || !stdfs::exists(st)) {
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return {FileStat{}, PathError(op, p, ec)};
  }
  FileStat out;
  out.kind = KindOf(st.type());
  // The size is asked for regular files only, as file_size has no portable meaning for the rest.
  // It is a second lookup: a file that vanishes in between ends in an error, not in size 0.
  if (out.kind == Kind::Regular) {
    const std::uintmax_t size = stdfs::file_size(native, ec);
    if (ec) return {FileStat{}, PathError(op, p, ec)};
    out.size = static_cast<std::uint64_t>(size);
  }
  return {out, Error()};
}

#endif

}  // namespace

Result<FileStat> Stat(std::string_view p) { return StatWith("stat", p, true); }

Result<FileStat> Lstat(std::string_view p) { return StatWith("lstat", p, false); }

// Works from the deepest folder upwards. For "a/b/c" where only "a" exists, the call recurses to
// "a/b", then to "a", which is found; "a/b" and "a/b/c" are then created on the way back. Any
// failure of Stat leads to the attempt to create, whose own error is the one reported.
Error MkdirAll(std::string_view p) {
  const Result<FileStat> st = Stat(p);
  if (!st.err) {
    if (st.value.kind == Kind::Directory) return Error();
    return PathError("mkdir", p, std::make_error_code(std::errc::not_a_directory));
  }
  // Make sure the parent exists, then create this one.
  std::string_view trimmed = p;
  while (trimmed.size() > 1 && path::IsSeparator(trimmed.back())) trimmed.remove_suffix(1);
  const std::string parent = path::Dir(trimmed);
  // Recursing only into a strictly shorter path guarantees an end, also for a root that is its own
  // parent.
  if (parent != "." && parent.size() < trimmed.size()) {
    if (Error err = MkdirAll(parent)) return err;
  }
  std::error_code ec;
  stdfs::create_directory(ToNative(p), ec);  // permission bits 0777
  if (ec) {
    // Another process may have made the folder since the first lookup, which is as good as having
    // created it. Lstat does not follow links, so a link found here still counts as a failure.
    const Result<FileStat> again = Lstat(p);
    if (!again.err && again.value.kind == Kind::Directory) return Error();
    return PathError("mkdir", p, ec);
  }
  return Error();
}

Result<std::vector<std::string>> ReadDirNames(std::string_view p) {
  std::vector<std::string> names;
#ifndef _WIN32
  // readdir gives the names as they are, without building a path per entry.
  const std::string name(p);
  DIR* dir = ::opendir(name.c_str());
  if (dir == nullptr) {
    return {{}, PathError("open", p, std::error_code(errno, std::generic_category()))};
  }
  int readErr = 0;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call is what tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      // Saved at once because closedir may change errno.
      readErr = errno;
      break;
    }
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  // A listing that broke off is dropped whole, so a caller never takes part of a folder for all of
  // it.
  if (readErr != 0) {
    return {{}, PathError("readdirent", p, std::error_code(readErr, std::generic_category()))};
  }
#else
  std::error_code ec;
  stdfs::directory_iterator it(ToNative(p), ec);
  if (ec) return {{}, PathError("open", p, ec)};
  // A failing increment turns the iterator into the end iterator, so the loop stops and `ec` is
  // looked at once, after it. The iterator leaves out "." and ".." by itself.
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    names.push_back(FromNative(it->path().filename()));
  }
  if (ec) return {{}, PathError("readdirent", p, ec)};
#endif
  // The system gives entries in no fixed order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return {std::move(names), Error()};
}

Result<std::string> ReadFile(std::string_view p) {
  Result<File> opened = File::Open(p, File::Mode::Read);
  if (opened.err) return {"", opened.err};
  File& f = opened.value;
  std::string data;
  // The size is only a hint: the loop reads until the real end.
  const Result<std::int64_t> size = f.Size();
  if (!size.err && size.value > 0) data.reserve(static_cast<std::size_t>(size.value));
  char chunk[64 * 1024];
  for (;;) {
    const Result<std::size_t> got = f.Read(chunk, sizeof chunk);
    // The bytes are added before the error is looked at, so data that arrives together with an
    // error is not lost when that error is the end of the file.
    data.append(chunk, got.value);
    if (got.err) {
      // The end of the file is recognised by its message text, so this must match what File::Read
      // reports.
      if (got.err.message() == "EOF") break;
      return {"", got.err};
    }
  }
  if (Error err = f.Close()) return {"", err};
  return {std::move(data), Error()};
}

Error WriteFile(std::string_view p, std::string_view data, unsigned perm) {
  Result<File> opened = File::Open(p, File::Mode::ReadWriteCreate, perm);
  if (opened.err) return opened.err;
  Error err = opened.value.WriteAll(data.data(), data.size());
  // Closing comes even after a failed write, and its result counts because a write can fail as
  // late as the close. The write error wins when both fail. Nothing here removes a partly written
  // file.
  Error closeErr = opened.value.Close();
  if (err) return err;
  return closeErr;
}

Error Rename(std::string_view from, std::string_view to) {
  std::error_code ec;
  stdfs::rename(ToNative(from), ToNative(to), ec);
  // Both paths go into the message, since either may be the cause: "rename a b: <reason>".
  if (ec) return PathError("rename", std::string(from) + " " + std::string(to), ec);
  return Error();
}

Error Remove(std::string_view p) {
  std::error_code ec;
  const bool removed = stdfs::remove(ToNative(p), ec);
  if (ec) return PathError("remove", p, ec);
  // remove reports a missing path by returning false with `ec` clear, so the error has to be made
  // here.
  if (!removed) return PathError("remove", p, std::make_error_code(std::errc::no_such_file_or_directory));
  return Error();
}

}  // namespace brimlow::fs
