#include "internal/platform/copier.h"

#include <algorithm>

namespace brimlow {

CopyResult Copier::Copy(CopySource& src, File& out, std::int64_t size, End end) {
  CopyResult r;
  if (size <= 0 && end == End::Exact) return r;
  if (File* in = src.file(); in != nullptr && inKernel_ && size >= CopySizes::kInKernelMin) {
    const std::int64_t piece = progress_ ? CopySizes::kInKernelPiece : size;
    for (std::int64_t moved = 1; moved > 0 && r.written < size;) {
      moved = CopyInKernel(*in, out, std::min(piece, size - r.written));
      r.written += moved;
      if (progress_ && moved > 0) progress_->Copied(static_cast<std::uint64_t>(moved));
    }
    r.seen = r.written;
    if (r.written == 0) inKernel_ = false;
    if (r.written == size && end == End::Exact) return r;
  }
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(CopySizes::kBuffer);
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
      if (r.writeErr) return r;
      if (got.value > n) {
        r.longer = true;
        return r;
      }
      if (r.written == size) {
        if (end == End::Exact) return r;
        // A regular file reads short only at its end: when that end is
        // where it should be, a further read would only confirm it.
        if (got.value < ask) return r;
      }
    }
    if (got.err) {
      if (!got.err.IsEndOfInput()) r.readErr = got.err;
      return r;
    }
    if (got.value == 0) return r;
  }
}

}  // namespace brimlow
