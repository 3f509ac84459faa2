// File on Windows: handles and the wide file calls.

#include <windows.h>

#include <algorithm>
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

// The source is left with a null handle, the mark of a closed file, so only the new owner closes
// it.
File::File(File&& other) noexcept
    : name_(std::move(other.name_)), handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closes the file held so far, which would otherwise leak once the handle is replaced; its
    // error is dropped.
    if (IsOpen()) (void)Close();
    name_ = std::move(other.name_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Result<File> File::Open(std::string_view path, Mode mode, unsigned perm) {
  const std::string name(path);
  const Result<std::wstring> wide = fs::ToWide("open", path);
  if (wide.err) return {File(), wide.err};
  // CREATE_ALWAYS makes the file or empties an existing one, while CREATE_NEW fails when the path
  // exists. These match O_CREAT with O_TRUNC or O_EXCL on POSIX systems.
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::Read: break;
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
  // Sharing all three kinds of access lets others read, write, rename or delete the file while it
  // is open here, closer to how POSIX files behave.
  HANDLE h = ::CreateFileW(wide.value.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, attrs, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. It must not reach handle_,
  // since IsOpen tests only for null and would take it as open.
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
  // Opens the link itself instead of its target, so the attributes read below describe the entry
  // that was named.
  if (links == Links::NoFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Folders cannot be opened without FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {File(), fs::PathError("open", name, LastError())};
  // `f` owns the handle from here on, so the error returns below close it through the destructor.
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
    // The attribute says only that this is some reparse point; the tag tells which kind, and that
    // decides between refusing it and opening it again.
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
      return {File(), fs::PathError("stat", name, LastError())};
    }
    // The macro tests the tag's name surrogate bit, set for entries that stand for another path,
    // such as symbolic links.
    if (IsReparseTagNameSurrogate(tag.ReparseTag)) return {File(), NotRegularError(name, true)};
    // Any other reparse point (a file kept by a cloud or deduplication
    // service) gives its data only through its own filter: open it the
    // ordinary way. The kind is checked again on that handle.
    (void)f.Close();
    // Links::Follow skips this whole block, so the call goes no deeper than one level. `size` has
    // not been written yet and is filled in by that call.
    return OpenRegular(path, Links::Follow, size);
  }
  // The length comes in two 32-bit halves: high 1 and low 5 give 4294967301. The high half is
  // widened before the shift, as shifting a 32-bit value by 32 is undefined.
  if (size) {
    *size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow);
  }
  return {std::move(f), Error()};
}

bool File::IsOpen() const { return handle_ != nullptr; }

namespace {

// One ReadFile call of at most kMaxIo bytes, at `at` when given (a
// synchronous handle then also stands after what was read).
Result<std::size_t> readOnce(void* handle, const std::string& name, void* buf, std::size_t n,
                             OVERLAPPED* at) {
  // Returned early because a successful read of 0 bytes means the end of the file below.
  if (n == 0) return {0, Error()};
  // The cap also keeps the cast exact: 4 GiB cast straight to a DWORD would become 0 and look like
  // the end of the file.
  const DWORD want = static_cast<DWORD>(std::min(n, kMaxIo));
  DWORD got = 0;
  if (!::ReadFile(static_cast<HANDLE>(handle), buf, want, &got, at)) {
    const DWORD code = ::GetLastError();
    // A read at an offset past the end fails with ERROR_HANDLE_EOF, and a pipe whose writer has
    // gone with ERROR_BROKEN_PIPE; both become the "EOF" that callers test for.
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, Error::EndOfInput()};
    return {0, fs::PathError("read", name,
                             std::error_code(static_cast<int>(code), std::system_category()))};
  }
  if (got == 0) return {0, Error::EndOfInput()};
  return {static_cast<std::size_t>(got), Error()};
}

}  // namespace

Result<std::size_t> File::Read(void* buf, std::size_t n) {
  if (!IsOpen()) return {0, ClosedError("read", name_)};
  // Without an OVERLAPPED the read starts at the handle's current position and advances it.
  return readOnce(handle_, name_, buf, n, nullptr);
}

Result<std::size_t> File::ReadAt(void* buf, std::size_t n, std::int64_t offset) {
  if (!IsOpen()) return {0, ClosedError("read", name_)};
  OVERLAPPED at{};
  // The offset is split into two 32-bit halves: 4294967301 gives Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return readOnce(handle_, name_, buf, n, &at);
}

Result<std::size_t> File::writeSome(const void* buf, std::size_t n) {
  // Capped as in readOnce, so the cast to DWORD loses nothing. WriteAll has already checked that
  // the file is open, and calls again for what is left.
  const DWORD want = static_cast<DWORD>(std::min(n, kMaxIo));
  DWORD put = 0;
  if (!::WriteFile(static_cast<HANDLE>(handle_), buf, want, &put, nullptr)) {
    return {0, fs::PathError("write", name_, LastError())};
  }
  return {static_cast<std::size_t>(put), Error()};
}

Result<std::int64_t> File::Seek(std::int64_t offset, Whence whence) {
  if (!IsOpen()) return {0, ClosedError("seek", name_)};
  DWORD how = FILE_BEGIN;
  if (whence == Whence::Current) how = FILE_CURRENT;
  if (whence == Whence::End) how = FILE_END;
  LARGE_INTEGER dist;
  // The distance is signed: -10 from the end of a 100-byte file gives position 90.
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
  // The member is cleared before the call, so a failed close still leaves this object closed and
  // the destructor does not try the handle again.
  HANDLE h = static_cast<HANDLE>(std::exchange(handle_, nullptr));
  if (!::CloseHandle(h)) return fs::PathError("close", name_, LastError());
  return Error();
}

}  // namespace brimlow
