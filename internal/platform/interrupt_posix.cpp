// Interrupts on POSIX systems: the signal handlers, which remove the
// watched files by unlinkat and write with write(2), then end the process
// by the signal's default action.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "internal/platform/dir.h"
#include "internal/platform/interrupt.h"
#include "internal/platform/interrupt_state.h"

namespace brimlow::interrupt {

using namespace detail;

namespace detail {

void writeErr(const char* text, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(STDERR_FILENO, text, n);
    if (put <= 0) return;
    text += put;
    n -= static_cast<std::size_t>(put);
  }
}

void writeNoteText(const char* text, std::size_t n) { writeErr(text, n); }

std::size_t toNoteText(std::string_view text, NoteChar* out) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return text.size();
}

}  // namespace detail

namespace {

void removeWatched() {
  for (Slot& s : slots) {
    if (s.state.load() == kWatched) ::unlinkat(s.dirFd, s.path, 0);
  }
}

// A second name of the same file is left alone by rename(2): it is
// dropped once the rename succeeded.
void putBackKept() {
  if (putBack.state.load() != kWatched) return;
  if (::rename(putBack.kept, putBack.original) == 0) ::unlink(putBack.kept);
}

// SIGPIPE: the reader of standard output went away (`| head`); the run
// ends as it would by default, without leaving its unfinished file.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Async-signal-safe: unlinkat, rename, unlink, write, sigaction,
// sigprocmask, raise, _exit.
[[noreturn]] void finish(int sig) {
  removeWatched();
  putBackKept();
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

}  // namespace

bool detail::fillPutBack(std::string_view kept, std::string_view original) {
  if (kept.size() >= kPathMax || original.size() >= kPathMax) {
    putBack.state.store(kFree);
    return false;
  }
  std::memcpy(putBack.kept, kept.data(), kept.size());
  putBack.kept[kept.size()] = '\0';
  std::memcpy(putBack.original, original.data(), original.size());
  putBack.original[original.size()] = '\0';
  return true;
}

void Install() {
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
}

Hold::Hold() { holdDepth.fetch_add(1); }

Hold::~Hold() {
  if (holdDepth.fetch_sub(1) == 1 && pending.load() != 0 && !succeeded.load()) {
    finish(pending.load());
  }
}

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

}  // namespace brimlow::interrupt
