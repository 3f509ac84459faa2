#pragma once

// Which of the system's two ways to copy a run of bytes between two files is
// the faster on this machine: moving them inside the system (CopyInKernel),
// or reading them into a buffer and writing them out. The answer depends on
// the kernel, the file system, the machine, the size of the copy and how
// full the memory is: on one virtual machine reads and writes were 10-15%
// faster than the in-kernel copy from 128 KiB up while the page cache had
// room, and up to twice as slow once it had to make room; on the one
// before it, the in-kernel copy was faster at every size. So a copier finds
// out while it copies, for each size class apart: the first copies of a
// class go both ways in turn, each timed (a large copy in pieces), and the
// way that took less time per byte does the rest of that class. The way
// chosen stays timed; when it becomes much slower than the other way was,
// the class is tried again. No byte is moved twice: every piece of a trial
// is part of the copy.

#include <cstdint>

namespace brimlow {

enum class CopyMethod { InKernel, ReadWrite };

class CopyTrial {
 public:
  // A trial piece: long enough that the time of one call is the bytes'
  // cost, short enough that a single large file is tried both ways.
  static constexpr std::int64_t kPiece = std::int64_t{1} << 20;
  // The trial of a class pairs each in-kernel piece with the piece
  // through the buffer that follows it, and counts the pairs in which the
  // buffer took less time per byte: pairs of neighbours see the machine in
  // the same state, and a count is not swayed by one piece the system held
  // up. After this many pairs the majority decides.
  static constexpr int kPairs = 16;
  // After the choice, a large copy goes in pieces of this size, each timed.
  static constexpr std::int64_t kWatchedPiece = std::int64_t{8} << 20;
  // The class is tried again once the way chosen, averaged over its last
  // pieces, takes this many times the time per byte the other way took in
  // the trial.
  static constexpr double kSlower = 1.3;
  // The size classes: copies of less than 2^kFirstClassBits bytes, one
  // class per doubling, and copies of 2^(kFirstClassBits + kClasses - 2)
  // bytes (1 MiB) and more.
  static constexpr int kFirstClassBits = 16;
  static constexpr int kClasses = 6;

  // A trial already decided for every size and never tried again, for a
  // copier that is told the way to take.
  static CopyTrial Decided(CopyMethod m);

  // The way to copy next and the most bytes to copy that way before
  // asking again, in a copy of `size` bytes of which `rest` are left.
  struct Turn {
    CopyMethod method;
    std::int64_t bytes;
  };
  Turn Next(std::int64_t size, std::int64_t rest) const;

  // Whether the turns of copies of `size` bytes are to be timed and told.
  bool Timed(std::int64_t size) const { return !classes_[ClassOf(size)].told; }
  // Tells how long a turn of a copy of `size` bytes took to move `bytes`.
  void Took(std::int64_t size, CopyMethod m, std::int64_t bytes, std::int64_t nanoseconds);

  // Whether copies of `size` bytes go one way now, not both in turn.
  bool Decided(std::int64_t size) const { return classes_[ClassOf(size)].decided; }

 private:
  struct Class {
    // The first piece each way touches the buffer and the system's paths
    // for the first time and is not counted: the in-kernel one is passed
    // over, the one through the buffer after it has no piece to pair with.
    bool warm = false;
    double inKernelCost = -1;  // time per byte of the piece before, in kernel
    int pairs = 0;
    int readWriteWins = 0;
    double costs[2] = {0, 0};  // summed over the pairs: in kernel, buffer
    CopyMethod next = CopyMethod::InKernel;
    bool decided = false;
    bool told = false;      // decided from outside: not timed
    double otherCost = 0;   // the way not chosen, in the trial
    double chosenCost = 0;  // the way chosen, averaged over its last pieces
  };
  static int ClassOf(std::int64_t size);
  static void Decide(Class& c);

  Class classes_[kClasses];
};

}  // namespace brimlow
