// What File does the same way on every system; the system calls are in
// file_posix.cpp and file_windows.cpp.

#include "internal/platform/file.h"

#include <cstddef>
#include <string>
#include <utility>

#include "internal/base/read_full.h"
#include "internal/platform/file_errors.h"

namespace brimlow {

// Errors of this closing are dropped, so a caller that must know whether it worked calls Close
// itself first.
File::~File() {
  if (IsOpen()) (void)Close();
}

Error File::ReadFull(void* buf, std::size_t n, std::size_t* got) {
  return ReadFullWith([this](void* p, std::size_t k) { return Read(p, k); }, buf, n, got);
}

Result<std::string> File::ReadUpTo(std::size_t limit) {
  std::string data;
  char chunk[64 * 1024];
  for (;;) {
    const Result<std::size_t> got = Read(chunk, sizeof chunk);
    // Failed reads carry a count of 0, so this adds nothing then. With a limit of 10 and a first
    // read of 50 bytes, all 50 are returned: the text isn't cut to the limit.
    data.append(chunk, got.value);
    if (data.size() > limit) break;
    if (got.err) {
      if (got.err.IsEndOfInput()) break;
      return {"", got.err};
    }
  }
  return {std::move(data), Error()};
}

Error File::WriteAll(const void* buf, std::size_t n, std::size_t* written) {
  const auto* p = static_cast<const unsigned char*>(buf);
  std::size_t done = 0;
  Error err;
  if (!IsOpen()) err = detail::ClosedError("write", name_);
  while (!err && done < n) {
    const Result<std::size_t> put = writeSome(p + done, n - done);
    if (put.err) {
      err = put.err;
    } else if (put.value == 0) {
      // A write that takes nothing and reports no error would otherwise keep this loop running
      // without end.
      err = Error("write " + name_ + ": short write");
    } else {
      done += put.value;
    }
  }
  if (written) *written = done;
  return err;
}

}  // namespace brimlow
