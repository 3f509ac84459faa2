#pragma once

// What fs.cpp asks of the system: the steps of its operations that each
// system does its own way, defined in fs_posix.cpp and fs_windows.cpp.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/platform/fs.h"

namespace brimlow::fs::detail {

// Looks `p` up, following a final symbolic link when `follow`; errors are
// "<op> <p>: <reason>". One system call where the system allows it.
Result<FileStat> StatWith(std::string_view op, std::string_view p, bool follow);

// Creates one folder; an existing folder is not an error. `p` is the text
// to report, `native` the same text NUL-terminated.
Error MkdirOne(std::string_view p, const char* native);

// Whether the folder `buf` cut at `end` (a parent of the path MkdirAll is
// to make) exists: true for a folder, false when it is to be created, an
// error when it is something else or cannot be looked up. `buf` is
// restored before the call returns.
Result<bool> ParentExists(std::string& buf, std::size_t end);

}  // namespace brimlow::fs::detail
