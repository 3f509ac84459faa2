// What File does the same way on every system; the system calls are in
// file_posix.cpp and file_windows.cpp.

#include "internal/platform/file.h"

#include <cstddef>

#include "internal/base/read_full.h"

namespace brimlow {

File::~File() {
  if (IsOpen()) (void)Close();
}

Error File::ReadFull(void* buf, std::size_t n, std::size_t* got) {
  return ReadFullWith([this](void* p, std::size_t k) { return Read(p, k); }, buf, n, got);
}

}  // namespace brimlow
