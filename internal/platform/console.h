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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::console {

// The program's arguments after the program name, as UTF-8.
std::vector<std::string> CommandLineArgs(int argc, char** argv);

// One argument as Windows' command line gave it, read as it was meant: a
// path typed or pasted as "C:\Packs\Ruins\" arrives as C:\Packs\Ruins"
// (a backslash before the closing quote escapes it), and since no Windows
// name holds a double quote, one at the end of an argument that holds no
// other, and is no option, stands for the backslash that was meant. Other
// arguments come back unchanged. Used by the Windows argument reading only.
std::string TrailingQuoteAsBackslash(std::string arg);

// Prepares standard output and standard error; call first thing in main.
// On Windows it also arranges that a program started from Explorer waits
// for Enter before it ends (see ShouldWaitForEnter), however it ends.
void SetUp();

// What the console looks like to the program.
struct ConsoleQuery {
  // The number of processes attached to the program's console (the
  // program included); 0 when it has none or the system can not tell.
  std::function<unsigned()> attachedProcesses;
  // Whether standard input, standard output and standard error are all
  // that console, none of them redirected.
  std::function<bool()> interactive;
};

// Whether the program should print "Press Enter to close this window." and
// wait for Enter after its last line: it is the only process on its console
// (so the window closes with it, as for a program started from Explorer)
// and a person can read and answer there. In a console window that a shell
// shares, and with redirected input, output or error, it does not wait.
bool ShouldWaitForEnter(const ConsoleQuery& console);

// The system's answers: on Windows from GetConsoleProcessList and the
// standard handles; elsewhere there is never a console of its own.
ConsoleQuery SystemConsole();

// ShouldWaitForEnter with the system's answers: the program is alone on a
// console a person uses, as when it was started from Explorer by a
// double-click or by dropping something on it. Never on Linux.
bool AloneOnConsole();

// Keeps the first `line` given (without its newline) to show again right
// above "Press Enter to close this window." when the program waits for
// Enter and ends with a failure status (see Finish): the reason for the
// failure then stays on the screen whatever followed it. Elsewhere it is
// not shown again.
void KeepFailureReason(std::string_view line);

// Switches on escape-sequence (colour) processing when standard output is a
// Windows console; does nothing otherwise.
void EnableEscapes();

// Whether `stream` is a terminal (on Windows: a console).
bool IsTerminal(std::FILE* stream);
// Whether both streams show on the same terminal.
bool SameTerminal(std::FILE* a, std::FILE* b);
// The width in columns of the terminal behind `stream`, or 0 when unknown.
int Columns(std::FILE* stream);

// Writes `text` to `stream` (standard output or standard error) and flushes.
// A write to standard output that fails is not retried: the first failure
// is kept for Finish.
void Write(std::FILE* stream, std::string_view text);
// Writes `line` and a newline to standard output.
void WriteLine(std::string_view line);

// Flushes standard output and tells whether everything written there so
// far arrived. Once a write failed it never did again, and Finish ends the
// program with a failure: a run asks this before it replaces anything, so
// that a run that fails replaces nothing.
bool OutputIntact();

// Standard output carries what the programs make (the log, a listing), so
// a program that could not write all of it has failed. Flushes standard
// output and returns the status the program ends with: `status` when
// everything written there arrived; otherwise 1 (or `status` when it is
// already a failure) after one line on standard error that names the
// failure. A pipe whose reader went away (`| head`) ends the program
// without that line: on Linux the write raises SIGPIPE, which ends it the
// usual way (status 141 in the shell) before this is reached. The status
// returned is also the one the wait for Enter goes by.
int Finish(int status);

}  // namespace brimlow::console
