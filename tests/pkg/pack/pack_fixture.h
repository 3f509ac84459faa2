#pragma once

// Shared pieces of the packer's unit tests: a logger that writes into a
// temporary file, and lookups in what it wrote.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "internal/utils/log.h"
#include "tests/support/captured_log.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace brimlow::pack::testing {

class CapturedLog : public brimlow::testing::CapturedLog {
 public:
  using brimlow::testing::CapturedLog::CapturedLog;

  // The first logged line holding `message` (and `also`), or "".
  std::string line(std::string_view message, std::string_view also = "") const {
    const std::string all = text();
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      const std::string l = all.substr(start, end - start);
      if (l.find(message) != std::string::npos && l.find(also) != std::string::npos) return l;
      start = end + 1;
    }
    return "";
  }
};

// How a field prints inside a log line (colours stripped around the key).
inline std::string FieldText(std::string_view key, std::string_view value) {
  return std::string(key) + "\x1b[0m=" + log::QuoteIfNeeded(value);
}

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
