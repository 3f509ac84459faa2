#pragma once

// What interrupt.cpp shares with the system's half of the interrupt
// handling (interrupt_posix.cpp, interrupt_windows.cpp): the fixed slots of
// the watched files, the closing line and the flags, all read by the
// handler, and the steps each side does for the other. Nothing here
// allocates or locks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/platform/fs_limits.h"

namespace brimlow::interrupt::detail {

// A watched path and the closing line are kept ready for the call the
// handler makes: DeleteFileW and WriteConsoleW take UTF-16 on Windows,
// unlinkat and write take bytes elsewhere. The one difference of the
// layout between the systems, hence the one #if.
#ifdef _WIN32
using PathChar = wchar_t;
constexpr std::size_t kPathMax = fs::kWindowsMaxPath + 1;  // and the NUL
using NoteChar = wchar_t;
#else
using PathChar = char;
constexpr std::size_t kPathMax = fs::kPosixPathMax;
using NoteChar = char;
#endif

// A run watches at most a file and its replacement at a time; the rest is
// room to spare.
constexpr int kSlots = 4;

enum SlotState : int { kFree = 0, kFilling = 1, kWatched = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  int dirFd = -1;  // POSIX: the open folder `path` is relative to
  PathChar path[kPathMax];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

extern Slot slots[kSlots];

// The one file set aside to be put back: `kept` goes back to `original`.
struct PutBackSlot {
  std::atomic<int> state{kFree};
  PathChar kept[kPathMax];
  PathChar original[kPathMax];
};
extern PutBackSlot putBack;
// Takes the slot (kFilling); false when it is in use.
bool takePutBack();
extern std::atomic<int> holdDepth;
// The signal (on Windows: any console event) that came during a Hold.
extern std::atomic<int> pending;
extern std::atomic<int> lineWidth;
// Set once the run's result stands: interrupts are then let go.
extern std::atomic<bool> succeeded;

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
extern Note note;
extern std::atomic<std::uint64_t> countDone;
extern std::atomic<std::uint64_t> countTotal;
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the handler reads the counts");

// In interrupt.cpp.
// A free slot, taken (kFilling), or -1.
int takeSlot();
// Wipes the progress line on standard error.
void wipeLine();
// Writes the closing line, if one is set.
void writeNote();
// Fills the taken slot: false when a path does not fit (the slot is then
// free again).
bool fillPutBack(std::string_view kept, std::string_view original);

// In the system's file.
// Writes to standard error, as far as it goes.
void writeErr(const char* text, std::size_t n);
// Writes part of the closing line to standard error.
void writeNoteText(const NoteChar* text, std::size_t n);
// `text` (at most kNoteMax bytes, cut at a character's start) as the
// handler writes it, into `out`; returns its length.
std::size_t toNoteText(std::string_view text, NoteChar* out);

}  // namespace brimlow::interrupt::detail
