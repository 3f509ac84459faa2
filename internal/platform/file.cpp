// What File does the same way on every system; the system calls are in
// file_posix.cpp and file_windows.cpp.

#include "internal/platform/file.h"

#include <cstddef>

namespace brimlow {

File::~File() {
  if (IsOpen()) (void)Close();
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

}  // namespace brimlow
