#pragma once

// Copying a run of bytes from an input into an open file: inside the system
// where it can, through one reused buffer otherwise. The pack writer and the
// extraction both copy this way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "internal/base/error.h"
#include "internal/platform/copy_trial.h"
#include "internal/platform/file.h"

namespace brimlow {

// Measured on Linux virtual machines (warm page cache, interleaved runs):
// - Whether moving the bytes inside the system (CopyInKernel) or reads and
//   writes through the buffer is faster differs from machine to machine and
//   with the size of the copy (see copy_trial.h): the copier tries both.
// - The buffer's size sets the size of the writes. Concatenating 1 GiB of
//   images of 3 KiB-20 MiB through reads and writes took 1.11x the time of
//   the in-kernel copy with a buffer of 128 KiB, 0.92x with 256 KiB and
//   0.88x with 512 KiB (medians of 21 interleaved rounds); with 1 MiB, runs
//   were at times twice as slow, probably the system finding room for
//   larger pieces of the page cache. An earlier machine showed that from
//   512 KiB already; this one shows it for 1 MiB only, for the packer and
//   the extraction alike.
// - Small inputs gathered in the buffer and written together (Gather) cost
//   one open, one read and one close each, where a copy of its own costs a
//   copy call, a read that finds the end and a write besides: packing 20,000
//   files of 0-4 KiB went from 1.27x to 1.03x the time of a plain walk and
//   concatenation, 20,000 of 1-30 KiB from 1.14x to 0.93x (paired runs).
struct CopySizes {
  static constexpr std::size_t kBuffer = std::size_t{512} << 10;
  // With a progress line, a long copy inside the system goes in pieces of
  // this size so that the line moves.
  static constexpr std::int64_t kInKernelPiece = std::int64_t{64} << 20;
  // Inputs of up to this size are gathered (Copier::Gather).
  static constexpr std::int64_t kGatherMax = std::int64_t{32} << 10;
};

// What a copy reads from.
class CopySource {
 public:
  // One read call of at most `n` bytes; fewer is normal. At the end of the
  // input it returns 0, with or without an end-of-input error.
  virtual Result<std::size_t> Read(void* buf, std::size_t n) = 0;
  // The open file this input reads, standing where the input stands, for
  // copies made inside the system; null when there is none.
  virtual File* file() { return nullptr; }

 protected:
  ~CopySource() = default;
};

// An open file as a copy's input; the file stays owned by the caller.
class FileCopySource final : public CopySource {
 public:
  explicit FileCopySource(File& f) : f_(f) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override { return f_.Read(buf, n); }
  File* file() override { return &f_; }

 private:
  File& f_;
};

struct CopyResult {
  std::int64_t written = 0;  // bytes that reached the output
  std::int64_t seen = 0;     // bytes of the input seen, at least `written`
  bool longer = false;       // the input held more than the bytes asked for
  Error readErr;             // a failed read (the input's end is none)
  Error writeErr;
};

// Told of every piece a copy moves (the progress line is one).
class CopyObserver {
 public:
  virtual ~CopyObserver() = default;
  virtual void Copied(std::uint64_t bytes) = 0;
};

// Copies runs of bytes, one after the other, keeping its buffer and what it
// learnt about the system from one copy to the next.
class Copier {
 public:
  // How far a copy reads.
  enum class End {
    Exact,  // never past the bytes asked for: the input goes on with other data
    Probe,  // whole buffers, so that an input longer than asked shows
  };

  // `progress` is told of every piece copied; it may be null. `trial`
  // chooses between copying inside the system and through the buffer.
  explicit Copier(CopyObserver* progress = nullptr, CopyTrial trial = {})
      : trial_(trial), progress_(progress) {}

  // Copies `size` bytes of `src`, from where it stands, into `out`, or fewer
  // when `src` ends first. Stops at the first failed read or write.
  CopyResult Copy(CopySource& src, File& out, std::int64_t size, End end);

  // Reads a whole small input (`size` bytes expected, at most kGatherMax)
  // into the buffer, behind the inputs gathered before it, in one read
  // where the system allows: the read asks for more than `size`, so that a
  // longer input shows without a read of its own. The bytes are kept (and
  // counted as written) only when the input held exactly `size` bytes;
  // otherwise they are dropped, and the result tells what was seen. What
  // was gathered goes out to `out` when the next input does not fit, at
  // the start of a Copy and at Flush; `writeErr` is the failure of such a
  // write. Gather, Copy and Flush of one copier write to one output.
  CopyResult Gather(CopySource& src, File& out, std::int64_t size);
  // Writes out what was gathered.
  Error Flush(File& out);
  // The bytes the last Gather kept, for a look at them until the next call
  // of this copier; empty when it kept none.
  std::span<const std::uint8_t> LastGathered() const;

 private:
  std::uint8_t* buffer();
  // Copies through the buffer until `r.written` reaches `size` (or, probing,
  // the input shows its end), adding to `r`.
  void Through(CopySource& src, File& out, std::int64_t size, End end, CopyResult& r);

  std::unique_ptr<std::uint8_t[]> buffer_;  // made on first use
  std::size_t gathered_ = 0;                // bytes at the start of buffer_ not yet written
  std::size_t last_ = 0;                    // the last Gather's bytes, at the end of those
  // Cleared once the system could not copy between two files: it will not
  // for the others either.
  bool inKernel_ = true;
  CopyTrial trial_;
  CopyObserver* progress_;
};

}  // namespace brimlow
