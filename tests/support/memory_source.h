#pragma once

// An input over bytes in memory, for the tests and the fuzz targets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "internal/base/error.h"
#include "internal/structures/source.h"

namespace brimlow::testing {

// Bytes held in memory. `maxRead` (when not 0) caps what a single read call
// returns, to exercise callers that must loop over short reads.
class MemorySource final : public structures::ByteSource {
 public:
  explicit MemorySource(std::string data, std::size_t maxRead = 0)
      : data_(std::move(data)), maxRead_(maxRead) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override {
    if (n == 0) return {0, Error()};
    const auto size = static_cast<std::int64_t>(data_.size());
    if (pos_ >= size) return {0, Error::EndOfInput()};
    std::size_t want = std::min(n, static_cast<std::size_t>(size - pos_));
    if (maxRead_ != 0) want = std::min(want, maxRead_);
    std::memcpy(buf, data_.data() + pos_, want);
    pos_ += static_cast<std::int64_t>(want);
    return {want, Error()};
  }

  Result<std::int64_t> Seek(std::int64_t offset, structures::Whence whence) override {
    std::int64_t base = 0;
    switch (whence) {
      case structures::Whence::Start: base = 0; break;
      case structures::Whence::Current: base = pos_; break;
      case structures::Whence::End: base = static_cast<std::int64_t>(data_.size()); break;
    }
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
        base + offset < 0) {
      return {pos_, Error("seek: invalid offset")};
    }
    pos_ = base + offset;
    return {pos_, Error()};
  }

  Result<std::int64_t> Size() override {
    return {static_cast<std::int64_t>(data_.size()), Error()};
  }

 private:
  std::string data_;
  std::size_t maxRead_;
  std::int64_t pos_ = 0;
};

}  // namespace brimlow::testing
