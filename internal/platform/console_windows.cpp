// The console on Windows: arguments from the wide command line, binary
// streams, text to a console through WriteConsoleW with escape sequences
// on, and the wait for Enter of a program alone on its console.

// shellapi.h relies on what windows.h declares, so include sorting must
// not swap the two.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/platform/console.h"
#include "internal/platform/console_system.h"
#include "internal/platform/utf16.h"

namespace brimlow::console {

namespace {

// The console behind `stream`, or nullptr when it is a pipe, a file or
// nothing at all.
HANDLE ConsoleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return nullptr;
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || h == nullptr || !::GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

void WriteConsoleText(HANDLE console, std::string_view text) {
  const std::wstring wide = utf16::Widen(text);
  // Moderate pieces: old consoles refuse very long writes. A piece never
  // ends between the two halves of a surrogate pair.
  constexpr std::size_t kPiece = 8192;
  std::size_t done = 0;
  while (done < wide.size()) {
    std::size_t n = std::min(kPiece, wide.size() - done);
    if (done + n < wide.size() && n > 1 && wide[done + n - 1] >= 0xD800 &&
        wide[done + n - 1] <= 0xDBFF) {
      --n;
    }
    DWORD put = 0;
    if (!::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(n), &put, nullptr) ||
        put == 0) {
      return;
    }
    done += put;
  }
}

bool isConsole(DWORD stdHandle) {
  HANDLE h = ::GetStdHandle(stdHandle);
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode);
}

// Runs when the program ends, by returning from main or through exit.
void waitIfAlone() {
  if (!AloneOnConsole()) return;
  if (detail::finalStatus() != 0 && !detail::keptFailureReason().empty()) {
    WriteLine(detail::keptFailureReason());
  }
  Write(stdout, "Press Enter to close this window.");
  for (;;) {
    const int c = std::fgetc(stdin);
    if (c == '\n' || c == EOF) break;
  }
}

}  // namespace

void detail::clearSystemError() { ::SetLastError(0); }

// A pipe whose reader went away is EPIPE everywhere; Windows' C runtime
// says EINVAL for some of the ways Windows (and Wine) tell it.
int detail::writeFailure() {
  const DWORD last = ::GetLastError();
  if (last == ERROR_NO_DATA || last == ERROR_BROKEN_PIPE || last == ERROR_PIPE_NOT_CONNECTED) {
    return EPIPE;
  }
  return errno;
}

bool detail::writeToConsole(std::FILE* stream, std::string_view text) {
  HANDLE console = ConsoleOf(stream);
  if (console == nullptr) return false;
  // Whatever the stream still buffers goes first.
  std::fflush(stream);
  WriteConsoleText(console, text);
  return true;
}

bool detail::sameTerminalDevice(std::FILE*, std::FILE*) {
  return true;  // a process has one console
}

ConsoleQuery SystemConsole() {
  ConsoleQuery q;
  q.attachedProcesses = [] {
    DWORD ids[4];
    return static_cast<unsigned>(::GetConsoleProcessList(ids, 4));
  };
  q.interactive = [] {
    return isConsole(STD_INPUT_HANDLE) && isConsole(STD_OUTPUT_HANDLE) &&
           isConsole(STD_ERROR_HANDLE);
  };
  return q;
}

std::vector<std::string> CommandLineArgs(int, char**) {
  // The narrow argv is in the ANSI code page and loses every character
  // outside it; the wide command line has them all.
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    args.push_back(TrailingQuoteAsBackslash(utf16::Narrow(wide[i])));
  }
  ::LocalFree(wide);
  return args;
}

void SetUp() {
  // Bytes out as written: no "\r" before each "\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  EnableEscapes();
  std::atexit(waitIfAlone);
}

void EnableEscapes() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != INVALID_HANDLE_VALUE && out != nullptr && ::GetConsoleMode(out, &mode) &&
      (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

int Columns(std::FILE* stream) {
  HANDLE console = ConsoleOf(stream);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == nullptr || !::GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace brimlow::console
