// File on POSIX systems: descriptors, open/openat, read, write, lseek.

// Offsets and sizes are 64-bit even on 32-bit systems.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "internal/platform/file.h"
#include "internal/platform/file_errors.h"
#include "internal/platform/fs.h"
#include "internal/platform/system_error.h"

namespace brimlow {

using detail::ClosedError;
using detail::kMaxIo;
using detail::NotRegularError;
using fs::LastError;

namespace {

// Reading leaves the access time alone where the system lets us (Linux's
// O_NOATIME): it is refused (EPERM) for files of other users, which are
// then opened as usual. 0 where the system has no such flag.
#ifdef O_NOATIME
constexpr int kNoAccessTime = O_NOATIME;
#else
// With 0 the flag adds nothing to an open, and the EPERM test in OpenRegularAt is false, so a
// refused open is not tried again.
constexpr int kNoAccessTime = 0;
#endif

}  // namespace

// The source is left with -1, which IsOpen takes as closed, so its destructor does not close the
// descriptor that now belongs here.
File::File(File&& other) noexcept
    : name_(std::move(other.name_)), fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed before its descriptor is overwritten, or it would leak; an
    // error of that closing is dropped. The self-assignment test keeps this from closing the very
    // file being moved.
    if (IsOpen()) (void)Close();
    name_ = std::move(other.name_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Result<File> File::Open(std::string_view path, Mode mode, unsigned perm) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWriteCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::ReadWriteExclusive: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  const std::string name(path);
  int fd;
  do {
    // The mask keeps only permission and set-id/sticky bits: 0100644 becomes 0644. The mode
    // matters only when O_CREAT makes a new file, and the process umask still applies to it. A
    // signal may interrupt the open, which is then repeated.
    fd = ::open(name.c_str(), flags, static_cast<mode_t>(perm & 07777));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {File(), fs::PathError("open", name, LastError())};
  File f;
  f.name_ = name;
  f.fd_ = fd;
  return {std::move(f), Error()};
}

File File::FromDescriptor(int fd, std::string name) {
  File f;
  f.name_ = std::move(name);
  f.fd_ = fd;
  return f;
}

Result<File> File::OpenRegular(std::string_view path, Links links, std::int64_t* size) {
  // The path serves both as the name to open and as the text in messages; AT_FDCWD makes a
  // relative one start at the current folder.
  return OpenRegularAt(AT_FDCWD, path, path, links, size);
}

Result<File> File::OpenRegularAt(int dirFd, std::string_view path, std::string_view shown,
                                 Links links, std::int64_t* size) {
  // O_NONBLOCK keeps a FIFO from blocking the open; on a regular file it
  // changes nothing.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == Links::NoFollow) flags |= O_NOFOLLOW;
  flags |= kNoAccessTime;
  const std::string rel(path);
  const std::string name(shown);
  int fd;
  for (;;) {
    fd = ::openat(dirFd, rel.c_str(), flags);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    // Clearing the flag lets this branch run once at most: a second EPERM fails the test and
    // leaves the loop as a real error.
    if (errno == EPERM && (flags & kNoAccessTime) != 0) {
      flags &= ~kNoAccessTime;
      continue;
    }
    break;
  }
  if (fd < 0) {
    // Taken before LstatAt, whose own system calls may change errno.
    const std::error_code ec = LastError();
    // O_NOFOLLOW reports a final symbolic link as a loop.
    if (links == Links::NoFollow && ec.value() == ELOOP) {
      // ELOOP can also come from a chain of links earlier in the path, so the entry itself is
      // looked at before it is called a link.
      const Result<fs::FileStat> st = fs::LstatAt(dirFd, rel, name);
      if (!st.err && st.value.kind == fs::Kind::Symlink)
        return {File(), NotRegularError(name, true)};
    }
    return {File(), fs::PathError("open", name, ec)};
  }
  // From here `f` owns the descriptor, so each early return below closes it through the
  // destructor.
  File f;
  f.name_ = name;
  f.fd_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {File(), fs::PathError("stat", name, LastError())};
  if (!S_ISREG(st.st_mode)) return {File(), NotRegularError(name, false)};
  // Written only once all checks have passed; on failure the caller's variable keeps its old
  // value.
  if (size) *size = static_cast<std::int64_t>(st.st_size);
  return {std::move(f), Error()};
}

bool File::IsOpen() const { return fd_ >= 0; }

Result<std::size_t> File::Read(void* buf, std::size_t n) {
  if (!IsOpen()) return {0, ClosedError("read", name_)};
  // Answered before the system call, because a count of 0 from read is taken below as the end of
  // the file.
  if (n == 0) return {0, Error()};
  // A request for 3 GiB asks for 1 GiB here; callers that need every byte loop, as ReadFull does.
  const std::size_t want = std::min(n, kMaxIo);
  ssize_t got;
  do {
    got = ::read(fd_, buf, want);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, fs::PathError("read", name_, LastError())};
  if (got == 0) return {0, Error::EndOfInput()};
  return {static_cast<std::size_t>(got), Error()};
}

Result<std::size_t> File::ReadAt(void* buf, std::size_t n, std::int64_t offset) {
  if (!IsOpen()) return {0, ClosedError("read", name_)};
  if (n == 0) return {0, Error()};
  const std::size_t want = std::min(n, kMaxIo);
  ssize_t got;
  do {
    // pread takes its own offset and leaves the descriptor's position alone, so a following Read
    // goes on from where it stood.
    got = ::pread(fd_, buf, want, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, fs::PathError("read", name_, LastError())};
  if (got == 0) return {0, Error::EndOfInput()};
  return {static_cast<std::size_t>(got), Error()};
}

// There is no test for an open file here: WriteAll makes it once before its loop. A count below
// `n` is a normal answer, and WriteAll goes on from there.
Result<std::size_t> File::writeSome(const void* buf, std::size_t n) {
  const std::size_t want = std::min(n, kMaxIo);
  ssize_t put;
  do {
    put = ::write(fd_, buf, want);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return {0, fs::PathError("write", name_, LastError())};
  return {static_cast<std::size_t>(put), Error()};
}

Result<std::int64_t> File::Seek(std::int64_t offset, Whence whence) {
  if (!IsOpen()) return {0, ClosedError("seek", name_)};
  int how = SEEK_SET;
  if (whence == Whence::Current) how = SEEK_CUR;
  if (whence == Whence::End) how = SEEK_END;
  // A 32-bit off_t would cut an offset such as 5 GiB in the cast below, so such a build is
  // stopped.
  static_assert(sizeof(off_t) >= sizeof(std::int64_t), "64-bit file offsets required");
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), how);
  if (pos < 0) return {0, fs::PathError("seek", name_, LastError())};
  return {static_cast<std::int64_t>(pos), Error()};
}

// The length comes from the descriptor, so it moves no position and holds for the open file even
// if its path now names another.
Result<std::int64_t> File::Size() {
  if (!IsOpen()) return {0, ClosedError("stat", name_)};
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {0, fs::PathError("stat", name_, LastError())};
  return {static_cast<std::int64_t>(st.st_size), Error()};
}

Error File::Close() {
  if (!IsOpen()) return ClosedError("close", name_);
  // The member is cleared before the call, so even after a failed close the destructor cannot
  // close the same number again, which may by then belong to another file.
  const int fd = std::exchange(fd_, -1);
  // The descriptor is released even when close reports EINTR; never retry.
  if (::close(fd) != 0 && errno != EINTR) return fs::PathError("close", name_, LastError());
  return Error();
}

}  // namespace brimlow
