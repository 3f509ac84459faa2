#pragma once

// Shared pieces of the packer's unit tests: the captured log and the text
// of a field in it, and file modes.

#include <string>

#include "tests/support/captured_log.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace brimlow::pack::testing {

using brimlow::testing::CapturedLog;
using brimlow::testing::FieldText;

#ifndef _WIN32
// Sets the creation mask for the life of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

inline unsigned ModeBits(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}
#endif

}  // namespace brimlow::pack::testing
