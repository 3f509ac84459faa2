// Loaded into a program under test with LD_PRELOAD: a seek to the offset
// in BRIMLOW_FAIL_SEEK_TO (from the start of a file) fails with EIO, as a
// failing disk would make it; every other seek goes to the system.

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using SeekFn = off_t (*)(int, off_t, int);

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

}  // namespace

extern "C" off_t lseek(int fd, off_t offset, int whence) {
  return seek("lseek", fd, offset, whence);
}
extern "C" off_t lseek64(int fd, off_t offset, int whence) {
  return seek("lseek64", fd, offset, whence);
}
