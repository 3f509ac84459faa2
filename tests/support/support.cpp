/*
 * Gives tests a folder of their own on disk and whole-file access in binary mode. Paths are passed
 * around as UTF-8 strings and go through std::u8string on their way to the file system, so names
 * beyond ASCII do not depend on the system's narrow encoding.
 */
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace brimlow::testing {

namespace stdfs = std::filesystem;

TempDir::TempDir() {
  // The counter keeps apart folders made by one process within the same clock tick.
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  stdfs::path p = stdfs::temp_directory_path() /
                  ("brimlow-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  stdfs::create_directories(p);
  const std::u8string u8 = stdfs::absolute(p).u8string();
  path_.assign(u8.begin(), u8.end());
}

TempDir::~TempDir() {
  std::error_code ec;
  const stdfs::path p(std::u8string(path_.begin(), path_.end()));
  // Restore permissions that a test may have taken away, then remove.
  for (auto it = stdfs::recursive_directory_iterator(
           p, stdfs::directory_options::skip_permission_denied, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so links are ruled out separately; otherwise the permissions of
    // a folder outside this one could change. The rights are added before the iterator steps on,
    // which lets it enter that folder next.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    }
  }
  stdfs::remove_all(p, ec);
}

std::string TempDir::operator/(std::string_view rel) const {
  return path_ + "/" + std::string(rel);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  const stdfs::path p(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  if (p.has_parent_path()) stdfs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed assertion returns from this helper alone; the calling test goes on.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFileBytes(const std::string& path) {
  const stdfs::path p(std::u8string(path.begin(), path.end()));
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  // i * 7 repeats every 256 bytes, so i / 4096 shifts each 4096-byte block by one: byte 0 is 0,
  // byte 4096 is 1.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  return s;
}

}  // namespace brimlow::testing
