// Loaded into a program under test with LD_PRELOAD: every entry a folder
// listing gives has an unknown file type (DT_UNKNOWN), as on file systems
// whose listings do not tell it; the program has to look each one up.

#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>

namespace {

template <typename Entry>
Entry* untyped(const char* name, DIR* dir) {
  using ReadFn = Entry* (*)(DIR*);
  const auto next = reinterpret_cast<ReadFn>(::dlsym(RTLD_NEXT, name));
  if (next == nullptr) {
    errno = ENOSYS;
    return nullptr;
  }
  Entry* entry = next(dir);
  if (entry != nullptr) entry->d_type = DT_UNKNOWN;
  return entry;
}

}  // namespace

extern "C" dirent* readdir(DIR* dir) { return untyped<dirent>("readdir", dir); }
extern "C" dirent64* readdir64(DIR* dir) { return untyped<dirent64>("readdir64", dir); }
