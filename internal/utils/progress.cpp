/*
 * Turns a run's counters into short texts and keeps one line of them current on a terminal. The
 * copy loop's calls update now_; Copied and FinishFile then tick, which draws only once next_ has
 * passed. Drawing rewrites the line in place after a carriage return, and shownWidth_ records how
 * many columns must be blanked before other text may take its place. Begin has to come before the
 * first file, as it sets the totals and restarts the clock behind the transfer rate. Once Finish
 * has run, the meter draws nothing more.
 */
#include "internal/utils/progress.h"

#include <cmath>
#include <cstdio>

#include "internal/base/utf8.h"
#include "internal/platform/console.h"
#include "internal/platform/interrupt.h"

namespace brimlow::progress {

namespace {

constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);
// Terminals wrap a line that fills the last column; the line stays short
// of it.
constexpr int kDefaultColumns = 80;
constexpr std::size_t kMinNameWidth = 8;

// Characters as the cuts below count them: every byte that is not a
// continuation byte.
std::size_t countRunes(std::string_view s) {
  return base::CountRunes(s, base::InvalidBytes::LeadBytesOnly);
}

// The first `width` characters of `s`.
std::string_view headRunes(std::string_view s, std::size_t width) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < s.size(); ++i) {
    // The count moves only on bytes that start a character, so the loop stops at the start of
    // character width + 1 and no character is split.
    if (!base::IsContinuation(static_cast<unsigned char>(s[i])) && seen++ == width) break;
  }
  return s.substr(0, i);
}

}  // namespace

std::string Count(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Working from the right keeps the positions still to come in place: 1234567 gets a comma at
  // index 4, then at index 1, giving 1,234,567.
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

std::string Bytes(std::uint64_t n) {
  if (n < 1024) return std::to_string(n) + " B";
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double v = static_cast<double>(n) / 1024;
  std::size_t unit = 0;
  // Shown with one decimal: 1023.96 KiB reads as 1.0 MiB, not 1024.0 KiB.
  while (std::round(v * 10) / 10 >= 1024 && unit + 1 < std::size(kUnits)) {
    v /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", v, kUnits[unit]);
  return text;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s < 0 ? 0.0 : s);
  return text;
}

std::string Files(std::uint64_t n) { return Count(n) + (n == 1 ? " file" : " files"); }

std::string FitEnd(std::string_view text, std::size_t width) {
  const std::size_t runes = countRunes(text);
  if (runes <= width) return std::string(text);
  // Below 4 there is no room for the dots and a character, so the start of the text is kept
  // instead.
  if (width < 4) return std::string(headRunes(text, width));
  // Keep the last width - 3 characters.
  std::size_t skip = runes - (width - 3);
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (!base::IsContinuation(static_cast<unsigned char>(text[i])) && skip-- == 0) break;
  }
  std::string out = "...";
  out.append(text.substr(i));
  return out;
}

std::string Line(const Snapshot& s, std::size_t width) {
  std::string line = Count(s.filesDone) + "/" + Count(s.filesTotal) + " files  " +
                     Bytes(s.bytesDone) + "/" + Bytes(s.bytesTotal);
  // No time has passed in a fresh Snapshot; leaving the rate out then avoids a division by zero.
  if (s.seconds > 0) {
    line += "  " + Bytes(static_cast<std::uint64_t>(static_cast<double>(s.bytesDone) / s.seconds)) +
            "/s";
  }
  // The line is plain ASCII up to here, so its size in bytes is its width in characters.
  if (line.size() >= width) return std::string(headRunes(line, width));
  const std::size_t room = width - line.size();
  // The 2 is for the spaces before the name. Control characters are escaped before FitEnd cuts, so
  // the longer escaped form is what has to fit.
  if (!s.name.empty() && room >= kMinNameWidth + 2) {
    line += "  " + FitEnd(log::ShowControls(s.name), room - 2);
  }
  return line;
}

std::string Done(std::string_view verb, std::uint64_t files, std::uint64_t bytes,
                 std::string_view into, double seconds) {
  return std::string(verb) + " " + Files(files) + " (" + Bytes(bytes) + ") into " +
         log::ShowControls(into) + " in " + Seconds(seconds);
}

std::string Stopped(std::string_view doing, const Snapshot& s) {
  return std::string(doing) + " stopped after " + Count(s.filesDone) + " of " +
         Files(s.filesTotal) + " (" + Bytes(s.bytesDone) + " of " + Bytes(s.bytesTotal) + ") in " +
         Seconds(s.seconds);
}

std::string DiskFull(std::string_view doing, const Snapshot& s) {
  return std::string(doing) + " stopped: the disk is full after " + Bytes(s.bytesDone) + " of " +
         Bytes(s.bytesTotal);
}

std::unique_ptr<Meter> Meter::ForStandardError(std::string_view doing) {
  if (!console::IsTerminal(stderr)) return nullptr;
  // The constructor is private, which rules out std::make_unique here.
  return std::unique_ptr<Meter>(new Meter(doing, console::SameTerminal(stdout, stderr)));
}

Meter::Meter(std::string_view doing, bool sharesWithLog)
    : doing_(doing),
      sharesWithLog_(sharesWithLog),
      start_(Clock::now()),
      copyStart_(start_),
      next_(start_ + kFirstDraw) {}

double Meter::Elapsed() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

// Moves all three time points by the same amount: a wait of 10 s then adds nothing to Elapsed or
// to the rate, and the next redraw is as far off as it was before the wait.
void Meter::LeaveOut(Clock::duration waited) {
  start_ += waited;
  copyStart_ += waited;
  next_ += waited;
}

void CloseWith(Meter* meter, std::string_view line) {
  if (meter != nullptr) {
    meter->Finish(line);
  } else {
    console::Write(stderr, std::string(line) + "\n");
  }
}

bool AskUntimed(Meter* meter, const std::function<bool()>& ask) {
  const auto asked = std::chrono::steady_clock::now();
  const bool answer = ask();
  if (meter != nullptr) meter->LeaveOut(std::chrono::steady_clock::now() - asked);
  return answer;
}

void Meter::Begin(std::uint64_t files, std::uint64_t bytes) {
  begun_ = true;
  // start_ stays as it was: the rate counts from here, while Elapsed also covers the work before
  // the copying.
  copyStart_ = Clock::now();
  if (uncountedFirst_ && files > 0) --files;
  now_.filesTotal = files;
  now_.bytesTotal = bytes;
  if (countOnInterrupt_) {
    interrupt::SetCounts(0, files);
    interrupt::SetClosingLine("interrupted after ", true, "; every file written is complete");
  }
}

void Meter::Skip(std::uint64_t bytes) {
  if (now_.filesTotal > 0) --now_.filesTotal;
  // The totals are unsigned, so both subtractions stop at 0 instead of wrapping around.
  now_.bytesTotal -= bytes < now_.bytesTotal ? bytes : now_.bytesTotal;
  if (countOnInterrupt_) interrupt::SetCounts(now_.filesDone, now_.filesTotal);
}

void Meter::StartFile(std::string_view name) { now_.name = name; }

void Meter::Copied(std::uint64_t bytes) {
  now_.bytesDone += bytes;
  tick();
}

void Meter::FinishFile() {
  // The flag is cleared by the first file finished, so that each later one counts.
  if (uncountedFirst_) {
    uncountedFirst_ = false;
    tick();
    return;
  }
  ++now_.filesDone;
  if (countOnInterrupt_) interrupt::SetCounts(now_.filesDone, now_.filesTotal);
  tick();
}

void Meter::draw() {
  if (finished_) return;
  const Clock::time_point at = Clock::now();
  // Counted from this draw, not from the old next_, so a long pause is not followed by a burst of
  // redraws.
  next_ = at + kRedraw;
  now_.seconds = std::chrono::duration<double>(at - copyStart_).count();
  int columns = console::Columns(stderr);
  if (columns <= 0) columns = kDefaultColumns;
  const std::string line = Line(now_, static_cast<std::size_t>(columns - 1));
  const std::size_t width = countRunes(line);
  std::string text = "\r";
  text += line;
  if (width < shownWidth_) text.append(shownWidth_ - width, ' ');
  put(text);
  // The widest line so far is kept: after 60 characters, a line of 50 is padded with 10 spaces and
  // the width stays 60, which is what wipe must blank.
  shownWidth_ = width > shownWidth_ ? width : shownWidth_;
  interrupt::SetLineWidth(static_cast<int>(shownWidth_));
}

void Meter::wipe() {
  if (shownWidth_ == 0) return;
  std::string text = "\r";
  // The second carriage return leaves the cursor in the first column, where the next text starts.
  text.append(shownWidth_, ' ');
  text += '\r';
  put(text);
  shownWidth_ = 0;
  interrupt::SetLineWidth(0);
}

void Meter::put(std::string_view text) { console::Write(stderr, text); }

void Meter::Finish(std::string_view line) {
  if (finished_) return;
  wipe();
  finished_ = true;
  interrupt::SetClosingLine({});
  put(std::string(line) + "\n");
}

void Meter::Hide() {
  // When standard output goes elsewhere, log lines do not land on the progress line and it can
  // stay.
  if (sharesWithLog_) wipe();
}

void Meter::Show(log::Level written, std::string_view /*message*/) {
  if (written == log::Level::Fatal || written == log::Level::Panic) {
    // The process ends after this line.
    if (begun_ && !finished_) {
      Snapshot s = now_;
      // now_.seconds holds the copying time as of the last redraw, or 0 if there was none; the
      // closing line gives the whole run's time.
      s.seconds = Elapsed();
      // The member function DiskFull hides the free one of that name, hence the qualified call.
      Finish(diskFull_ ? progress::DiskFull(doing_, s) : Stopped(doing_, s));
    }
  }
  // Otherwise the line comes back with the next regular redraw.
}

}  // namespace brimlow::progress
