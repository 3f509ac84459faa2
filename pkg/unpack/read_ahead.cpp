/*
 * Serves byte ranges of the pack from one buffer that Fill loads and Has looks into.
 */
#include "pkg/unpack/read_ahead.h"

#include <algorithm>

namespace brimlow::unpack {

std::span<const std::uint8_t> ReadAhead::Has(std::int64_t offset, std::int64_t size) const {
  const auto end = start_ + static_cast<std::int64_t>(size_);
  if (size_ == 0 || size <= 0 || offset < start_ || offset >= end) return {};
  const auto from = static_cast<std::size_t>(offset - start_);
  // With 100 bytes held from offset 0, asking for 50 at 80 gives the last 20.
  return {bytes_.get() + from, static_cast<std::size_t>(std::min(size, end - offset))};
}

Result<std::size_t> ReadAhead::Fill(structures::ByteSource& r, std::int64_t offset) {
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kSize);
  start_ = offset;
  const Result<std::size_t> got = ReadUpTo(r, bytes_.get(), kSize);
  // Set on a read error too, so Has covers the bytes that came.
  size_ = got.value;
  if (got.err && got.err.IsEndOfInput()) return {got.value, Error()};
  return got;
}

}  // namespace brimlow::unpack
