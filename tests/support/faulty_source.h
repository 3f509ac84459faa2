#pragma once

// An input whose reads and seeks fail where a test says.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "internal/base/error.h"
#include "internal/structures/source.h"
#include "tests/support/memory_source.h"

namespace brimlow::testing {

// Bytes in memory whose reads fail from a given position on, and whose
// seeks to one given offset fail; -1 turns either failure off.
class FaultySource final : public structures::ByteSource {
 public:
  FaultySource(std::string data, std::int64_t failReadsFrom, std::int64_t failSeekTo = -1)
      : inner_(std::move(data)), failReadsFrom_(failReadsFrom), failSeekTo_(failSeekTo) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override {
    const std::int64_t pos = inner_.Seek(0, structures::Whence::Current).value;
    if (failReadsFrom_ >= 0) {
      if (pos >= failReadsFrom_) return {0, Error("input/output error")};
      n = std::min<std::size_t>(n, static_cast<std::size_t>(failReadsFrom_ - pos));
    }
    return inner_.Read(buf, n);
  }
  Result<std::int64_t> Seek(std::int64_t offset, structures::Whence whence) override {
    if (whence == structures::Whence::Start && offset == failSeekTo_)
      return {0, Error("seek refused")};
    return inner_.Seek(offset, whence);
  }
  Result<std::int64_t> Size() override { return inner_.Size(); }

 private:
  MemorySource inner_;
  std::int64_t failReadsFrom_;
  std::int64_t failSeekTo_;
};

}  // namespace brimlow::testing
