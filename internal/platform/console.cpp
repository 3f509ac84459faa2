#include "internal/platform/console.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
// shellapi.h relies on what windows.h declares, so include sorting must
// not swap the two.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#else
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
#ifdef _WIN32
  ::SetLastError(0);
#endif
}

// Why the write just made failed, as an errno value. A pipe whose reader
// went away is EPIPE everywhere; Windows' C runtime says EINVAL for some
// of the ways Windows (and Wine) tell it.
int writeFailure() {
#ifdef _WIN32
  const DWORD last = ::GetLastError();
  if (last == ERROR_NO_DATA || last == ERROR_BROKEN_PIPE || last == ERROR_PIPE_NOT_CONNECTED) {
    return EPIPE;
  }
#endif
  return errno;
}

}  // namespace

#ifdef _WIN32
namespace {

std::string Narrow(const wchar_t* wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

// Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::wstring();
  const int len = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), len, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), len, out.data(), n);
  return out;
}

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
  const std::wstring wide = Widen(text);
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
  if (endStatus.load() != 0 && !failureReason.empty()) WriteLine(failureReason);
  Write(stdout, "Press Enter to close this window.");
  for (;;) {
    const int c = std::fgetc(stdin);
    if (c == '\n' || c == EOF) break;
  }
}

}  // namespace
#endif

bool ShouldWaitForEnter(const ConsoleQuery& console) {
  return console.attachedProcesses() == 1 && console.interactive();
}

ConsoleQuery SystemConsole() {
  ConsoleQuery q;
#ifdef _WIN32
  q.attachedProcesses = [] {
    DWORD ids[4];
    return static_cast<unsigned>(::GetConsoleProcessList(ids, 4));
  };
  q.interactive = [] {
    return isConsole(STD_INPUT_HANDLE) && isConsole(STD_OUTPUT_HANDLE) &&
           isConsole(STD_ERROR_HANDLE);
  };
#else
  q.attachedProcesses = [] { return 0u; };
  q.interactive = [] { return false; };
#endif
  return q;
}

bool AloneOnConsole() { return ShouldWaitForEnter(SystemConsole()); }

void KeepFailureReason(std::string_view line) {
  if (failureReason.empty()) failureReason = line;
}

std::vector<std::string> CommandLineArgs(int argc, char** argv) {
#ifdef _WIN32
  // The narrow argv is in the ANSI code page and loses every character
  // outside it; the wide command line has them all.
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
#else
  return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

void SetUp() {
#ifdef _WIN32
  // Bytes out as written: no "\r" before each "\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  EnableEscapes();
  std::atexit(waitIfAlone);
#endif
}

void EnableEscapes() {
#ifdef _WIN32
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != INVALID_HANDLE_VALUE && out != nullptr && ::GetConsoleMode(out, &mode) &&
      (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
#endif
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return ConsoleOf(stream) != nullptr;
#else
  const int fd = ::fileno(stream);
  return fd >= 0 && ::isatty(fd) == 1;
#endif
}

bool SameTerminal(std::FILE* a, std::FILE* b) {
  if (!IsTerminal(a) || !IsTerminal(b)) return false;
#ifdef _WIN32
  return true;  // a process has one console
#else
  struct stat sa {};
  struct stat sb {};
  if (::fstat(::fileno(a), &sa) != 0 || ::fstat(::fileno(b), &sb) != 0) return true;
  return sa.st_rdev == sb.st_rdev;
#endif
}

int Columns(std::FILE* stream) {
#ifdef _WIN32
  HANDLE console = ConsoleOf(stream);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == nullptr || !::GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
#else
  struct winsize ws {};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
#endif
}

void Write(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
  if (HANDLE console = ConsoleOf(stream)) {
    // Whatever the stream still buffers goes first.
    std::fflush(stream);
    WriteConsoleText(console, text);
    return;
  }
#endif
  beforeWrite();
  const std::size_t put = std::fwrite(text.data(), 1, text.size(), stream);
  const bool flushed = std::fflush(stream) == 0;
  if ((put < text.size() || !flushed) && stream == stdout) noteStdoutFailure(writeFailure());
}

void WriteLine(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  Write(stdout, text);
}

int Finish(int status) {
  beforeWrite();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteStdoutFailure(writeFailure());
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
