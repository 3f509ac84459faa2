/*
 * Layers exact and buffered reads over a seekable byte input. ReadFull and ReadUpTo share one read
 * loop and differ in how they report an early end. BufferedSource reads ahead, so its input
 * usually stands further on than its caller; go through its Seek before using that input directly.
 */
#include "internal/structures/source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "internal/base/read_full.h"

namespace brimlow::structures {

Error ReadFull(ByteSource& r, void* buf, std::size_t n, std::size_t* got) {
  return ReadFullWith([&r](void* p, std::size_t k) { return r.Read(p, k); }, buf, n, got);
}

Result<std::size_t> ReadUpTo(ByteSource& r, void* buf, std::size_t n) {
  std::size_t got = 0;
  const Error err = ReadFull(r, buf, n, &got);
  // A partial read counts as success: 3 bytes and then the end, with n = 8, give {3, no error}.
  if (err && (err.IsUnexpectedEndOfInput() || (err.IsEndOfInput() && got > 0))) {
    return {got, Error()};
  }
  return {got, err};
}

Result<std::size_t> BufferedSource::Read(void* buf, std::size_t n) {
  if (n == 0) return {0, Error()};
  if (begin_ == end_) {
    // Handed out once; the next call reads the input again.
    if (pending_) return {0, std::exchange(pending_, Error())};
    // Reads as large as the buffer gain nothing from it.
    if (n >= buffer_.size()) return inner_.Read(buf, n);
    const Result<std::size_t> got = inner_.Read(buffer_.data(), buffer_.size());
    begin_ = 0;
    end_ = std::min(got.value, buffer_.size());
    if (end_ == 0) return {0, got.err};
    pending_ = got.err;
  }
  const std::size_t give = std::min(n, end_ - begin_);
  std::memcpy(buf, buffer_.data() + begin_, give);
  begin_ += give;
  return {give, Error()};
}

Result<std::int64_t> BufferedSource::Seek(std::int64_t offset, Whence whence) {
  // The input stands past the buffered bytes that were not used yet.
  const auto unused = static_cast<std::int64_t>(end_ - begin_);
  if (whence == Whence::Current) {
    if (offset < std::numeric_limits<std::int64_t>::min() + unused) {
      return {0, Error("seek: invalid offset")};
    }
    // With the input at 100 and 30 bytes unused, the caller stands at 70: a move of +5 becomes -25
    // and lands on 75.
    offset -= unused;
  }
  const Result<std::int64_t> moved = inner_.Seek(offset, whence);
  if (moved.err) return moved;
  // Dropped only after a successful seek, so a failed one leaves the read position intact.
  begin_ = end_ = 0;
  pending_ = Error();
  return moved;
}

Result<std::size_t> FileSource::Read(void* buf, std::size_t n) { return file_.Read(buf, n); }

Result<std::int64_t> FileSource::Seek(std::int64_t offset, Whence whence) {
  return file_.Seek(offset, whence);
}

Result<std::int64_t> FileSource::Size() { return file_.Size(); }

}  // namespace brimlow::structures
