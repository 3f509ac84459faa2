// The interrupt handling that is the same on every system: the watch
// list, the progress line and the closing line. The handlers, and the
// system calls they make, are in interrupt_posix.cpp and
// interrupt_windows.cpp.

#include "internal/platform/interrupt.h"

#include <array>
#include <atomic>
#include <string_view>
#include <utility>

#include "internal/base/utf8.h"
#include "internal/platform/interrupt_state.h"

namespace brimlow::interrupt {

using namespace detail;

namespace detail {

// Holds the fixed storage shared with the interrupt handlers, along with the code that fills it
// and prints from it. The put-back record and the closing line are marked kFilling while their
// text is written and kWatched once it is complete, so writeNote skips a line that is half copied.
// The printing functions work from constants and stack buffers, without allocating.
Slot slots[kSlots];
std::atomic<int> holdDepth{0};
std::atomic<int> pending{0};
std::atomic<int> lineWidth{0};
std::atomic<bool> succeeded{false};
Note note;
std::atomic<std::uint64_t> countDone{0};
std::atomic<std::uint64_t> countTotal{0};

PutBackSlot putBack;

bool takePutBack() {
  int expected = kFree;
  return putBack.state.compare_exchange_strong(expected, kFilling);
}

int takeSlot() {
  for (int i = 0; i < kSlots; ++i) {
    // Set again in each round, because a failed exchange overwrites it with the state it found.
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling)) return i;
  }
  return -1;
}

}  // namespace detail

namespace {

constexpr std::array<char, 128> kBlanks = [] {
  std::array<char, 128> b{};
  for (char& c : b) c = ' ';
  return b;
}();

// "1,981" into `out` (room for 27 characters); returns the length.
std::size_t putCount(std::uint64_t n, NoteChar* out) {
  NoteChar rev[32];
  std::size_t len = 0;
  int digits = 0;
  do {
    // Digits are gathered from the right: 1981 gives 1, 8, 9, a comma and 1, which the last loop
    // reverses. The largest value takes 20 digits and 6 commas.
    if (digits > 0 && digits % 3 == 0) rev[len++] = ',';
    rev[len++] = static_cast<NoteChar>('0' + n % 10);
    n /= 10;
    ++digits;
  } while (n > 0);
  for (std::size_t i = 0; i < len; ++i) out[i] = rev[len - 1 - i];
  return len;
}

}  // namespace

void detail::wipeLine() {
  int left = lineWidth.load();
  if (left <= 0) return;
  writeErr("\r", 1);
  while (left > 0) {
    // A width of 200 is covered by 128 blanks and then 72.
    const int n = left < static_cast<int>(kBlanks.size()) ? left : static_cast<int>(kBlanks.size());
    writeErr(kBlanks.data(), static_cast<std::size_t>(n));
    left -= n;
  }
  writeErr("\r", 1);
}

void detail::writeNote() {
  if (note.state.load() != kWatched) return;
  NoteChar counts[80];
  std::size_t n = 0;
  if (note.counted) {
    // Loaded once, so the number printed and the choice of "file" or "files" agree.
    const std::uint64_t total = countTotal.load();
    n = putCount(countDone.load(), counts);
    for (const char c : std::string_view(" of ")) counts[n++] = static_cast<NoteChar>(c);
    n += putCount(total, counts + n);
    for (const char c : std::string_view(total == 1 ? " file" : " files"))
      counts[n++] = static_cast<NoteChar>(c);
  }
  const NoteChar newline[] = {'\n'};
  writeNoteText(note.head, note.headSize);
  writeNoteText(counts, n);
  writeNoteText(note.tail, note.tailSize);
  writeNoteText(newline, 1);
}

Watch::Watch(Watch&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

Watch& Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    // Gives up the slot held so far, which would otherwise stay taken with no owner.
    Forget();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void Watch::Forget() {
  if (slot_ < 0) return;
  slots[slot_].state.store(kFree);
  // Makes a second call harmless: the slot may belong to another Watch by then.
  slot_ = -1;
}

PutBack::PutBack(PutBack&& other) noexcept : active_(std::exchange(other.active_, false)) {}

PutBack& PutBack::operator=(PutBack&& other) noexcept {
  if (this != &other) {
    Forget();
    active_ = std::exchange(other.active_, false);
  }
  return *this;
}

bool PutBack::Start(std::string_view kept, std::string_view original) {
  // Frees this object's own claim first, or takePutBack would refuse the restart.
  Forget();
  if (kept.empty() || original.empty() || !takePutBack()) return false;
  if (!fillPutBack(kept, original)) return false;
  putBack.state.store(kWatched);
  active_ = true;
  return true;
}

void PutBack::Forget() {
  if (!active_) return;
  putBack.state.store(kFree);
  active_ = false;
}

void RunSucceeded() { succeeded.store(true); }

void SetLineWidth(int columns) { lineWidth.store(columns < 0 ? 0 : columns); }

namespace {

// `text` as the handler writes it, cut to fit `out` at a character's start.
std::size_t copyNoteText(std::string_view text, NoteChar* out) {
  if (text.size() > kNoteMax) {
    // text[cut] is the first byte dropped. With a limit of 1,000, a character on bytes 999 to 1001
    // moves the cut back to 999 and is left out whole.
    std::size_t cut = kNoteMax;
    while (cut > 0 && base::IsContinuation(static_cast<unsigned char>(text[cut]))) --cut;
    text = text.substr(0, cut);
  }
  return toNoteText(text, out);
}

}  // namespace

void SetClosingLine(std::string_view head, bool counted, std::string_view tail) {
  // Withdraws the old line before its buffers are overwritten.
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
