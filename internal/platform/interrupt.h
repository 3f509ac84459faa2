#pragma once

// Ending a run that is interrupted (SIGINT, SIGTERM, SIGHUP, and SIGPIPE
// when standard output is a pipe its reader closed; on Windows Ctrl+C,
// Ctrl+Break and closing the console window) without leaving a
// half-written file behind.
//
// A file this run creates and has not finished is watched by a Watch: the
// interrupt removes it, then ends the process the conventional way for the
// signal (on Linux the signal is raised again with its default action, so
// the shell sees 128 + its number; on Windows the status is
// STATUS_CONTROL_C_EXIT).
//
// Steps whose outcome the handler could not tell from outside (creating a
// file exclusively: was it there before? moving a finished file to its
// name) run inside a Hold: an interrupt that arrives meanwhile waits until
// the Hold ends, so the watch list always tells the truth.
//
// A file set aside while the run replaces it is watched by a PutBack: the
// interrupt moves it back first thing after removing the watched files.
//
// This is the one place with process-wide mutable state: a signal reaches
// the process and not an object, so its handler can only find what to
// clean up through static storage. It is kept to a few fixed slots, each a
// path prepared in a fixed buffer when it is watched, and atomic flags; the
// handler neither allocates nor locks.

#include <cstdint>
#include <string_view>

namespace brimlow::fs {
class Dir;
}

namespace brimlow::interrupt {

// Installs the handlers; call once, early in main. A signal the parent set
// to be ignored stays ignored.
void Install();

// Interrupts wait while a Hold lives. Holds nest.
class Hold {
 public:
  Hold();
  ~Hold();  // acts on an interrupt that came meanwhile
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

// A file that the interrupt removes while it is watched.
class Watch {
 public:
  Watch() = default;
  ~Watch() { Forget(); }
  Watch(Watch&& other) noexcept;
  Watch& operator=(Watch&& other) noexcept;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Starts watching `path` (UTF-8, absolute or relative to the current
  // folder); a path watched before is forgotten. Returns false when the
  // path cannot be watched (too long, or all slots in use): the file is
  // then left behind by an interrupt, as it would be without this module.
  bool Start(std::string_view path);
  // POSIX only: Windows has no descriptor of a folder to remove from.
#ifndef _WIN32
  // The same for the file `name` in the open folder `dirFd`, which must
  // stay open while it is watched.
  bool StartAt(int dirFd, std::string_view name);
#endif
  // The file `name` just made in the open folder `folder` (at `fullPath`):
  // watched through the folder's handle where the system allows it, so a
  // folder renamed meanwhile does not matter, else by its full path.
  bool StartIn(const fs::Dir& folder, std::string_view name, std::string_view fullPath);
  // Stops watching: the file is kept.
  void Forget();
  bool active() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// A file moved aside (or given a second name) while the run replaces it:
// the interrupt moves it back over what stands at its own name, in one
// step, and drops the second name, so an interrupted run leaves the file
// as it was. A run keeps one such file at a time.
class PutBack {
 public:
  PutBack() = default;
  ~PutBack() { Forget(); }
  PutBack(PutBack&& other) noexcept;
  PutBack& operator=(PutBack&& other) noexcept;
  PutBack(const PutBack&) = delete;
  PutBack& operator=(const PutBack&) = delete;

  // Starts watching: `kept` is to go back to `original` (UTF-8 paths,
  // absolute or relative to the current folder). Returns false when it
  // cannot be watched (a path too long, or another file watched already).
  bool Start(std::string_view kept, std::string_view original);
  // Stops watching.
  void Forget();
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

// Tells that the run's work is done and stands (its result has been given
// its name): from now on an interrupt, and one that came during a Hold
// under way, no longer ends the process, which goes on to finish the run
// and ends with the run's own status. Call it inside the Hold of the step
// that made the result stand, so that no interrupt falls between the two.
void RunSucceeded();

// The width of the line shown on standard error (a progress line) that an
// interrupt wipes before the process ends; 0 when none is shown.
void SetLineWidth(int columns);

// The line an interrupt leaves on standard error, after wiping the progress
// line, as the run's last word: `head`, then, when `counted`, "<done> of
// <total> files" from the last SetCounts, then `tail` and a newline. The
// texts are copied (and cut at 1,000 bytes each); an empty `head` removes
// the line. Meant for a terminal: the caller only sets it there.
void SetClosingLine(std::string_view head, bool counted = false, std::string_view tail = {});
void SetCounts(std::uint64_t done, std::uint64_t total);

}  // namespace brimlow::interrupt
