#pragma once

// The generated table behind casefold.h (scripts/gen_casefold.py writes
// casefold_table.cpp).

#include <cstddef>
#include <cstdint>

namespace brimlow::base::casefold {

// Every `step`-th code point from `first` to `last` becomes itself plus
// `delta` in upper case. Runs are sorted and do not overlap.
struct UpcaseRun {
  std::uint16_t first;
  std::uint16_t last;
  std::uint8_t step;
  std::int32_t delta;
};

extern const UpcaseRun kUpcaseRuns[];
extern const std::size_t kUpcaseRunCount;

}  // namespace brimlow::base::casefold
