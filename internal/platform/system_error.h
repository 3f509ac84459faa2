#pragma once

// The system's error codes as this layer reads them. One definition per
// system, in fs_posix.cpp and fs_windows.cpp.

#include <string>
#include <system_error>

namespace brimlow::fs {

// The error of the system call just made: errno on POSIX systems,
// GetLastError() on Windows.
std::error_code LastError();

// The system's text for `ec`, as it reads in a message: on Windows the
// commonest file errors are given their portable condition first, so that
// a reason reads the same on every system ("no such file or directory").
std::string SystemReason(const std::error_code& ec);

}  // namespace brimlow::fs
