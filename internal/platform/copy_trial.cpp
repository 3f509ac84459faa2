#include "internal/platform/copy_trial.h"

#include <algorithm>
#include <bit>

namespace brimlow {

CopyTrial CopyTrial::Decided(CopyMethod m) {
  CopyTrial t;
  for (Class& c : t.classes_) {
    c.next = m;
    c.decided = true;
  }
  return t;
}

int CopyTrial::ClassOf(std::int64_t size) {
  const int bits =
      static_cast<int>(std::bit_width(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 1)))) - 1;
  return std::clamp(bits - kFirstClassBits + 1, 0, kClasses - 1);
}

CopyTrial::Turn CopyTrial::Next(std::int64_t size, std::int64_t rest) const {
  const Class& c = classes_[ClassOf(size)];
  return {c.next, c.decided ? rest : std::min(rest, kPiece)};
}

void CopyTrial::Took(std::int64_t size, CopyMethod m, std::int64_t bytes, std::int64_t nanoseconds) {
  Class& c = classes_[ClassOf(size)];
  if (c.decided || bytes <= 0) return;
  c.next = m == CopyMethod::InKernel ? CopyMethod::ReadWrite : CopyMethod::InKernel;
  if (!c.warm) {
    c.warm = true;
    return;
  }
  const double cost = static_cast<double>(std::max<std::int64_t>(nanoseconds, 0)) / static_cast<double>(bytes);
  if (m == CopyMethod::InKernel) {
    c.inKernelCost = cost;
    return;
  }
  if (c.inKernelCost < 0) return;
  ++c.pairs;
  if (cost < c.inKernelCost) ++c.readWriteWins;
  c.inKernelCost = -1;
  if (c.pairs < kPairs) return;
  // A tie keeps the in-kernel copy, which needs no buffer.
  c.next = 2 * c.readWriteWins > c.pairs ? CopyMethod::ReadWrite : CopyMethod::InKernel;
  c.decided = true;
}

}  // namespace brimlow
