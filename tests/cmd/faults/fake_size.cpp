// Loaded into a program under test with LD_PRELOAD: every file whose last
// path element is BRIMLOW_FAKE_SIZE_NAME reports BRIMLOW_FAKE_SIZE bytes
// when looked up, whatever it holds, as files of /proc (0 bytes) and /sys
// (4096 bytes) do; reading it gives its real bytes.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Compares the last path element exactly, byte for byte: "/sys/a/size" matches the wanted name
// "size", but not "siz" or "Size". An unset or empty name matches nothing, and neither does a path
// ending in a slash, since its last element is empty.
bool named(const char* path) {
  const char* want = std::getenv("BRIMLOW_FAKE_SIZE_NAME");
  if (want == nullptr || *want == '\0' || path == nullptr) return false;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : path, want) == 0;
}

// A descriptor carries no path of its own, so the name comes from the target of its link under
// /proc/self/fd. If the link can not be read, the descriptor counts as not named and its size
// stays real.
bool namedFd(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  // readlink adds no NUL and returns the number of bytes stored, so one byte of the buffer is held
  // back for the terminator.
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return named(target);
}

// A template because struct stat and struct stat64 need the same change to the same two fields.
template <typename Stat>
int faked(int rc, bool isNamed, Stat* st) {
  // The order matters: after a failed call the struct may hold nothing valid, so rc is tested
  // before st_mode is read. Folders and devices keep their sizes even under the wanted name.
  if (rc == 0 && isNamed && S_ISREG(st->st_mode)) {
    const char* size = std::getenv("BRIMLOW_FAKE_SIZE");
    st->st_size = static_cast<off_t>(size != nullptr ? std::atoll(size) : 0);
  }
  return rc;
}

template <typename Fn>
Fn next(const char* name) {
  // RTLD_NEXT finds the definition after this library in the search order; a plain call by name
  // would come back to the wrapper and recurse.
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fstat(int fd, struct stat* st) {
  static const auto real = next<int (*)(int, struct stat*)>("fstat");
  if (real == nullptr) return errno = ENOSYS, -1;
  return faked(real(fd, st), namedFd(fd), st);
}

int fstat64(int fd, struct stat64* st) {
  static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
  if (real == nullptr) return errno = ENOSYS, -1;
  return faked(real(fd, st), namedFd(fd), st);
}

int stat(const char* path, struct stat* st) {
  static const auto real = next<int (*)(const char*, struct stat*)>("stat");
  if (real == nullptr) return errno = ENOSYS, -1;
  return faked(real(path, st), named(path), st);
}

int stat64(const char* path, struct stat64* st) {
  static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
  if (real == nullptr) return errno = ENOSYS, -1;
  return faked(real(path, st), named(path), st);
}

int lstat(const char* path, struct stat* st) {
  static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
  if (real == nullptr) return errno = ENOSYS, -1;
  return faked(real(path, st), named(path), st);
}

int lstat64(const char* path, struct stat64* st) {
  static const auto real = next<int (*)(const char*, struct stat64*)>("lstat64");
  if (real == nullptr) return errno = ENOSYS, -1;
  return faked(real(path, st), named(path), st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (real == nullptr) return errno = ENOSYS, -1;
  const int rc = real(dir, path, st, flags);
  // With an empty path (AT_EMPTY_PATH) the call is about dir itself, so the name has to come from
  // the descriptor.
  return faked(rc, *path == '\0' ? namedFd(dir) : named(path), st);
}

int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  static const auto real = next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  if (real == nullptr) return errno = ENOSYS, -1;
  const int rc = real(dir, path, st, flags);
  return faked(rc, *path == '\0' ? namedFd(dir) : named(path), st);
}

}  // extern "C"
