#pragma once

// Showing a file to the person at the console: a page in the default
// browser.

#include <string>

#include "internal/base/error.h"

namespace brimlow::fs {

// Opens the file at `path` (absolute) with the program the system opens
// such files with, the default browser for a page, and returns without
// waiting for it. Only on Windows; elsewhere an error.
Error OpenInBrowser(const std::string& path);

}  // namespace brimlow::fs
