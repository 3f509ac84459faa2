// File-system operations on Windows: the conversion of path text to the
// system's wide strings, the system's own reading of a path a user typed,
// and the wide file calls.

#include <windows.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/platform/fs_system.h"
#include "internal/platform/system_error.h"
#include "internal/platform/utf16.h"

namespace brimlow::fs {

// Runs the file operations through the wide Windows calls. Path text passes through ToWide, which
// takes the long form and lets wideOf convert it, while FullPathName sends the plain text so that
// the system can still resolve it. A failed call leaves its code in the thread's last-error value,
// which a later call may overwrite, so LastError is read before handles are closed or further
// lookups are made. Names the system gives back return through utf16::Narrow, and SystemReason
// words the codes through Portable.
std::error_code LastError() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

namespace {

// The portable condition of the system's commonest file errors, so that a
// reason reads the same on every platform ("no such file or directory"
// rather than "the system cannot find the file specified"). Other codes
// keep the system's own text.
std::error_code Portable(const std::error_code& ec) {
  // The cases below are Win32 numbers and would misread a value from another category: EIO is 5,
  // and so is ERROR_ACCESS_DENIED.
  if (ec.category() != std::system_category()) return ec;
  switch (ec.value()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return std::make_error_code(std::errc::no_such_file_or_directory);
    // A file that another process holds open or has locked also reads as permission denied, so the
    // reason text does not tell the three apart.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return std::make_error_code(std::errc::not_enough_memory);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT: return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_NEGATIVE_SEEK: return std::make_error_code(std::errc::invalid_argument);
    case ERROR_DIR_NOT_EMPTY: return std::make_error_code(std::errc::directory_not_empty);
    case ERROR_FILENAME_EXCED_RANGE: return std::make_error_code(std::errc::filename_too_long);
    case ERROR_DIRECTORY: return std::make_error_code(std::errc::not_a_directory);
    default: return ec;
  }
}

}  // namespace

std::string SystemReason(const std::error_code& ec) { return Portable(ec).message(); }

namespace {

// Whether a reparse point is a link to somewhere else (a symbolic link or
// a junction) rather than, say, a file kept in the cloud.
bool isLink(const std::wstring& wide) {
  WIN32_FIND_DATAW data;
  HANDLE h =
      ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::FindClose(h);
  // dwReserved0 holds the reparse tag only when the attribute bit is set, so the bit is tested
  // first. Other tags give false, and StatWith then reports the entry as the file or folder its
  // attributes describe.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
          data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

namespace detail {

Result<FileStat> StatWith(std::string_view op, std::string_view p, bool follow) {
  const Result<std::wstring> wide = ToWide(op, p);
  if (wide.err) return {FileStat{}, wide.err};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.value.c_str(), GetFileExInfoStandard, &data)) {
    return {FileStat{}, PathError(op, p, LastError())};
  }
  DWORD attrs = data.dwFileAttributes;
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // The attributes read so far describe the link itself, not its target. The extra search in
  // isLink is made only for reparse points, so an ordinary file costs one call.
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isLink(wide.value)) {
    // Answered before the target is opened, so a link that leads nowhere still has a kind here,
    // while following it fails.
    if (!follow) return {FileStat{Kind::Symlink, 0}, Error()};
    // What the link leads to.
    HANDLE h = ::CreateFileW(wide.value.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The open had no FILE_FLAG_OPEN_REPARSE_POINT, so the handle is the target's, and
    // FILE_FLAG_BACKUP_SEMANTICS is what allows that target to be a folder.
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
    // A folder's size stays 0, and an entry with the device attribute keeps the default
    // Kind::Other.
    out.kind = Kind::Directory;
  } else if ((attrs & FILE_ATTRIBUTE_DEVICE) == 0) {
    out.kind = Kind::Regular;
    out.size = size;
  }
  return {out, Error()};
}

Error MkdirOne(std::string_view p, const char*) {
  std::error_code ec;
  if (const Result<std::wstring> wide = ToWide("mkdir", p); wide.err) {
    return wide.err;
  } else if (!::CreateDirectoryW(wide.value.c_str(), nullptr)) {
    ec = LastError();
  }
  // Any failure leads to a second look, not just ERROR_ALREADY_EXISTS: for an existing drive root
  // the system can answer access denied, and another process may have made the folder first. Stat
  // follows links, so a link to a folder passes, while a file of that name gives the first error.
  if (ec) {
    const Result<FileStat> again = Stat(p);
    if (!again.err && again.value.kind == Kind::Directory) return Error();
    return PathError("mkdir", p, ec);
  }
  return Error();
}

// The lookup takes a view of the first `parent` bytes, so the buffer is never cut and needs no
// restoring. With C:\a\b and parent 4, the text looked up is C:\a.
Result<bool> ParentExists(std::string& buf, std::size_t parent) {
  const std::string_view parentText = std::string_view(buf).substr(0, parent);
  const Result<FileStat> up = Stat(parentText);
  if (!up.err) {
    if (up.value.kind == Kind::Directory) return {true, Error()};
    return {false,
            PathError("mkdir", parentText, std::make_error_code(std::errc::not_a_directory))};
  }
  return {false, Error()};
}

}  // namespace detail

Result<std::string> Abs(std::string_view p) { return FullPathName(p); }

Result<std::vector<std::string>> ReadDirNames(std::string_view p) {
  std::vector<std::string> names;
  Result<std::wstring> wide = ToWide("open", p);
  if (wide.err) return {{}, wide.err};
  std::wstring& pattern = wide.value;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
    pattern.push_back(L'\\');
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
    if (n != L"." && n != L"..") names.push_back(utf16::Narrow(n));
  } while (::FindNextFileW(h, &data));
  // FindNextFileW returns zero both at the end and on a failure, and only the last error separates
  // the two. A failure partway drops the names gathered so far, so a short list is not taken for a
  // complete one.
  if (::GetLastError() != ERROR_NO_MORE_FILES) ec = LastError();
  ::FindClose(h);
  if (ec) return {{}, PathError("readdirent", p, ec)};
  // Sorting follows the narrowing, so the order is that of the UTF-8 bytes. In UTF-16 a character
  // above U+FFFF, stored as surrogates from D800 on, would come before U+E000.
  std::sort(names.begin(), names.end());
  return {std::move(names), Error()};
}

Result<std::string> EvalSymlinks(std::string_view p) {
  const Result<std::wstring> wide = ToWide("lstat", p);
  if (wide.err) return {"", wide.err};
  // The final path can be asked for without any access right, so 0 is enough. The open itself
  // follows the links, which means that a missing target fails here.
  HANDLE h =
      ::CreateFileW(wide.value.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {"", PathError("lstat", p, LastError())};
  std::wstring final(1024, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
  // A buffer that is too small makes the call return the size needed, NUL included; otherwise it
  // returns the length without the NUL. A path of 1500 units gives 1501 first, then 1500 with the
  // larger buffer.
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
  // Tested before the shorter prefix, which this form also starts with and which would leave
  // UNC\server\share. Dropping 8 units and putting two backslashes in front gives \\server\share.
  if (shown.starts_with(L"\\\\?\\UNC\\")) {
    return {"\\\\" + utf16::Narrow(shown.substr(8)), Error()};
  }
  if (shown.starts_with(L"\\\\?\\")) shown.remove_prefix(4);
  return {utf16::Narrow(shown), Error()};
}

Error Rename(std::string_view from, std::string_view to) {
  std::error_code ec;
  const Result<std::wstring> wideFrom = ToWide("rename", from);
  if (wideFrom.err) return wideFrom.err;
  const Result<std::wstring> wideTo = ToWide("rename", to);
  if (wideTo.err) return wideTo.err;
  // An existing file at `to` is replaced. MOVEFILE_COPY_ALLOWED is not given, so a move to another
  // volume fails instead of turning into a copy and a delete.
  if (!::MoveFileExW(wideFrom.value.c_str(), wideTo.value.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ec = LastError();
  }
  if (ec) return PathError("rename", std::string(from) + " " + std::string(to), ec);
  return Error();
}

Error Link(std::string_view existing, std::string_view newPath) {
  const std::string shown = std::string(existing) + " " + std::string(newPath);
  // CreateHardLinkW links what a symbolic link leads to, never the link.
  const Result<FileStat> st = Lstat(existing);
  if (st.err) return st.err;
  if (st.value.kind == Kind::Symlink) {
    return PathError("link", shown, std::make_error_code(std::errc::operation_not_supported));
  }
  const Result<std::wstring> wideFrom = ToWide("link", existing);
  if (wideFrom.err) return wideFrom.err;
  const Result<std::wstring> wideTo = ToWide("link", newPath);
  if (wideTo.err) return wideTo.err;
  // The new name comes first in this call, the reverse of linkat. An entry that already stands at
  // newPath makes it fail.
  if (!::CreateHardLinkW(wideTo.value.c_str(), wideFrom.value.c_str(), nullptr)) {
    return PathError("link", shown, LastError());
  }
  return Error();
}

Error Remove(std::string_view p) {
  const Result<std::wstring> wide = ToWide("remove", p);
  if (wide.err) return wide.err;
  // These are the attributes of a link itself, so a link to a folder goes to RemoveDirectoryW,
  // which removes the link and leaves the target's contents alone. A folder that is not empty
  // fails there.
  const DWORD attrs = ::GetFileAttributesW(wide.value.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return PathError("remove", p, LastError());
  const bool removed = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? ::RemoveDirectoryW(wide.value.c_str()) != 0
                           : ::DeleteFileW(wide.value.c_str()) != 0;
  if (!removed) return PathError("remove", p, LastError());
  return Error();
}

namespace {

// Paths in these forms go to the system as they are.
bool isDeviceForm(std::string_view p) {
  return p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\") || p.starts_with("\\??\\");
}

// `text` in UTF-16; errors name the path `p` it was made from.
Result<std::wstring> wideOf(std::string_view op, std::string_view p, std::string_view text) {
  // The callers pass the result on with c_str(), where a NUL would end the path early and the call
  // would act on another file.
  if (p.find('\0') != std::string_view::npos) {
    return {L"", PathError(op, p, std::make_error_code(std::errc::invalid_argument))};
  }
  std::wstring wide;
  if (text.empty()) return {std::move(wide), Error()};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {L"", PathError(op, p, std::make_error_code(std::errc::filename_too_long))};
  }
  if (std::optional<std::wstring> exact = utf16::WidenExact(text)) {
    return {std::move(*exact), Error()};
  }
  return {L"", PathError(op, p, std::make_error_code(std::errc::illegal_byte_sequence))};
}

}  // namespace

Result<std::wstring> ToWide(std::string_view op, std::string_view p) {
  return wideOf(op, p, LongPathForm(p));
}

Result<std::string> FullPathName(std::string_view p) {
  if (isDeviceForm(p)) return {std::string(p), Error()};
  if (p.empty()) p = ".";
  // The plain path text: the long form would take every element literally.
  const Result<std::wstring> wide = wideOf("abs", p, p);
  if (wide.err) return {"", wide.err};
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(wide.value.c_str(), static_cast<DWORD>(full.size()),
                                       full.data(), nullptr);
    if (n == 0) {
      return {"", PathError("abs", p, LastError())};
    }
    // On success n leaves out the NUL and so is below the buffer size. A path of 300 units returns
    // 301 for the first buffer of 260, and the next round returns 300. The loop also covers a
    // current folder that grows between two calls.
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // too small: n counts the terminating NUL
  }
  std::string out = utf16::Narrow(full);
  // A device ("CON" became \\.\CON) is the system's answer as it is.
  if (isDeviceForm(out) && !out.starts_with("\\\\?\\")) return {std::move(out), Error()};
  // The current folder may be in its long form; the programs show the
  // plain one.
  if (out.starts_with("\\\\?\\UNC\\")) {
    // Removes the six characters after the leading backslashes: \\?\UNC\server\share becomes
    // \\server\share.
    out.erase(2, 6);
  } else if (out.starts_with("\\\\?\\") && out.size() >= 6 && out[5] == ':') {
    // Only a drive path loses the prefix, its colon standing at index 5 in \\?\C:\x. A volume name
    // such as \\?\Volume{...} would mean something else without it.
    out.erase(0, 4);
  }
  return {path::Clean(out), Error()};
}

}  // namespace brimlow::fs
