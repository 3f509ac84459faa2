/*
 * Times both ways of copying against each other, for each size class apart, and settles on the one
 * with more wins. A copy asks Next for a way and a length, moves that piece and reports it to
 * Took, which alternates the ways until Decide has enough pairs. Turns must be reported in order,
 * since a piece through the buffer is paired with the in-kernel one reported before it.
 */
#include "internal/platform/copy_trial.h"

#include <algorithm>
#include <bit>

namespace brimlow {

CopyTrial CopyTrial::Decided(CopyMethod m) {
  CopyTrial t;
  for (Class& c : t.classes_) {
    c.next = m;
    c.decided = true;
    c.told = true;
  }
  return t;
}

int CopyTrial::ClassOf(std::int64_t size) {
  const int bits = static_cast<int>(std::bit_width(
                       static_cast<std::uint64_t>(std::max<std::int64_t>(size, 1)))) -
                   1;
  // Sizes below 64 KiB fall in class 0, 64 KiB gives 16 - 16 + 1 = 1, and 1 MiB gives 5, where
  // larger sizes are clamped.
  return std::clamp(bits - kFirstClassBits + 1, 0, kClasses - 1);
}

CopyTrial::Turn CopyTrial::Next(std::int64_t size, std::int64_t rest) const {
  const Class& c = classes_[ClassOf(size)];
  if (c.told) return {c.next, rest};
  return {c.next, std::min(rest, c.decided ? kWatchedPiece : kPiece)};
}

void CopyTrial::Decide(Class& c) {
  // A tie keeps the in-kernel copy, which needs no buffer.
  const bool readWrite = 2 * c.readWriteWins > c.pairs;
  c.next = readWrite ? CopyMethod::ReadWrite : CopyMethod::InKernel;
  c.chosenCost = c.costs[readWrite ? 1 : 0] / c.pairs;
  c.otherCost = c.costs[readWrite ? 0 : 1] / c.pairs;
  c.decided = true;
}

void CopyTrial::Took(std::int64_t size, CopyMethod m, std::int64_t bytes,
                     std::int64_t nanoseconds) {
  Class& c = classes_[ClassOf(size)];
  if (c.told || bytes <= 0) return;
  const double cost =
      static_cast<double>(std::max<std::int64_t>(nanoseconds, 0)) / static_cast<double>(bytes);
  if (c.decided) {
    // A running average of the way chosen, over about its last four pieces.
    c.chosenCost += (cost - c.chosenCost) / 4;
    if (c.chosenCost > kSlower * c.otherCost) {
      // Tried again from the start, but warm.
      const Class again{.warm = true};
      c = again;
    }
    return;
  }
  c.next = m == CopyMethod::InKernel ? CopyMethod::ReadWrite : CopyMethod::InKernel;
  // A cold class decides after 34 pieces, two uncounted and 16 pairs; a warm one needs 32.
  if (!c.warm) {
    c.warm = true;
    return;
  }
  if (m == CopyMethod::InKernel) {
    c.inKernelCost = cost;
    return;
  }
  if (c.inKernelCost < 0) return;
  ++c.pairs;
  if (cost < c.inKernelCost) ++c.readWriteWins;
  c.costs[0] += c.inKernelCost;
  c.costs[1] += cost;
  c.inKernelCost = -1;
  if (c.pairs == kPairs) Decide(c);
}

}  // namespace brimlow
