#pragma once

// File-system operations on UTF-8 path text. Paths are converted to the
// platform's path type only here, at the call into the system.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "internal/utils/error.h"

namespace brimlow::fs {

// UTF-8 text <-> the platform's path type (wide on Windows).
std::filesystem::path ToNative(std::string_view utf8);
std::string FromNative(const std::filesystem::path& p);

// The error "<op> <path>: <reason>", the reason being the system's text for
// `ec` with a lower-case first letter ("no such file or directory").
Error PathError(std::string_view op, std::string_view path, const std::error_code& ec);

// The absolute, cleaned form of `p`; "" is the current folder.
Result<std::string> Abs(std::string_view p);

enum class Kind { Regular, Directory, Symlink, Other };

struct FileStat {
  Kind kind = Kind::Other;
  std::uint64_t size = 0;  // bytes, for regular files
};

// Looks the path up following symbolic links.
Result<FileStat> Stat(std::string_view p);
// Looks the path up without following a final symbolic link.
Result<FileStat> Lstat(std::string_view p);

// Creates the folder and every missing parent (permission bits 0777 before
// the creation mask). An existing folder is not an error.
Error MkdirAll(std::string_view p);

// The names of a folder's entries, sorted in byte order.
Result<std::vector<std::string>> ReadDirNames(std::string_view p);

// Reads a whole (small) file.
Result<std::string> ReadFile(std::string_view p);
// Creates or truncates the file with the given permission bits (before the
// creation mask) and writes `data` to it.
Error WriteFile(std::string_view p, std::string_view data, unsigned perm);

Error Rename(std::string_view from, std::string_view to);
// Removes a file (or an empty folder); a missing path is an error.
Error Remove(std::string_view p);

}  // namespace brimlow::fs
