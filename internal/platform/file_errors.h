#pragma once

// What the system files of File (file_posix.cpp, file_windows.cpp) share:
// the size of one system call and the texts of its own errors.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace brimlow::detail {

// No single system call moves more than this many bytes.
inline constexpr std::size_t kMaxIo = std::size_t{1} << 30;

inline Error ClosedError(std::string_view op, const std::string& name) {
  return Error(std::string(op) + " " + name + ": file already closed");
}

inline Error NotRegularError(const std::string& name, bool link) {
  return Error("open " + name + (link ? ": is a symbolic link" : ": not a regular file"));
}

}  // namespace brimlow::detail
