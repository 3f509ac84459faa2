#pragma once

// Progress of a long run on a terminal: the observer the copy loops report
// to, the meter that draws one progress line on standard error and the
// closing line, and the pure formatting behind them.
//
// The copy loops get an Observer pointer that is null unless standard
// error is a terminal, so a run that draws nothing pays nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/copier.h"
#include "internal/utils/log.h"

namespace brimlow::progress {

// --- Formatting -----------------------------------------------------------

// 1981 -> "1,981".
std::string Count(std::uint64_t n);
// Binary units with one decimal: 512 -> "512 B", 1536 -> "1.5 KiB",
// 1 << 30 -> "1.0 GiB".
std::string Bytes(std::uint64_t n);
// "0.4 s".
std::string Seconds(double s);
// "1 file", "2 files".
std::string Files(std::uint64_t n);
// `text` cut to at most `width` characters (code points); a cut text keeps
// its end, after "...".
std::string FitEnd(std::string_view text, std::size_t width);

struct Snapshot {
  std::uint64_t filesDone = 0;
  std::uint64_t filesTotal = 0;
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;
  double seconds = 0;     // since the copying began
  std::string_view name;  // the current file
};

// Names and paths in these lines come from outside (file names, pack.json):
// what would steer the terminal in them is shown escaped (log::ShowControls).

// The progress line, at most `width` characters:
// "412/1,981 files  200.0 MiB/1.0 GiB  180.3 MiB/s  walls/stone.png".
std::string Line(const Snapshot& s, std::size_t width);

// "packed 1,981 files (1.0 GiB) into out/X.brimlow_pack in 0.4 s". `verb`
// is "packed" or "unpacked".
std::string Done(std::string_view verb, std::uint64_t files, std::uint64_t bytes,
                 std::string_view into, double seconds);

// "packing stopped after 412 of 450 files (200.0 MiB of 1.0 GiB) in 2.1 s".
std::string Stopped(std::string_view doing, const Snapshot& s);

// "packing stopped: the disk is full after 19.1 KiB of 1.0 GiB".
std::string DiskFull(std::string_view doing, const Snapshot& s);

// --- Reporting ------------------------------------------------------------

// What the copy loops report. Names passed to StartFile must stay valid
// until the next StartFile.
class Observer : public CopyObserver {
 public:
  // The run's totals, before the first file.
  virtual void Begin(std::uint64_t files, std::uint64_t bytes) = 0;
  // One of the files counted by Begin that will not be copied.
  virtual void Skip(std::uint64_t bytes) = 0;
  virtual void StartFile(std::string_view name) = 0;
  void Copied(std::uint64_t bytes) override = 0;
  virtual void FinishFile() = 0;
  // The current file replaces one that was there.
  virtual void Replacing() {}

 protected:
  ~Observer() = default;
};

// The progress line on standard error, drawn at most ten times a second
// once the run has lasted half a second, and the closing line that
// replaces it. It also stands aside for log lines when standard output is
// the same terminal.
class Meter final : public Observer, public log::Overlay {
 public:
  // A meter when standard error is a terminal, otherwise null. `doing` is
  // "packing" or "unpacking" (for the line after a failure).
  static std::unique_ptr<Meter> ForStandardError(std::string_view doing);

  void Begin(std::uint64_t files, std::uint64_t bytes) override;
  void Skip(std::uint64_t bytes) override;
  void StartFile(std::string_view name) override;
  void Copied(std::uint64_t bytes) override;
  void FinishFile() override;
  void Replacing() override { ++replaced_; }

  // From Begin on, an interrupt ends the run with "interrupted after 412 of
  // 450 files; every file written is complete": for runs whose watched
  // file is the only one an interrupt could leave unfinished.
  void CountOnInterrupt() { countOnInterrupt_ = true; }
  // REQUIRES: before Begin. The first file copied is the pack's metadata
  // copy, said apart: its bytes count, the file is in no count of files.
  void MetadataCopyFirst() { uncountedFirst_ = true; }
  // The run fails because the disk is full: the line after the Fatal line
  // says so (DiskFull) instead of how far it got.
  void DiskFull() { diskFull_ = true; }
  std::uint64_t replaced() const { return replaced_; }

  // Replaces the progress line with `line` (from Done).
  void Finish(std::string_view line);
  double Elapsed() const;
  const Snapshot& snapshot() const { return now_; }
  // Leaves `waited` out of the run's time: the time a person took to
  // answer a question (see AskUntimed).
  void LeaveOut(std::chrono::steady_clock::duration waited);

  void Hide() override;
  void Show(log::Level written, std::string_view message) override;

 private:
  using Clock = std::chrono::steady_clock;
  Meter(std::string_view doing, bool sharesWithLog);
  void tick() {
    if (Clock::now() >= next_) draw();
  }
  void draw();
  void wipe();
  void put(std::string_view text);

  std::string doing_;
  bool sharesWithLog_;
  bool begun_ = false;
  bool finished_ = false;
  bool countOnInterrupt_ = false;
  bool uncountedFirst_ = false;  // the next file finished is not counted
  bool diskFull_ = false;
  std::uint64_t replaced_ = 0;
  Clock::time_point start_;
  Clock::time_point copyStart_;
  Clock::time_point next_;
  Snapshot now_;
  std::size_t shownWidth_ = 0;  // characters of the line on screen
};

// Ends a run's lines on the terminal with `line`: through the meter when
// there is one, otherwise as a line on standard error.
void CloseWith(Meter* meter, std::string_view line);

// Runs `ask`, a question to the person at the console, and leaves the time
// the answer took out of `meter`'s time (when there is a meter): the
// closing line times the run, not the person. Returns the answer.
bool AskUntimed(Meter* meter, const std::function<bool()>& ask);

}  // namespace brimlow::progress
