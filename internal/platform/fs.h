#pragma once

// File-system operations on UTF-8 path text. Paths are converted to the
// platform's path type only here, at the call into the system.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "internal/base/error.h"

namespace brimlow::fs {

// The form of a Windows path that the system takes whatever its length:
// an absolute path C:\x becomes \\?\C:\x and a network path \\server\share\x
// becomes \\?\UNC\server\share\x, both cleaned first (that form takes every
// element literally: no "." or ".." and only "\" separators). Relative and
// drive-relative paths (x, C:x, \x) and paths already in a device form
// (\\?\..., \\.\...) come back unchanged. Pure text processing, the same on
// every platform.
std::string LongPathForm(std::string_view p);

// Windows only: its file calls take UTF-16 (the wide type exists there
// alone, so the declarations are for that system).
#ifdef _WIN32
// The one conversion of path text for the system's wide file calls: the
// long form above in UTF-16. Text that is not valid UTF-8, or that holds a
// NUL byte, gives PathError(op, p, illegal_byte_sequence / invalid_argument);
// it never throws.
Result<std::wstring> ToWide(std::string_view op, std::string_view p);
// The absolute path that the system makes of the path text `p`, as it does
// for any path a program is given (GetFullPathNameW): relative to the
// current folder (of the drive, for "C:x"), "." and ".." resolved, the
// trailing dots and blanks of the last element dropped, a device name made
// the device ("CON" gives \\.\CON). A path in a device form (\\?\...,
// \\.\...) comes back unchanged.
Result<std::string> FullPathName(std::string_view p);
#endif

// The error "<op> <path>: <reason>", the reason being the system's text for
// `ec` with a lower-case first letter ("no such file or directory"); for
// no room left on the disk it is Error::DiskFull.
Error PathError(std::string_view op, std::string_view path, const std::error_code& ec);

// The absolute, cleaned form of `p`; "" is the current folder. On Windows
// it is FullPathName.
Result<std::string> Abs(std::string_view p);

// Abs for a folder that the run is to create things in. The result must be
// an ordinary path: on Windows one in which every element can be created
// as it is named, with no device and no element that is a device name or
// ends in a dot or a blank (the long form would make such names
// literally); the error names the path and the reason.
Result<std::string> AbsDestination(std::string_view p);

enum class Kind { Regular, Directory, Symlink, Other };

struct FileStat {
  Kind kind = Kind::Other;
  std::uint64_t size = 0;  // bytes, for regular files
};

// Looks the path up following symbolic links.
Result<FileStat> Stat(std::string_view p);
// Looks the path up without following a final symbolic link.
Result<FileStat> Lstat(std::string_view p);
// POSIX only: Windows has no descriptor of a folder to look up from.
#ifndef _WIN32
// The same for the entry `name` of the open folder `dirFd`; errors name
// the path `shown`.
Result<FileStat> LstatAt(int dirFd, std::string_view name, std::string_view shown);
#endif

// Creates the folder and every missing parent (permission bits 0777 before
// the creation mask). An existing folder is not an error.
Error MkdirAll(std::string_view p);

// The names of a folder's entries, sorted in byte order.
Result<std::vector<std::string>> ReadDirNames(std::string_view p);

// Reads a whole (small) file.
Result<std::string> ReadFile(std::string_view p);

// The absolute path with every symbolic link in it resolved.
Result<std::string> EvalSymlinks(std::string_view p);

Error Rename(std::string_view from, std::string_view to);
// Gives the entry at `existing` the second name `newPath`, which must not
// exist yet (a hard link): a final symbolic link gets a second name
// itself, not what it leads to. Fails where the file system has no such
// links (FAT) and, on Windows, for a symbolic link, which the system would
// not link itself.
Error Link(std::string_view existing, std::string_view newPath);
// Removes a file (or an empty folder); a missing path is an error.
Error Remove(std::string_view p);

}  // namespace brimlow::fs
