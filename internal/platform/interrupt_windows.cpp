// Interrupts on Windows: the console control handler, which removes the
// watched files by DeleteFileW and writes to the console, then ends the
// process with STATUS_CONTROL_C_EXIT.

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "internal/platform/dir.h"
#include "internal/platform/fs.h"
#include "internal/platform/interrupt.h"
#include "internal/platform/interrupt_state.h"
#include "internal/platform/utf16.h"

namespace brimlow::interrupt {

using namespace detail;

namespace detail {

void writeErr(const char* text, std::size_t n) {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  DWORD put = 0;
  ::WriteFile(h, text, static_cast<DWORD>(n), &put, nullptr);
}

void writeNoteText(const wchar_t* text, std::size_t n) {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr || n == 0) return;
  DWORD put = 0;
  ::WriteConsoleW(h, text, static_cast<DWORD>(n), &put, nullptr);
}

std::size_t toNoteText(std::string_view text, NoteChar* out) {
  // Leniently: a byte that is not UTF-8 costs one character, not the note.
  const std::wstring wide = utf16::Widen(text);
  const std::size_t n = wide.size() < kNoteMax ? wide.size() : kNoteMax;
  std::memcpy(out, wide.data(), n * sizeof(wchar_t));
  return n;
}

}  // namespace detail

namespace {

void removeWatched() {
  for (Slot& s : slots) {
    if (s.state.load() == kWatched) ::DeleteFileW(s.path);
  }
}

// Attempts at the move, 10 ms apart: the file to be replaced may be open
// for an instant (the packer reads pack.json into the pack), and Windows
// replaces no open file. Well within the time the system gives a handler
// before it ends the process after a close event.
constexpr int kPutBackAttempts = 200;

// A second name of the same file may stay after the move: it is dropped
// once the move succeeded.
void putBackKept() {
  if (putBack.state.load() != kWatched) return;
  for (int attempt = 0; attempt < kPutBackAttempts; ++attempt) {
    if (::MoveFileExW(putBack.kept, putBack.original, MOVEFILE_REPLACE_EXISTING)) {
      ::DeleteFileW(putBack.kept);
      return;
    }
    const DWORD why = ::GetLastError();
    if (why != ERROR_ACCESS_DENIED && why != ERROR_SHARING_VIOLATION) return;
    ::Sleep(10);
  }
}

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
    putBackKept();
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
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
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

}  // namespace

bool detail::fillPutBack(std::string_view kept, std::string_view original) {
  const Result<std::wstring> wideKept = fs::ToWide("put back", kept);
  const Result<std::wstring> wideOriginal = fs::ToWide("put back", original);
  if (wideKept.err || wideOriginal.err || wideKept.value.size() >= kPathMax ||
      wideOriginal.value.size() >= kPathMax) {
    putBack.state.store(kFree);
    return false;
  }
  std::memcpy(putBack.kept, wideKept.value.c_str(), (wideKept.value.size() + 1) * sizeof(wchar_t));
  std::memcpy(putBack.original, wideOriginal.value.c_str(),
              (wideOriginal.value.size() + 1) * sizeof(wchar_t));
  return true;
}

void Install() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

Hold::Hold() {
  holdDepth.fetch_add(1);
  // The event thread may have found no Hold an instant ago and be ending
  // the process; nothing must start now.
  if (pending.load() != 0 && !succeeded.load()) finish();
}

Hold::~Hold() {
  if (holdDepth.fetch_sub(1) == 1 && pending.load() != 0 && !succeeded.load()) finish();
}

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

}  // namespace brimlow::interrupt
