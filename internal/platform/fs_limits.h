#pragma once

// The longest names and paths the file systems take, for code that turns
// away what no system could create or that sizes a buffer for a path.

#include <climits>
#include <cstddef>

namespace brimlow::fs {

// A file or folder name: at most 255 bytes (UTF-16 units on Windows).
inline constexpr std::size_t kMaxNameLength = 255;

// POSIX: a path given to a system call, its terminating NUL included,
// takes fewer than PATH_MAX bytes (4096 on Linux).
inline constexpr std::size_t kPosixPathMax = PATH_MAX;

// Windows: a path in its long form ("\\?\" and the drive) takes at most
// 32767 UTF-16 units, the terminating NUL not counted.
inline constexpr std::size_t kWindowsMaxPath = 32767;

}  // namespace brimlow::fs
