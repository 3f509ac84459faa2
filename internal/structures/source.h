#pragma once

// The seekable byte input the pack reader and the extraction work on, and
// its implementation over an open file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "internal/base/error.h"
#include "internal/platform/copier.h"
#include "internal/platform/file.h"

namespace brimlow::structures {

using Whence = File::Whence;

class ByteSource : public CopySource {
 public:
  virtual ~ByteSource() = default;

  // One read call of at most `n` bytes; it may return fewer. At the end of
  // the input it returns 0 with the error "EOF" (when n > 0).
  Result<std::size_t> Read(void* buf, std::size_t n) override = 0;
  // Moves the read position; returns the new offset from the start. A
  // position before the start is an error, one past the end is not.
  virtual Result<std::int64_t> Seek(std::int64_t offset, Whence whence) = 0;
  // The input's length in bytes.
  virtual Result<std::int64_t> Size() = 0;
};

// Reads exactly `n` bytes, looping over short reads (ReadFullWith). Fails
// with "EOF" when the input ends before any byte and "unexpected EOF" after
// some; `got` (if given) receives the number of bytes read either way.
Error ReadFull(ByteSource& r, void* buf, std::size_t n, std::size_t* got = nullptr);

// Reads until `n` bytes came or the input ended, as one read call of a
// regular file does: the count read, with "EOF" only when the input ended
// before any byte. Other read errors are passed on with the count so far.
Result<std::size_t> ReadUpTo(ByteSource& r, void* buf, std::size_t n);

// An open file; the file stays owned by the caller.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(File& file) : file_(file) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override;
  Result<std::int64_t> Seek(std::int64_t offset, Whence whence) override;
  Result<std::int64_t> Size() override;
  File* file() override { return &file_; }

 private:
  File& file_;
};

// Reads another input ahead through a buffer of `size` bytes, so that many
// small reads in a row cost few reads of the input. Reads give the same
// bytes and the same errors as reads of the input itself; an error of the
// input comes once the bytes read before it are used up. A seek moves the
// input to the position this reader stands at (plus the offset) and drops
// the buffer; Seek(0, Whence::Current) hands the input back where it would
// stand without the buffer.
class BufferedSource final : public ByteSource {
 public:
  BufferedSource(ByteSource& inner, std::size_t size) : inner_(inner), buffer_(size) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override;
  Result<std::int64_t> Seek(std::int64_t offset, Whence whence) override;
  Result<std::int64_t> Size() override { return inner_.Size(); }

 private:
  ByteSource& inner_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // buffer_[begin_, end_) is read from the input but not yet used
  std::size_t end_ = 0;
  Error pending_;  // came from the input together with the last bytes buffered
};

}  // namespace brimlow::structures
