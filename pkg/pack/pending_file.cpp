#include "pkg/pack/pending_file.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <random>
#include <utility>

#include "internal/utils/fs.h"
#include "internal/utils/path.h"

namespace brimlow::pack {

namespace {

constexpr int kCreateAttempts = 8;
// Leaves room for the prefix dot and the random suffix within the common
// 255-byte limit of a file name.
constexpr std::size_t kMaxHintLength = 200;

std::uint64_t randomSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  try {
    std::random_device device;
    seed ^= (static_cast<std::uint64_t>(device()) << 32) | device();
  } catch (const std::exception&) {
    // No entropy source: the clock alone still gives distinct names.
  }
  return seed;
}

std::string randomSuffix(std::mt19937_64& generator) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix.push_back(kChars[pick(generator)]);
  return suffix;
}

}  // namespace

Result<pendingFile> pendingFile::Create(std::string_view targetPath, unsigned perm) {
  const std::string dir = path::Dir(targetPath);
  std::string hint = path::Base(targetPath);
  if (hint.size() > kMaxHintLength) hint = "brimlow";

  std::mt19937_64 generator(randomSeed());
  Error last;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = "." + hint + "." + randomSuffix(generator) + ".tmp";
    const std::string tempPath = path::Join(dir, name);
    Result<File> opened = File::Open(tempPath, File::Mode::ReadWriteExclusive, perm);
    if (!opened.err) {
      pendingFile pending;
      pending.file_ = std::move(opened.value);
      pending.tempPath_ = tempPath;
      pending.targetPath_ = std::string(targetPath);
      return {std::move(pending), Error()};
    }
    last = opened.err;
    // Only a name clash is worth another try.
    if (fs::Lstat(tempPath).err) break;
  }
  return {pendingFile(), last};
}

pendingFile::pendingFile(pendingFile&& other) noexcept
    : file_(std::move(other.file_)),
      tempPath_(std::exchange(other.tempPath_, std::string())),
      targetPath_(std::exchange(other.targetPath_, std::string())) {}

pendingFile& pendingFile::operator=(pendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    tempPath_ = std::exchange(other.tempPath_, std::string());
    targetPath_ = std::exchange(other.targetPath_, std::string());
  }
  return *this;
}

pendingFile::~pendingFile() { discard(); }

Error pendingFile::Commit() {
  if (Error err = fs::Rename(tempPath_, targetPath_)) return err;
  tempPath_.clear();
  return Error();
}

void pendingFile::discard() {
  if (file_.IsOpen()) (void)file_.Close();
  if (!tempPath_.empty()) {
    (void)fs::Remove(tempPath_);
    tempPath_.clear();
  }
}

}  // namespace brimlow::pack
