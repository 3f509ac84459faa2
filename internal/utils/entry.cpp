/*
 * Holds the steps around a program's run: catching what escapes it, registering the log switches,
 * telling a start from Explorer from one in a shell, and splitting up the pack file argument.
 * Usage text and its status come from the flags code.
 */
#include "internal/utils/entry.h"

#include <exception>

#include "internal/base/error.h"
#include "internal/base/path.h"
#include "internal/platform/console.h"
#include "internal/platform/fs.h"
#include "internal/utils/log.h"

namespace brimlow::entry {

int Guarded(int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // The standard exceptions come first because they carry a message to log; the catch-all below
    // has none to show.
    log::NewRootLogger(false, false).withError(Error(e.what())).fatal("unexpected failure");
  } catch (...) {
    log::NewRootLogger(false, false).fatal("unexpected failure");
  }
  return 1;
}

void DefineLogOptions(flags::FlagSet& flags, LogOptions& o) {
  // Both spellings write the same bool, so the last one given wins: "-debug -vv=false" leaves it
  // false.
  flags.Bool(&o.debug, "debug", "output Debug level log messages?");
  flags.Bool(&o.debug, "vv", "alias of -debug");
  flags.Bool(&o.info, "info", "output Info level log messages?");
  flags.Bool(&o.info, "v", "alias of -info");
}

int UsageError(const flags::FlagSet& flags, std::string_view description, std::string_view error) {
  console::WriteLine(error);
  console::KeepFailureReason(error);
  return flags::ShowUsage(flags, description);
}

bool Dropped(const std::vector<std::string>& commandLine, const std::vector<std::string>& args) {
  // Both counts are needed: a lone "-v" also makes a command line of one argument, but leaves
  // `args` empty.
  return commandLine.size() == 1 && args.size() == 1 && console::AloneOnConsole();
}

bool DoubleClicked(const std::vector<std::string>& commandLine) {
  return commandLine.empty() && console::AloneOnConsole();
}

int StartHelp(std::string_view lines) {
  console::Write(stdout, lines);
  return flags::kUsageStatus;
}

PackFile ResolvePackFile(std::string_view arg) {
  PackFile out;
  const Result<std::string> abs = fs::Abs(arg);
  if (abs.err) {
    console::WriteLine("could not get absolute path for packfile " + abs.err.message());
  }
  out.path = abs.value;
  out.fileName = path::Base(out.path);
  // Cuts off as many characters as path::Ext returns, so a name for which it returns nothing stays
  // whole.
  out.name = out.fileName.substr(0, out.fileName.size() - path::Ext(out.fileName).size());
  return out;
}

}  // namespace brimlow::entry
