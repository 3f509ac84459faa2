#pragma once

// Helpers for unit tests: a temporary folder removed at the end, whole file
// reads and writes, and test data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::testing {

// A fresh empty folder below the system's temporary folder, removed (with
// its contents) when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's absolute path (UTF-8).
  const std::string& path() const { return path_; }
  // path() joined with a relative path.
  std::string operator/(std::string_view rel) const;

 private:
  std::string path_;
};

// Writes the file, creating missing parent folders.
void WriteFileBytes(const std::string& path, std::string_view bytes);
std::string ReadFileBytes(const std::string& path);

// `n` bytes of a pattern that exposes reordered, repeated or dropped blocks.
std::string Pattern(std::size_t n);

}  // namespace brimlow::testing
