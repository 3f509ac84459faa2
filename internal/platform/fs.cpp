#include "internal/platform/fs.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <vector>

#include "internal/base/ascii.h"
#include "internal/platform/file.h"
#include "internal/base/filename.h"
#include "internal/base/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace brimlow::fs {

namespace stdfs = std::filesystem;

std::string LongPathForm(std::string_view p) {
  constexpr path::Style kWin = path::Style::Windows;
  // Already a device path: the system takes it as it is.
  if (p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\") || p.starts_with("\\??\\")) {
    return std::string(p);
  }
  if (!path::IsAbs(p, kWin)) return std::string(p);
  const std::string clean = path::Clean(p, kWin);
  if (clean.size() >= 2 && clean[0] == '\\' && clean[1] == '\\') {
    return "\\\\?\\UNC" + clean.substr(1);  // \\server\share\x
  }
  return "\\\\?\\" + clean;
}


#ifdef _WIN32
namespace {

// The portable condition of the system's commonest file errors, so that a
// reason reads the same on every platform ("no such file or directory"
// rather than "the system cannot find the file specified"). Other codes
// keep the system's own text.
std::error_code Portable(const std::error_code& ec) {
  if (ec.category() != std::system_category()) return ec;
  switch (ec.value()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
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
  if (!reason.empty()) reason[0] = utils::LowerASCII(reason[0]);
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += reason;
  return Error(std::move(text));
}

#ifdef _WIN32
namespace {

std::error_code LastError() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

}  // namespace
#endif

Result<std::string> Abs(std::string_view p) {
#ifdef _WIN32
  return FullPathName(p);
#else
  if (path::IsAbs(p)) return {path::Clean(p), Error()};
  std::error_code ec;
  const stdfs::path cwd = stdfs::current_path(ec);
  if (ec) return {"", PathError("getwd", ".", ec)};
  return {path::JoinList({cwd.native(), p}), Error()};
#endif
}

Result<std::string> AbsDestination(std::string_view p) {
  Result<std::string> abs = Abs(p);
  if (abs.err) return abs;
  if (const Error why = utils::CheckFolderPath(abs.value)) {
    return {"", Error("mkdir " + abs.value + ": " + why.message())};
  }
  return abs;
}

namespace {

#ifndef _WIN32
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

// One system call: the kind and the size come together.
Result<FileStat> StatWith(std::string_view op, std::string_view p, bool follow) {
  const std::string name(p);
  struct stat st {};
  const int rc = follow ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st);
  return statResult(rc, st, op, p);
}
#else
// Whether a reparse point is a link to somewhere else (a symbolic link or
// a junction) rather than, say, a file kept in the cloud.
bool isLink(const std::wstring& wide) {
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::FindClose(h);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
          data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

Result<FileStat> StatWith(std::string_view op, std::string_view p, bool follow) {
  const Result<std::wstring> wide = ToWide(op, p);
  if (wide.err) return {FileStat{}, wide.err};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.value.c_str(), GetFileExInfoStandard, &data)) {
    return {FileStat{}, PathError(op, p, LastError())};
  }
  DWORD attrs = data.dwFileAttributes;
  std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isLink(wide.value)) {
    if (!follow) return {FileStat{Kind::Symlink, 0}, Error()};
    // What the link leads to.
    HANDLE h = ::CreateFileW(wide.value.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {FileStat{}, PathError(op, p, LastError())};
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    const std::error_code ec = ok ? std::error_code() : LastError();
    ::CloseHandle(h);
    if (!ok) return {FileStat{}, PathError(op, p, ec)};
    attrs = info.dwFileAttributes;
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  FileStat out;
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    out.kind = Kind::Directory;
  } else if ((attrs & FILE_ATTRIBUTE_DEVICE) == 0) {
    out.kind = Kind::Regular;
    out.size = size;
  }
  return {out, Error()};
}

#endif

}  // namespace

Result<FileStat> Stat(std::string_view p) { return StatWith("stat", p, true); }

Result<FileStat> Lstat(std::string_view p) { return StatWith("lstat", p, false); }

#ifndef _WIN32
Result<FileStat> LstatAt(int dirFd, std::string_view name, std::string_view shown) {
  const std::string n(name);
  struct stat st {};
  return statResult(::fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW), st, "lstat", shown);
}
#endif

namespace {

// Creates one folder; an existing folder is not an error. `p` is the text
// to report, `native` the same path ready for the system.
#ifndef _WIN32
Error mkdirOne(std::string_view p, const char* native) {
  if (::mkdir(native, 0777) == 0) return Error();
  const int code = errno;
  struct stat st {};
  if (code == EEXIST && ::stat(native, &st) == 0 && S_ISDIR(st.st_mode)) return Error();
  return PathError("mkdir", p, std::error_code(code, std::generic_category()));
}
#else
Error mkdirOne(std::string_view p, const char*) {
  std::error_code ec;
  if (const Result<std::wstring> wide = ToWide("mkdir", p); wide.err) {
    return wide.err;
  } else if (!::CreateDirectoryW(wide.value.c_str(), nullptr)) {
    ec = LastError();
  }
  if (ec) {
    const Result<FileStat> again = Stat(p);
    if (!again.err && again.value.kind == Kind::Directory) return Error();
    return PathError("mkdir", p, ec);
  }
  return Error();
}
#endif

}  // namespace

// Walks up from the path to the deepest folder that exists, then creates
// the missing ones downwards: one pass each way, in a single buffer, with
// no recursion whatever the depth.
Error MkdirAll(std::string_view p) {
  const Result<FileStat> st = Stat(p);
  if (!st.err) {
    if (st.value.kind == Kind::Directory) return Error();
    return PathError("mkdir", p, std::make_error_code(std::errc::not_a_directory));
  }
  std::string buf(p);
  // The root (volume and leading separators) is never created.
  std::size_t root = path::VolumeName(buf).size();
  while (root < buf.size() && path::IsSeparator(buf[root])) ++root;
  std::size_t end = buf.size();
  while (end > root && path::IsSeparator(buf[end - 1])) --end;
  if (end <= root) return PathError("mkdir", p, std::make_error_code(std::errc::no_such_file_or_directory));

  // Ends (in buf) of the folders to create, deepest first.
  std::vector<std::size_t> missing{end};
  for (;;) {
    std::size_t parent = end;
    while (parent > root && !path::IsSeparator(buf[parent - 1])) --parent;
    while (parent > root && path::IsSeparator(buf[parent - 1])) --parent;
    if (parent <= root) break;
    const std::string_view parentText = std::string_view(buf).substr(0, parent);
#ifndef _WIN32
    // Looked up in place: the buffer is cut at the parent for the call.
    const char saved = buf[parent];
    buf[parent] = '\0';
    struct stat up {};
    const bool exists = ::stat(buf.c_str(), &up) == 0;
    buf[parent] = saved;
    if (exists) {
      if (S_ISDIR(up.st_mode)) break;
      return PathError("mkdir", parentText, std::make_error_code(std::errc::not_a_directory));
    }
    // A parent that cannot be looked up (a path too long, no permission)
    // cannot be created either.
    if (errno != ENOENT) {
      return PathError("mkdir", parentText, std::error_code(errno, std::generic_category()));
    }
#else
    const Result<FileStat> up = Stat(parentText);
    if (!up.err) {
      if (up.value.kind == Kind::Directory) break;
      return PathError("mkdir", parentText, std::make_error_code(std::errc::not_a_directory));
    }
#endif
    missing.push_back(parent);
    end = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::size_t at = *it;
    const char saved = at < buf.size() ? buf[at] : '\0';
    if (at < buf.size()) buf[at] = '\0';
    const Error err = mkdirOne(std::string_view(buf.data(), at), buf.c_str());
    if (at < buf.size()) buf[at] = saved;
    if (err) return err;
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
#else
  Result<std::wstring> wide = ToWide("open", p);
  if (wide.err) return {{}, wide.err};
  std::wstring& pattern = wide.value;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern.push_back(L'\\');
  pattern.push_back(L'*');
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const std::error_code ec = LastError();
    // Only a drive's root can be empty of even "." and "..".
    const Result<FileStat> st = Stat(p);
    if (ec.value() == ERROR_FILE_NOT_FOUND && !st.err && st.value.kind == Kind::Directory) {
      return {{}, Error()};
    }
    return {{}, PathError("open", p, ec)};
  }
  std::error_code ec;
  do {
    const std::wstring_view n = data.cFileName;
    if (n != L"." && n != L"..") names.push_back(FromWide(n));
  } while (::FindNextFileW(h, &data));
  if (::GetLastError() != ERROR_NO_MORE_FILES) ec = LastError();
  ::FindClose(h);
  if (ec) return {{}, PathError("readdirent", p, ec)};
#endif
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
    data.append(chunk, got.value);
    if (got.err) {
      if (got.err.IsEndOfInput()) break;
      return {"", got.err};
    }
  }
  if (Error err = f.Close()) return {"", err};
  return {std::move(data), Error()};
}

Result<std::string> EvalSymlinks(std::string_view p) {
#ifdef _WIN32
  const Result<std::wstring> wide = ToWide("lstat", p);
  if (wide.err) return {"", wide.err};
  HANDLE h = ::CreateFileW(wide.value.c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {"", PathError("lstat", p, LastError())};
  std::wstring final(1024, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
  if (n >= final.size()) {
    final.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  const std::error_code ec = n == 0 ? LastError() : std::error_code();
  ::CloseHandle(h);
  if (ec) return {"", PathError("lstat", p, ec)};
  final.resize(n);
  // The answer comes in the long form: give back the ordinary one.
  std::wstring_view shown = final;
  if (shown.starts_with(L"\\\\?\\UNC\\")) {
    return {"\\\\" + FromWide(shown.substr(8)), Error()};
  }
  if (shown.starts_with(L"\\\\?\\")) shown.remove_prefix(4);
  return {FromWide(shown), Error()};
#else
  std::error_code ec;
  const stdfs::path resolved = stdfs::canonical(std::string(p), ec);
  if (ec) return {"", PathError("lstat", p, ec)};
  return {resolved.string(), Error()};
#endif
}

Error Rename(std::string_view from, std::string_view to) {
  std::error_code ec;
#ifdef _WIN32
  const Result<std::wstring> wideFrom = ToWide("rename", from);
  if (wideFrom.err) return wideFrom.err;
  const Result<std::wstring> wideTo = ToWide("rename", to);
  if (wideTo.err) return wideTo.err;
  if (!::MoveFileExW(wideFrom.value.c_str(), wideTo.value.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ec = LastError();
  }
#else
  stdfs::rename(std::string(from), std::string(to), ec);
#endif
  if (ec) return PathError("rename", std::string(from) + " " + std::string(to), ec);
  return Error();
}

Error Remove(std::string_view p) {
#ifdef _WIN32
  const Result<std::wstring> wide = ToWide("remove", p);
  if (wide.err) return wide.err;
  const DWORD attrs = ::GetFileAttributesW(wide.value.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return PathError("remove", p, LastError());
  const bool removed = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? ::RemoveDirectoryW(wide.value.c_str()) != 0
                           : ::DeleteFileW(wide.value.c_str()) != 0;
  if (!removed) return PathError("remove", p, LastError());
#else
  std::error_code ec;
  const bool removed = stdfs::remove(std::string(p), ec);
  if (ec) return PathError("remove", p, ec);
  if (!removed) return PathError("remove", p, std::make_error_code(std::errc::no_such_file_or_directory));
#endif
  return Error();
}

}  // namespace brimlow::fs
