#pragma once

// The process's console: its arguments as UTF-8 text, and standard output
// and standard error set up and written so that UTF-8 text and colour
// escapes arrive intact.
//
// On Windows the arguments come from the wide (UTF-16) command line, both
// streams are in binary mode (no "\n" -> "\r\n"), standard error is
// unbuffered, and text written to a console goes through the console's wide
// interface with escape-sequence processing switched on. Text written to a
// pipe or a file passes unchanged on every platform.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::console {

// The program's arguments after the program name, as UTF-8.
std::vector<std::string> CommandLineArgs(int argc, char** argv);

// Prepares standard output and standard error; call first thing in main.
void SetUp();

// Switches on escape-sequence (colour) processing when standard output is a
// Windows console; does nothing otherwise.
void EnableEscapes();

// Writes `text` to `stream` (standard output or standard error) and flushes.
void Write(std::FILE* stream, std::string_view text);
// Writes `line` and a newline to standard output.
void WriteLine(std::string_view line);

}  // namespace brimlow::console
