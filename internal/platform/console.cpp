// The console as it is on every system: the failures of standard output
// and the status the program ends with. What differs is in
// console_posix.cpp and console_windows.cpp.

#include "internal/platform/console.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal/platform/console_system.h"

namespace brimlow::console {

namespace {

// Why the first write to standard output failed (an errno value), 0 while
// every write arrived: the stream itself keeps only that one failed.
std::atomic<int> stdoutFailure{0};

// What the program ends with, as Finish returned it, and the line to show
// again above the prompt when that is a failure. The wait for Enter runs
// at exit, after everything else: only process-wide state reaches it.
std::atomic<int> endStatus{0};
std::string failureReason;

void noteStdoutFailure(int err) {
  int none = 0;
  stdoutFailure.compare_exchange_strong(none, err != 0 ? err : EIO);
}

// Starts a write whose failure writeFailure explains.
void beforeWrite() {
  errno = 0;
  detail::clearSystemError();
}

}  // namespace

int detail::finalStatus() { return endStatus.load(); }

const std::string& detail::keptFailureReason() { return failureReason; }

std::string TrailingQuoteAsBackslash(std::string arg) {
  if (arg.size() >= 2 && arg.back() == '"' && arg.front() != '-' &&
      arg.find('"') == arg.size() - 1) {
    arg.back() = '\\';
  }
  return arg;
}

bool ShouldWaitForEnter(const ConsoleQuery& console) {
  return console.attachedProcesses() == 1 && console.interactive();
}

bool AloneOnConsole() { return ShouldWaitForEnter(SystemConsole()); }

void KeepFailureReason(std::string_view line) {
  if (failureReason.empty()) failureReason = line;
}

bool SameTerminal(std::FILE* a, std::FILE* b) {
  if (!IsTerminal(a) || !IsTerminal(b)) return false;
  return detail::sameTerminalDevice(a, b);
}

void Write(std::FILE* stream, std::string_view text) {
  if (detail::writeToConsole(stream, text)) return;
  beforeWrite();
  const std::size_t put = std::fwrite(text.data(), 1, text.size(), stream);
  const bool flushed = std::fflush(stream) == 0;
  if ((put < text.size() || !flushed) && stream == stdout)
    noteStdoutFailure(detail::writeFailure());
}

void WriteLine(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  Write(stdout, text);
}

bool OutputIntact() {
  beforeWrite();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteStdoutFailure(detail::writeFailure());
  return stdoutFailure.load() == 0;
}

int Finish(int status) {
  (void)OutputIntact();
  const int err = stdoutFailure.load();
  if (err == 0) {
    endStatus.store(status);
    return status;
  }
  if (err != EPIPE) {
    // Standard error is unbuffered; a failure there leaves nothing to tell.
    const std::string line =
        std::string("could not write standard output: ") + std::strerror(err) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  endStatus.store(status != 0 ? status : 1);
  return endStatus.load();
}

}  // namespace brimlow::console
