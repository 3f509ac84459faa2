#include "internal/platform/copier.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace brimlow {

std::uint8_t* Copier::buffer() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(CopySizes::kBuffer);
  return buffer_.get();
}

std::span<const std::uint8_t> Copier::LastGathered() const {
  if (last_ == 0) return {};
  return {buffer_.get() + gathered_ - last_, last_};
}

Error Copier::Flush(File& out) {
  last_ = 0;
  if (gathered_ == 0) return Error();
  const std::size_t n = std::exchange(gathered_, 0);
  return out.WriteAll(buffer_.get(), n);
}

CopyResult Copier::Gather(CopySource& src, File& out, std::int64_t size) {
  CopyResult r;
  last_ = 0;
  const auto want =
      static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, CopySizes::kGatherMax));
  if (CopySizes::kBuffer - gathered_ <= want) {
    r.writeErr = Flush(out);
    if (r.writeErr) return r;
  }
  std::uint8_t* const at = buffer() + gathered_;
  const std::size_t room = CopySizes::kBuffer - gathered_;
  std::size_t got = 0;
  for (;;) {
    const Result<std::size_t> n = src.Read(at + got, room - got);
    got += n.value;
    if (got > want) {
      r.seen = static_cast<std::int64_t>(got);
      r.longer = true;
      return r;
    }
    if (n.err) {
      if (!n.err.IsEndOfInput()) r.readErr = n.err;
      break;
    }
    // A regular file reads short only at its end.
    if (n.value == 0 || got == want) break;
  }
  r.seen = static_cast<std::int64_t>(got);
  if (got == want && !r.readErr && want == static_cast<std::size_t>(size)) {
    gathered_ += got;
    last_ = got;
    r.written = r.seen;
    if (progress_ && got > 0) progress_->Copied(got);
  }
  return r;
}

namespace {

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CopyResult Copier::Copy(CopySource& src, File& out, std::int64_t size, End end) {
  CopyResult r;
  r.writeErr = Flush(out);  // forgets the last gathered bytes too
  if (r.writeErr) return r;
  if (size <= 0 && end == End::Exact) return r;
  File* const in = inKernel_ ? src.file() : nullptr;
  while (in != nullptr && r.written < size) {
    const CopyTrial::Turn turn = trial_.Next(size, size - r.written);
    const bool timed = trial_.Timed(size);
    const std::int64_t start = timed ? Now() : 0;
    const std::int64_t before = r.written;
    const bool last = before + turn.bytes == size;
    if (turn.method == CopyMethod::ReadWrite) {
      Through(src, out, before + turn.bytes, last ? end : End::Exact, r);
    } else {
      const std::int64_t piece = progress_ ? CopySizes::kInKernelPiece : turn.bytes;
      for (std::int64_t moved = 1; moved > 0 && r.written < before + turn.bytes;) {
        moved = CopyInKernel(*in, out, std::min(piece, before + turn.bytes - r.written));
        r.written += moved;
        r.seen += moved;
        if (progress_ && moved > 0) progress_->Copied(static_cast<std::uint64_t>(moved));
      }
      if (r.written < before + turn.bytes) {
        // The input ended, or the system can not copy between these two
        // files: reads and writes take over. A system that copied nothing
        // when asked will not copy for the other files either.
        if (r.written == before) inKernel_ = false;
        break;
      }
      // A probing copy reads once more, as one through the buffer does.
      if (last && end == End::Probe) Through(src, out, size, end, r);
    }
    const bool whole = !r.readErr && !r.writeErr && r.written == before + turn.bytes;
    if (whole && timed) trial_.Took(size, turn.method, turn.bytes, Now() - start);
    if (last || !whole) return r;
  }
  Through(src, out, size, end, r);
  return r;
}

void Copier::Through(CopySource& src, File& out, std::int64_t size, End end, CopyResult& r) {
  buffer();
  for (;;) {
    const std::int64_t wanted = size - r.written;
    // A probing read asks for a whole buffer, also for the last bytes, so
    // that a longer input shows without a read of its own.
    const std::size_t ask =
        end == End::Probe || wanted >= static_cast<std::int64_t>(CopySizes::kBuffer)
            ? CopySizes::kBuffer
            : static_cast<std::size_t>(wanted);
    Result<std::size_t> got = src.Read(buffer_.get(), ask);
    r.seen += static_cast<std::int64_t>(got.value);
    if (got.value > 0) {
      const std::size_t n = wanted < static_cast<std::int64_t>(got.value)
                                ? static_cast<std::size_t>(wanted)
                                : got.value;
      std::size_t put = 0;
      r.writeErr = out.WriteAll(buffer_.get(), n, &put);
      r.written += static_cast<std::int64_t>(put);
      if (progress_ && put > 0) progress_->Copied(put);
      if (r.writeErr) return;
      if (got.value > n) {
        r.longer = true;
        return;
      }
      if (r.written == size) {
        if (end == End::Exact) return;
        // A regular file reads short only at its end: when that end is
        // where it should be, a further read would only confirm it.
        if (got.value < ask) return;
      }
    }
    if (got.err) {
      if (!got.err.IsEndOfInput()) r.readErr = got.err;
      return;
    }
    if (got.value == 0) return;
  }
}

}  // namespace brimlow
