#pragma once

// Shared pieces of the unpacker's unit tests: the pack builder, an input
// that fails on cue, and the captured log.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "internal/utils/log.h"
#include "pkg/unpack/source.h"
#include "tests/support/captured_log.h"
#include "tests/support/pack_builder.h"

namespace brimlow::unpack::testing {

using brimlow::testing::BuildPack;
using brimlow::testing::EmbedPack;
using brimlow::testing::LayOutPack;
using brimlow::testing::PackEntry;

// Bytes in memory whose reads fail from a given position on, and whose
// seeks to one given offset fail; -1 turns either failure off.
class FaultySource final : public ByteSource {
 public:
  FaultySource(std::string data, std::int64_t failReadsFrom, std::int64_t failSeekTo = -1)
      : inner_(std::move(data)), failReadsFrom_(failReadsFrom), failSeekTo_(failSeekTo) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override {
    const std::int64_t pos = inner_.Seek(0, Whence::Current).value;
    if (failReadsFrom_ >= 0) {
      if (pos >= failReadsFrom_) return {0, Error("input/output error")};
      n = std::min<std::size_t>(n, static_cast<std::size_t>(failReadsFrom_ - pos));
    }
    return inner_.Read(buf, n);
  }
  Result<std::int64_t> Seek(std::int64_t offset, Whence whence) override {
    if (whence == Whence::Start && offset == failSeekTo_) return {0, Error("seek refused")};
    return inner_.Seek(offset, whence);
  }
  Result<std::int64_t> Size() override { return inner_.Size(); }

 private:
  MemorySource inner_;
  std::int64_t failReadsFrom_;
  std::int64_t failSeekTo_;
};

using brimlow::testing::CapturedLog;

}  // namespace brimlow::unpack::testing
