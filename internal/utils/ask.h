#pragma once

// A yes-or-no question to a person at the console, for a program that has
// the console to itself (console::AloneOnConsole): the drag-and-drop and
// double-click case, where no option can be typed.

#include <string_view>

namespace brimlow::entry {

// Writes `question` and " [y/N] " on standard output and reads one line
// from standard input: true for "y" or "yes" (any letter case, blanks
// around it ignored), false for anything else, an empty line or the end of
// the input.
bool AskYes(std::string_view question);

}  // namespace brimlow::entry
