// Loaded into a program under test with LD_PRELOAD: a seek to the offset
// in BRIMLOW_FAIL_SEEK_TO (from the start of a file), or a read that starts
// at the offset in BRIMLOW_FAIL_READ_AT, fails with EIO, as a failing disk
// would make it; every other seek and read goes to the system.

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using SeekFn = off_t (*)(int, off_t, int);
using ReadFn = ssize_t (*)(int, void*, size_t);

bool refused(off_t offset, int whence) {
  const char* at = std::getenv("BRIMLOW_FAIL_SEEK_TO");
  return at != nullptr && whence == SEEK_SET && offset == std::strtoll(at, nullptr, 10);
}

off_t seek(const char* name, int fd, off_t offset, int whence) {
  if (refused(offset, whence)) {
    errno = EIO;
    return -1;
  }
  const auto next = reinterpret_cast<SeekFn>(::dlsym(RTLD_NEXT, name));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, offset, whence);
}

bool readRefused(int fd) {
  const char* at = std::getenv("BRIMLOW_FAIL_READ_AT");
  if (at == nullptr) return false;
  const auto where = reinterpret_cast<SeekFn>(::dlsym(RTLD_NEXT, "lseek"));
  return where != nullptr && where(fd, 0, SEEK_CUR) == std::strtoll(at, nullptr, 10);
}

}  // namespace

extern "C" off_t lseek(int fd, off_t offset, int whence) {
  return seek("lseek", fd, offset, whence);
}
extern "C" off_t lseek64(int fd, off_t offset, int whence) {
  return seek("lseek64", fd, offset, whence);
}
extern "C" ssize_t read(int fd, void* buf, size_t n) {
  if (readRefused(fd)) {
    errno = EIO;
    return -1;
  }
  const auto next = reinterpret_cast<ReadFn>(::dlsym(RTLD_NEXT, "read"));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, buf, n);
}
