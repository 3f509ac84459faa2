#pragma once

// An open file with Go-like read semantics and loops that move every byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace brimlow {

class File {
 public:
  enum class Mode {
    Read,               // read only; the file must exist
    ReadWriteCreate,    // read/write, created (with `perm`) or truncated
    ReadWriteExclusive  // read/write, created; fails when the path exists
  };
  enum class Whence { Start, Current, End };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static Result<File> Open(std::string_view path, Mode mode, unsigned perm = 0666);

  enum class Links { Follow, NoFollow };
  // Opens an existing regular file for reading, and nothing else: the kind
  // is checked on the open handle, so a path swapped after it was looked up
  // cannot make this read a device, a pipe or a folder. Opening never waits
  // (a FIFO without a writer is refused at once). With Links::NoFollow a
  // path whose last element is a symbolic link (on Windows also a junction
  // or any other link-like reparse point) is refused, not followed; the
  // errors are "open <path>: is a symbolic link" and "open <path>: not a
  // regular file". `size` (if given) receives the file's length as opened.
  static Result<File> OpenRegular(std::string_view path, Links links, std::int64_t* size = nullptr);

  bool IsOpen() const;
  const std::string& Name() const { return name_; }

  // One read call of at most `n` bytes. At the end of the file it returns 0
  // with the error "EOF" (when n > 0). Short reads are normal.
  Result<std::size_t> Read(void* buf, std::size_t n);
  // One read call of at most `n` bytes at `offset` from the start of the
  // file, as Read answers. Where the file stands afterwards is not fixed (on
  // Windows the read moves it): for a look at a file once it has been read.
  Result<std::size_t> ReadAt(void* buf, std::size_t n, std::int64_t offset);
  // Reads exactly `n` bytes, looping over short reads. Fails with "EOF" when
  // the file ends before any byte, "unexpected EOF" after some; `got` (if
  // given) receives the bytes read either way.
  Error ReadFull(void* buf, std::size_t n, std::size_t* got = nullptr);
  // Reads on to the end of the file, or until more than `limit` bytes came
  // (the text is then longer than `limit`): the bytes actually read count,
  // whatever the file claims, so a FIFO or a device ends the read too.
  Result<std::string> ReadUpTo(std::size_t limit);
  // Writes all `n` bytes, looping over short writes; `written` (if given)
  // receives the bytes written, also on failure.
  Error WriteAll(const void* buf, std::size_t n, std::size_t* written = nullptr);
  // Returns the new offset from the start of the file.
  Result<std::int64_t> Seek(std::int64_t offset, Whence whence);
  // The file's current length in bytes.
  Result<std::int64_t> Size();
  // Closes the file; closing a closed file is an error.
  Error Close();

  // The native handle, and what only a POSIX descriptor can do: the
  // members differ by system, so this stays in the header.
#ifndef _WIN32
  // OpenRegular for the entry `name` of the open folder `dirFd` (AT_FDCWD:
  // the current folder); `shown` is the path text of the file and its
  // messages.
  static Result<File> OpenRegularAt(int dirFd, std::string_view name, std::string_view shown,
                                    Links links, std::int64_t* size = nullptr);
  // Takes over an open descriptor; `name` is the path text of messages.
  static File FromDescriptor(int fd, std::string name);
  int fd() const { return fd_; }
#else
  void* handle() const { return handle_; }
#endif

 private:
  // One write call of at most `n` bytes (capped at what the system takes
  // at once); the count written, or the error of the call.
  Result<std::size_t> writeSome(const void* buf, std::size_t n);

  std::string name_;
  // A descriptor on POSIX systems, a HANDLE on Windows.
#ifndef _WIN32
  int fd_ = -1;
#else
  void* handle_ = nullptr;
#endif
};

// Moves up to `n` bytes from the current position of `in` to the current
// position of `out` without passing them through this process (Linux
// copy_file_range), advancing both positions, and returns the number of
// bytes moved. It stops short at the end of `in` and at the first failure
// of any kind, without reporting it: the caller goes on with Read and
// WriteAll from where the copy stopped, which move the rest or report the
// failure as a read or a write error. Elsewhere it always returns 0.
std::int64_t CopyInKernel(File& in, File& out, std::int64_t n);

}  // namespace brimlow
