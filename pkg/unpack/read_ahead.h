#pragma once

// A piece of the pack read ahead, so that a run of small entries costs one
// read of the pack rather than one copy each.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "internal/base/error.h"
#include "internal/structures/source.h"

namespace brimlow::unpack {

class ReadAhead {
 public:
  // Entries of up to this size are read ahead.
  static constexpr std::int64_t kSmall = std::int64_t{32} << 10;
  // The size of one read ahead.
  static constexpr std::size_t kSize = std::size_t{128} << 10;

  // The bytes of [offset, offset + size) that were read ahead: all of
  // them, their first part (the rest follows where the input stands), or
  // none.
  std::span<const std::uint8_t> Has(std::int64_t offset, std::int64_t size) const;
  // Reads ahead from `r`, which stands at `offset`, until kSize bytes came
  // or the input ended; the input then stands after them. The count read,
  // with a read error passed on (the end of the input is none).
  Result<std::size_t> Fill(structures::ByteSource& r, std::int64_t offset);
  // Forgets what was read: the input no longer stands right after it.
  void Drop() { size_ = 0; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;  // made on first use
  std::int64_t start_ = 0;                 // the input's offset of bytes_[0]
  std::size_t size_ = 0;                   // bytes_[0, size_) holds what was read
};

}  // namespace brimlow::unpack
