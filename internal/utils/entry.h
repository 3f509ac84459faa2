#pragma once

// What the three programs' entries share: the catch-all around their run,
// the log level options, and the pack file argument.

#include <string>
#include <string_view>
#include <vector>

#include "internal/utils/flags.h"

namespace brimlow::entry {

// Returns run(argc, argv), the status main ends with (through
// console::Finish). An exception that escapes the run (none is meant to)
// gives one Fatal line and status 1, instead of the runtime's abort.
int Guarded(int (*run)(int, char**), int argc, char** argv);

// -debug (-vv) and -info (-v): the log levels shown.
struct LogOptions {
  bool debug = false;
  bool info = false;
};
void DefineLogOptions(flags::FlagSet& flags, LogOptions& o);

// Prints `error` ("Error: Must provide ...") as a line on standard output,
// then the usage (see flags::ShowUsage). Returns flags::kUsageStatus, for
// main to end with.
int UsageError(const flags::FlagSet& flags, std::string_view description, std::string_view error);

// Whether the program was started by dropping one file or folder on it in
// Explorer: it is alone on its console (console::AloneOnConsole, as for
// the wait for Enter) and its one argument, `commandLine`, is the one
// positional argument in `args`, no option. Never on Linux.
bool Dropped(const std::vector<std::string>& commandLine, const std::vector<std::string>& args);

// Whether the program was started by a double-click in Explorer: alone on
// its console (console::AloneOnConsole) with no argument at all. Never on
// Linux.
bool DoubleClicked(const std::vector<std::string>& commandLine);

// For a double-click: writes `lines` (what the program is for and how to
// use it by drag and drop) on standard output, in place of the usage text,
// which would scroll by in a window that closes. The wait for Enter that
// follows keeps them on the screen. Returns flags::kUsageStatus, as for
// the usage error the same command line gives in a shell.
int StartHelp(std::string_view lines);

// The pack file named on the command line: its absolute path (empty, with a
// line on standard output, when there is none), its file name, and the
// pack name (the file name without its extension).
struct PackFile {
  std::string path;
  std::string fileName;
  std::string name;
};
PackFile ResolvePackFile(std::string_view arg);

}  // namespace brimlow::entry
