#include "internal/platform/interrupt.h"

#include "internal/platform/dir.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "internal/platform/fs.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace brimlow::interrupt {

namespace {

// A run watches at most a file and its replacement at a time; the rest is
// room to spare.
constexpr int kSlots = 4;

#ifdef _WIN32
using PathChar = wchar_t;
constexpr std::size_t kPathMax = 32768;  // the longest path Windows knows
#else
using PathChar = char;
constexpr std::size_t kPathMax = 4096;  // PATH_MAX
#endif

enum SlotState : int { kFree = 0, kFilling = 1, kWatched = 2 };

struct Slot {
  std::atomic<int> state{kFree};
#ifndef _WIN32
  int dirFd = AT_FDCWD;
#endif
  PathChar path[kPathMax];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

Slot slots[kSlots];
std::atomic<int> holdDepth{0};
// The signal (on Windows: any console event) that came during a Hold.
std::atomic<int> pending{0};
std::atomic<int> lineWidth{0};
// Set once the run's result stands: interrupts are then let go.
std::atomic<bool> succeeded{false};

#ifdef _WIN32
using NoteChar = wchar_t;  // written with WriteConsoleW
#else
using NoteChar = char;
#endif
constexpr std::size_t kNoteMax = 1000;

// The closing line; `state` as for the slots.
struct Note {
  std::atomic<int> state{kFree};
  bool counted = false;
  std::size_t headSize = 0;
  std::size_t tailSize = 0;
  NoteChar head[kNoteMax];
  NoteChar tail[kNoteMax];
};
Note note;
std::atomic<std::uint64_t> countDone{0};
std::atomic<std::uint64_t> countTotal{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the handler reads the counts");

int takeSlot() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling)) return i;
  }
  return -1;
}

constexpr std::array<char, 128> kBlanks = [] {
  std::array<char, 128> b{};
  for (char& c : b) c = ' ';
  return b;
}();

#ifdef _WIN32

void writeErr(const char* text, std::size_t n) {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  DWORD put = 0;
  ::WriteFile(h, text, static_cast<DWORD>(n), &put, nullptr);
}

void removeWatched() {
  for (Slot& s : slots) {
    if (s.state.load() == kWatched) ::DeleteFileW(s.path);
  }
}

void writeNoteText(const wchar_t* text, std::size_t n) {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr || n == 0) return;
  DWORD put = 0;
  ::WriteConsoleW(h, text, static_cast<DWORD>(n), &put, nullptr);
}

#else

void writeErr(const char* text, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(STDERR_FILENO, text, n);
    if (put <= 0) return;
    text += put;
    n -= static_cast<std::size_t>(put);
  }
}

void removeWatched() {
  for (Slot& s : slots) {
    if (s.state.load() == kWatched) ::unlinkat(s.dirFd, s.path, 0);
  }
}

void writeNoteText(const char* text, std::size_t n) { writeErr(text, n); }

#endif

void wipeLine() {
  int left = lineWidth.load();
  if (left <= 0) return;
  writeErr("\r", 1);
  while (left > 0) {
    const int n = left < static_cast<int>(kBlanks.size()) ? left : static_cast<int>(kBlanks.size());
    writeErr(kBlanks.data(), static_cast<std::size_t>(n));
    left -= n;
  }
  writeErr("\r", 1);
}

// "1,981" into `out` (room for 27 characters); returns the length.
std::size_t putCount(std::uint64_t n, NoteChar* out) {
  NoteChar rev[32];
  std::size_t len = 0;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) rev[len++] = ',';
    rev[len++] = static_cast<NoteChar>('0' + n % 10);
    n /= 10;
    ++digits;
  } while (n > 0);
  for (std::size_t i = 0; i < len; ++i) out[i] = rev[len - 1 - i];
  return len;
}

void writeNote() {
  if (note.state.load() != kWatched) return;
  NoteChar counts[80];
  std::size_t n = 0;
  if (note.counted) {
    const std::uint64_t total = countTotal.load();
    n = putCount(countDone.load(), counts);
    for (const char c : std::string_view(" of ")) counts[n++] = static_cast<NoteChar>(c);
    n += putCount(total, counts + n);
    for (const char c : std::string_view(total == 1 ? " file" : " files")) counts[n++] = static_cast<NoteChar>(c);
  }
  const NoteChar newline[] = {'\n'};
  writeNoteText(note.head, note.headSize);
  writeNoteText(counts, n);
  writeNoteText(note.tail, note.tailSize);
  writeNoteText(newline, 1);
}

#ifdef _WIN32

std::atomic<bool> finishing{false};

// Runs on the thread the system starts for the console event, or on the
// main thread when the event came during a Hold; only the first caller
// acts, the other waits for the end.
[[noreturn]] void finish() {
  // The run's result came to stand while this event was on its way: the
  // main thread finishes the run and ends the process.
  if (succeeded.load()) {
    for (;;) ::Sleep(INFINITE);
  }
  bool expected = false;
  if (finishing.compare_exchange_strong(expected, true)) {
    removeWatched();
    wipeLine();
    writeNote();
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  }
  for (;;) ::Sleep(INFINITE);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  if (succeeded.load()) {
    // Ctrl+C and Ctrl+Break pass; after the other events the system ends
    // the process once this returns, so the run is given time to finish.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    for (;;) ::Sleep(INFINITE);
  }
  pending.store(1);
  // A Hold under way ends with finish(); this thread waits for it (the
  // system ends the process after a close event once this returns).
  if (holdDepth.load() == 0) finish();
  for (;;) ::Sleep(INFINITE);
}

#else

// SIGPIPE: the reader of standard output went away (`| head`); the run
// ends as it would by default, without leaving its unfinished file.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Async-signal-safe: unlinkat, write, sigaction, sigprocmask, raise, _exit.
[[noreturn]] void finish(int sig) {
  removeWatched();
  wipeLine();
  writeNote();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: the default action ends the process
}

extern "C" void onSignal(int sig) {
  if (succeeded.load()) return;
  if (holdDepth.load() > 0) {
    pending.store(sig);
    return;
  }
  finish(sig);
}

#endif

}  // namespace

void Install() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
  for (const int sig : kSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (const int other : kSignals) sigaddset(&sa.sa_mask, other);
    // A step inside a Hold goes on after the handler noted the signal.
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
#endif
}

Hold::Hold() {
  holdDepth.fetch_add(1);
#ifdef _WIN32
  // The event thread may have found no Hold an instant ago and be ending
  // the process; nothing must start now.
  if (pending.load() != 0 && !succeeded.load()) finish();
#endif
}

Hold::~Hold() {
  if (holdDepth.fetch_sub(1) == 1 && pending.load() != 0 && !succeeded.load()) {
#ifdef _WIN32
    finish();
#else
    finish(pending.load());
#endif
  }
}

Watch::Watch(Watch&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

Watch& Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    Forget();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

#ifdef _WIN32
bool Watch::Start(std::string_view path) {
  Forget();
  if (path.empty()) return false;
  const Result<std::wstring> converted = fs::ToWide("watch", path);
  if (converted.err) return false;
  const std::wstring& wide = converted.value;
  if (wide.size() >= kPathMax) return false;
  const int i = takeSlot();
  if (i < 0) return false;
  std::memcpy(slots[i].path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  slots[i].state.store(kWatched);
  slot_ = i;
  return true;
}
bool Watch::StartIn(const fs::Dir&, std::string_view, std::string_view fullPath) {
  return Start(fullPath);
}
#else
bool Watch::Start(std::string_view path) { return StartAt(AT_FDCWD, path); }

bool Watch::StartIn(const fs::Dir& folder, std::string_view name, std::string_view) {
  return StartAt(folder.fd(), name);
}

bool Watch::StartAt(int dirFd, std::string_view name) {
  Forget();
  if (name.empty() || name.size() >= kPathMax) return false;
  const int i = takeSlot();
  if (i < 0) return false;
  slots[i].dirFd = dirFd;
  std::memcpy(slots[i].path, name.data(), name.size());
  slots[i].path[name.size()] = '\0';
  slots[i].state.store(kWatched);
  slot_ = i;
  return true;
}
#endif

void Watch::Forget() {
  if (slot_ < 0) return;
  slots[slot_].state.store(kFree);
  slot_ = -1;
}

void RunSucceeded() { succeeded.store(true); }

void SetLineWidth(int columns) { lineWidth.store(columns < 0 ? 0 : columns); }

namespace {

// `text` as the handler writes it, cut to fit `out` at a character's start.
std::size_t copyNoteText(std::string_view text, NoteChar* out) {
  if (text.size() > kNoteMax) {
    std::size_t cut = kNoteMax;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
#ifdef _WIN32
  const Result<std::wstring> wide = fs::ToWide("note", text);
  if (wide.err) return 0;
  const std::size_t n = wide.value.size() < kNoteMax ? wide.value.size() : kNoteMax;
  std::memcpy(out, wide.value.data(), n * sizeof(wchar_t));
  return n;
#else
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return text.size();
#endif
}

}  // namespace

void SetClosingLine(std::string_view head, bool counted, std::string_view tail) {
  note.state.store(kFilling);
  if (head.empty()) {
    note.state.store(kFree);
    return;
  }
  note.counted = counted;
  note.headSize = copyNoteText(head, note.head);
  note.tailSize = copyNoteText(tail, note.tail);
  note.state.store(kWatched);
}

void SetCounts(std::uint64_t done, std::uint64_t total) {
  countDone.store(done);
  countTotal.store(total);
}

}  // namespace brimlow::interrupt
