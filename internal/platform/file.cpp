// Offsets and sizes are 64-bit even on 32-bit POSIX systems.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif

#include "internal/platform/file.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "internal/platform/fs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace brimlow {

namespace {

// No single system call moves more than this many bytes.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;

Error ClosedError(std::string_view op, const std::string& name) {
  return Error(std::string(op) + " " + name + ": file already closed");
}

Error NotRegularError(const std::string& name, bool link) {
  return Error("open " + name + (link ? ": is a symbolic link" : ": not a regular file"));
}

#ifdef _WIN32
std::error_code LastError() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}
#else
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }
#endif

}  // namespace

File::~File() {
  if (IsOpen()) (void)Close();
}

File::File(File&& other) noexcept : name_(std::move(other.name_)) {
#ifdef _WIN32
  handle_ = std::exchange(other.handle_, nullptr);
#else
  fd_ = std::exchange(other.fd_, -1);
#endif
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) (void)Close();
    name_ = std::move(other.name_);
#ifdef _WIN32
    handle_ = std::exchange(other.handle_, nullptr);
#else
    fd_ = std::exchange(other.fd_, -1);
#endif
  }
  return *this;
}

Error File::ReadFull(void* buf, std::size_t n, std::size_t* got) {
  auto* p = static_cast<unsigned char*>(buf);
  std::size_t done = 0;
  Error err;
  while (done < n) {
    const Result<std::size_t> r = Read(p + done, n - done);
    done += r.value;
    if (r.err) {
      err = r.err;
      break;
    }
  }
  if (err && err.IsEndOfInput() && done > 0) err = Error::UnexpectedEndOfInput();
  if (got) *got = done;
  return err;
}

#ifndef _WIN32

Result<File> File::Open(std::string_view path, Mode mode, unsigned perm) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::ReadWriteCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case Mode::ReadWriteExclusive:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  const std::string name(path);
  int fd;
  do {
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
  return OpenRegularAt(AT_FDCWD, path, path, links, size);
}

Result<File> File::OpenRegularAt(int dirFd, std::string_view path, std::string_view shown,
                                 Links links, std::int64_t* size) {
  // O_NONBLOCK keeps a FIFO from blocking the open; on a regular file it
  // changes nothing.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == Links::NoFollow) flags |= O_NOFOLLOW;
#ifdef O_NOATIME
  // Reading leaves the access time alone where the system lets us: it is
  // refused (EPERM) for files of other users, which are then opened as usual.
  flags |= O_NOATIME;
#endif
  const std::string rel(path);
  const std::string name(shown);
  int fd;
  for (;;) {
    fd = ::openat(dirFd, rel.c_str(), flags);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
#ifdef O_NOATIME
    if (errno == EPERM && (flags & O_NOATIME) != 0) {
      flags &= ~O_NOATIME;
      continue;
    }
#endif
    break;
  }
  if (fd < 0) {
    const std::error_code ec = LastError();
    // O_NOFOLLOW reports a final symbolic link as a loop.
    if (links == Links::NoFollow && ec.value() == ELOOP) {
      const Result<fs::FileStat> st = fs::LstatAt(dirFd, rel, name);
      if (!st.err && st.value.kind == fs::Kind::Symlink) return {File(), NotRegularError(name, true)};
    }
    return {File(), fs::PathError("open", name, ec)};
  }
  File f;
  f.name_ = name;
  f.fd_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {File(), fs::PathError("stat", name, LastError())};
  if (!S_ISREG(st.st_mode)) return {File(), NotRegularError(name, false)};
  if (size) *size = static_cast<std::int64_t>(st.st_size);
  return {std::move(f), Error()};
}

bool File::IsOpen() const { return fd_ >= 0; }

Result<std::size_t> File::Read(void* buf, std::size_t n) {
  if (!IsOpen()) return {0, ClosedError("read", name_)};
  if (n == 0) return {0, Error()};
  const std::size_t want = std::min(n, kMaxIo);
  ssize_t got;
  do {
    got = ::read(fd_, buf, want);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, fs::PathError("read", name_, LastError())};
  if (got == 0) return {0, Error::EndOfInput()};
  return {static_cast<std::size_t>(got), Error()};
}

Error File::WriteAll(const void* buf, std::size_t n, std::size_t* written) {
  const auto* p = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  Error err;
  if (!IsOpen()) err = ClosedError("write", name_);
  while (!err && done < n) {
    const std::size_t want = std::min(n - done, kMaxIo);
    const ssize_t put = ::write(fd_, p + done, want);
    if (put < 0) {
      if (errno == EINTR) continue;
      err = fs::PathError("write", name_, LastError());
    } else if (put == 0) {
      err = Error("write " + name_ + ": short write");
    } else {
      done += static_cast<std::size_t>(put);
    }
  }
  if (written) *written = done;
  return err;
}

Result<std::int64_t> File::Seek(std::int64_t offset, Whence whence) {
  if (!IsOpen()) return {0, ClosedError("seek", name_)};
  int how = SEEK_SET;
  if (whence == Whence::Current) how = SEEK_CUR;
  if (whence == Whence::End) how = SEEK_END;
  static_assert(sizeof(off_t) >= sizeof(std::int64_t), "64-bit file offsets required");
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), how);
  if (pos < 0) return {0, fs::PathError("seek", name_, LastError())};
  return {static_cast<std::int64_t>(pos), Error()};
}

Result<std::int64_t> File::Size() {
  if (!IsOpen()) return {0, ClosedError("stat", name_)};
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {0, fs::PathError("stat", name_, LastError())};
  return {static_cast<std::int64_t>(st.st_size), Error()};
}

Error File::Close() {
  if (!IsOpen()) return ClosedError("close", name_);
  const int fd = std::exchange(fd_, -1);
  // The descriptor is released even when close reports EINTR; never retry.
  if (::close(fd) != 0 && errno != EINTR) return fs::PathError("close", name_, LastError());
  return Error();
}

std::int64_t CopyInKernel(File& in, File& out, std::int64_t n) {
  std::int64_t done = 0;
#ifdef __linux__
  if (!in.IsOpen() || !out.IsOpen()) return 0;
  while (done < n) {
    const auto want =
        static_cast<std::size_t>(std::min(n - done, static_cast<std::int64_t>(kMaxIo)));
    const ssize_t moved = ::copy_file_range(in.fd(), nullptr, out.fd(), nullptr, want, 0);
    if (moved < 0 && errno == EINTR) continue;
    // The end of `in`, or a copy these files or this system cannot do
    // (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP, ...): reads and writes take over.
    if (moved <= 0) break;
    done += moved;
  }
#else
  (void)in;
  (void)out;
  (void)n;
#endif
  return done;
}

#else  // _WIN32

Result<File> File::Open(std::string_view path, Mode mode, unsigned perm) {
  const std::string name(path);
  const Result<std::wstring> wide = fs::ToWide("open", path);
  if (wide.err) return {File(), wide.err};
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::Read:
      break;
    case Mode::ReadWriteCreate:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case Mode::ReadWriteExclusive:
      access |= GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
  }
  // Without any write bit in `perm` a new file is made read-only.
  const DWORD attrs = (perm & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE h = ::CreateFileW(wide.value.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, attrs, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {File(), fs::PathError("open", name, LastError())};
  File f;
  f.name_ = name;
  f.handle_ = h;
  return {std::move(f), Error()};
}

Result<File> File::OpenRegular(std::string_view path, Links links, std::int64_t* size) {
  const std::string name(path);
  const Result<std::wstring> converted = fs::ToWide("open", path);
  if (converted.err) return {File(), converted.err};
  const std::wstring& wide = converted.value;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (links == Links::NoFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Folders cannot be opened without FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {File(), fs::PathError("open", name, LastError())};
  File f;
  f.name_ = name;
  f.handle_ = h;
  // Pipes, consoles and devices are not disk files.
  if (::GetFileType(h) != FILE_TYPE_DISK) return {File(), NotRegularError(name, false)};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    return {File(), fs::PathError("stat", name, LastError())};
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return {File(), NotRegularError(name, false)};
  }
  if (links == Links::NoFollow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
      return {File(), fs::PathError("stat", name, LastError())};
    }
    if (IsReparseTagNameSurrogate(tag.ReparseTag)) return {File(), NotRegularError(name, true)};
    // Any other reparse point (a file kept by a cloud or deduplication
    // service) gives its data only through its own filter: open it the
    // ordinary way. The kind is checked again on that handle.
    (void)f.Close();
    return OpenRegular(path, Links::Follow, size);
  }
  if (size) {
    *size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow);
  }
  return {std::move(f), Error()};
}

bool File::IsOpen() const { return handle_ != nullptr; }

Result<std::size_t> File::Read(void* buf, std::size_t n) {
  if (!IsOpen()) return {0, ClosedError("read", name_)};
  if (n == 0) return {0, Error()};
  const DWORD want = static_cast<DWORD>(std::min(n, kMaxIo));
  DWORD got = 0;
  if (!::ReadFile(static_cast<HANDLE>(handle_), buf, want, &got, nullptr)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, Error::EndOfInput()};
    return {0, fs::PathError("read", name_, std::error_code(static_cast<int>(code), std::system_category()))};
  }
  if (got == 0) return {0, Error::EndOfInput()};
  return {static_cast<std::size_t>(got), Error()};
}

Error File::WriteAll(const void* buf, std::size_t n, std::size_t* written) {
  const auto* p = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  Error err;
  if (!IsOpen()) err = ClosedError("write", name_);
  while (!err && done < n) {
    const DWORD want = static_cast<DWORD>(std::min(n - done, kMaxIo));
    DWORD put = 0;
    if (!::WriteFile(static_cast<HANDLE>(handle_), p + done, want, &put, nullptr)) {
      err = fs::PathError("write", name_, LastError());
    } else if (put == 0) {
      err = Error("write " + name_ + ": short write");
    } else {
      done += put;
    }
  }
  if (written) *written = done;
  return err;
}

Result<std::int64_t> File::Seek(std::int64_t offset, Whence whence) {
  if (!IsOpen()) return {0, ClosedError("seek", name_)};
  DWORD how = FILE_BEGIN;
  if (whence == Whence::Current) how = FILE_CURRENT;
  if (whence == Whence::End) how = FILE_END;
  LARGE_INTEGER dist;
  dist.QuadPart = offset;
  LARGE_INTEGER pos;
  pos.QuadPart = 0;
  // A position before the start is refused by the system.
  if (!::SetFilePointerEx(static_cast<HANDLE>(handle_), dist, &pos, how)) {
    return {0, fs::PathError("seek", name_, LastError())};
  }
  return {static_cast<std::int64_t>(pos.QuadPart), Error()};
}

Result<std::int64_t> File::Size() {
  if (!IsOpen()) return {0, ClosedError("stat", name_)};
  LARGE_INTEGER size;
  size.QuadPart = 0;
  if (!::GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) {
    return {0, fs::PathError("stat", name_, LastError())};
  }
  return {static_cast<std::int64_t>(size.QuadPart), Error()};
}

Error File::Close() {
  if (!IsOpen()) return ClosedError("close", name_);
  HANDLE h = static_cast<HANDLE>(std::exchange(handle_, nullptr));
  if (!::CloseHandle(h)) return fs::PathError("close", name_, LastError());
  return Error();
}

std::int64_t CopyInKernel(File&, File&, std::int64_t) { return 0; }

#endif  // _WIN32

}  // namespace brimlow
