#include "pkg/pack/pending_file.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <random>
#include <utility>

#include "internal/utils/fs.h"
#include "internal/utils/path.h"

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#endif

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

// A free-looking temporary name beside `targetPath`.
std::string tempName(std::string_view targetPath, std::mt19937_64& generator) {
  std::string hint = path::Base(targetPath);
  if (hint.size() > kMaxHintLength) hint = "brimlow";
  return path::Join(path::Dir(targetPath), "." + hint + "." + randomSuffix(generator) + ".tmp");
}

#ifdef __linux__
// Gives the file open as `fd` (one without a name) the name `to`; 0 or the
// errno. The link through /proc needs no privilege; without /proc the
// system may still link the descriptor itself.
int linkFile(int fd, const std::string& to) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int first = errno;
  if (first == EEXIST) return first;
  if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return first;
}
#endif

}  // namespace

#ifdef __linux__
Result<pendingFile> pendingFile::createUnnamed(const std::string& dir, std::string_view targetPath,
                                               unsigned perm) {
  // Some file systems refuse O_TMPFILE, older systems do not know it.
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(perm));
  if (fd < 0) return {pendingFile(), Error("no unnamed file")};
  const int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (keep < 0) {
    ::close(fd);
    return {pendingFile(), Error("no unnamed file")};
  }
  pendingFile pending;
  pending.file_ = File::FromDescriptor(fd, std::string(targetPath));
  pending.linkFd_ = keep;
  pending.targetPath_ = std::string(targetPath);
  return {std::move(pending), Error()};
}

Error pendingFile::commitUnnamed() {
  int e = linkFile(linkFd_, targetPath_);
  if (e == EEXIST) {
    // A link cannot replace a file: link under a temporary name beside the
    // target and move that over it. An interrupt meanwhile removes the
    // temporary name.
    interrupt::Hold hold;
    std::mt19937_64 generator(randomSeed());
    std::string temp;
    for (int attempt = 0; attempt < kCreateAttempts && e == EEXIST; ++attempt) {
      temp = tempName(targetPath_, generator);
      watch_.Start(temp);
      e = linkFile(linkFd_, temp);
      if (e != 0) watch_.Forget();
    }
    if (e != 0) {
      return fs::PathError("link", temp, std::error_code(e, std::generic_category()));
    }
    if (Error err = fs::Rename(temp, targetPath_)) {
      (void)fs::Remove(temp);
      watch_.Forget();
      return err;
    }
    watch_.Forget();
  } else if (e != 0) {
    return fs::PathError("link", targetPath_, std::error_code(e, std::generic_category()));
  }
  ::close(std::exchange(linkFd_, -1));
  return Error();
}
#endif

Result<pendingFile> pendingFile::Create(std::string_view targetPath, unsigned perm) {
  const std::string dir = path::Dir(targetPath);
#ifdef __linux__
  if (Result<pendingFile> unnamed = createUnnamed(dir, targetPath, perm); !unnamed.err) {
    return unnamed;
  }
#endif

  std::mt19937_64 generator(randomSeed());
  Error last;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string tempPath = tempName(targetPath, generator);
    // Whether a failed exclusive create made the file is no question for
    // an interrupt: it waits until the watch is set (or not).
    interrupt::Hold hold;
    Result<File> opened = File::Open(tempPath, File::Mode::ReadWriteExclusive, perm);
    if (!opened.err) {
      pendingFile pending;
      pending.watch_.Start(tempPath);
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
      targetPath_(std::exchange(other.targetPath_, std::string())),
      watch_(std::move(other.watch_)),
      linkFd_(std::exchange(other.linkFd_, -1)) {}

pendingFile& pendingFile::operator=(pendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    tempPath_ = std::exchange(other.tempPath_, std::string());
    targetPath_ = std::exchange(other.targetPath_, std::string());
    watch_ = std::move(other.watch_);
    linkFd_ = std::exchange(other.linkFd_, -1);
  }
  return *this;
}

pendingFile::~pendingFile() { discard(); }

Error pendingFile::Commit() {
#ifdef __linux__
  if (linkFd_ >= 0) return commitUnnamed();
#endif
  // An interrupt after the move finds the temporary name gone.
  if (Error err = fs::Rename(tempPath_, targetPath_)) return err;
  watch_.Forget();
  tempPath_.clear();
  return Error();
}

void pendingFile::discard() {
  if (file_.IsOpen()) (void)file_.Close();
#ifdef __linux__
  if (linkFd_ >= 0) ::close(std::exchange(linkFd_, -1));
#endif
  if (!tempPath_.empty()) {
    (void)fs::Remove(tempPath_);
    tempPath_.clear();
  }
  watch_.Forget();
}

}  // namespace brimlow::pack
