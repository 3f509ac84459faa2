// The console on POSIX systems: arguments as they come, terminals by
// isatty and ioctl, nothing to set up.

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "internal/platform/console.h"
#include "internal/platform/console_system.h"

namespace brimlow::console {

// errno is the only record here, and beforeWrite in console.cpp has already zeroed it.
void detail::clearSystemError() {}

int detail::writeFailure() { return errno; }

bool detail::writeToConsole(std::FILE*, std::string_view) { return false; }

bool detail::sameTerminalDevice(std::FILE* a, std::FILE* b) {
  struct stat sa {};
  struct stat sb {};
  // A failed fstat counts the two terminals as one.
  if (::fstat(::fileno(a), &sa) != 0 || ::fstat(::fileno(b), &sb) != 0) return true;
  // st_rdev identifies the terminal itself; st_dev would match for any two terminals on one /dev
  // filesystem.
  return sa.st_rdev == sb.st_rdev;
}

ConsoleQuery SystemConsole() {
  ConsoleQuery q;
  // Never the 1 that ShouldWaitForEnter requires, so AloneOnConsole is false here.
  q.attachedProcesses = [] { return 0u; };
  q.interactive = [] { return false; };
  return q;
}

std::vector<std::string> CommandLineArgs(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void SetUp() {}

void EnableEscapes() {}

bool IsTerminal(std::FILE* stream) {
  const int fd = ::fileno(stream);
  return fd >= 0 && ::isatty(fd) == 1;
}

int Columns(std::FILE* stream) {
  struct winsize ws {};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &ws) != 0) return 0;
  // A terminal that reports no size gives 0 too, the same as unknown.
  return ws.ws_col;
}

}  // namespace brimlow::console
