#pragma once

// What console.cpp and the system's half of the console
// (console_posix.cpp, console_windows.cpp) ask of each other.

#include <cstdio>
#include <string>
#include <string_view>

namespace brimlow::console::detail {

// In the system's file.
// Clears the system's own record of the last error before a write, where
// it keeps one apart from errno (Windows).
void clearSystemError();
// Why the write just made failed, as an errno value.
int writeFailure();
// Writes `text` through the console's own interface when `stream` is a
// console that needs it (Windows) and returns true; false otherwise, and
// the text is to go through the stream.
bool writeToConsole(std::FILE* stream, std::string_view text);
// Whether two terminals are one.
bool sameTerminalDevice(std::FILE* a, std::FILE* b);

// In console.cpp, for the wait for Enter at exit.
// The status Finish returned (0 before it is called).
int finalStatus();
// The line kept by KeepFailureReason.
const std::string& keptFailureReason();

}  // namespace brimlow::console::detail
