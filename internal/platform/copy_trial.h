#pragma once

// Which of the system's two ways to copy a run of bytes between two files is
// the faster on this machine: moving them inside the system (CopyInKernel),
// or reading them into a buffer and writing them out. The answer depends on
// the kernel, the file system, the machine and the size of the copy: on one
// virtual machine the in-kernel copy of page-cached data was 10% faster for
// files of 32-128 KiB and 10% slower from 256 KiB up; on the one before it,
// faster at every size. So a copier finds out while it copies, for each
// size class apart: the first copies of a class go both ways in turn, each
// timed (a large copy in pieces), and once both ways have done enough the
// way that took less time per byte does the rest of that class. No byte is
// moved twice: every piece of the trial is part of the copy.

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
  // The size classes: copies of less than 2^kFirstClassBits bytes, one
  // class per doubling, and copies of 2^(kFirstClassBits + kClasses - 2)
  // bytes (1 MiB) and more.
  static constexpr int kFirstClassBits = 16;
  static constexpr int kClasses = 6;

  // A trial already decided for every size, for a copier that is told the
  // way to take.
  static CopyTrial Decided(CopyMethod m);

  // The way to copy next and the most bytes to copy that way before
  // asking again, in a copy of `size` bytes of which `rest` are left.
  struct Turn {
    CopyMethod method;
    std::int64_t bytes;
  };
  Turn Next(std::int64_t size, std::int64_t rest) const;

  // Tells how long a turn of a copy of `size` bytes took to move `bytes`.
  void Took(std::int64_t size, CopyMethod m, std::int64_t bytes, std::int64_t nanoseconds);

  // Whether copies of `size` bytes no longer try both ways.
  bool Decided(std::int64_t size) const { return classes_[ClassOf(size)].decided; }

 private:
  struct Class {
    // The first piece each way touches the buffer and the system's paths
    // for the first time and is not counted: the in-kernel one is passed
    // over, the one through the buffer after it has no piece to pair with.
    bool warm = false;
    double inKernelCost = -1;   // time per byte of the piece before, in kernel
    int pairs = 0;
    int readWriteWins = 0;
    CopyMethod next = CopyMethod::InKernel;
    bool decided = false;
  };
  static int ClassOf(std::int64_t size);

  Class classes_[kClasses];
};

}  // namespace brimlow
