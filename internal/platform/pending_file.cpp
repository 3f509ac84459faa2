#include "internal/platform/pending_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <random>
#include <system_error>
#include <utility>

#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/platform/fs_limits.h"

namespace brimlow::fs {

namespace {

// Attempts at a free random name beside a target path; a clash is unlikely.
constexpr int kRandomNameAttempts = 8;
// Attempts at a free short name in a folder; they are tried in order.
constexpr int kShortNameAttempts = 100;
// Leaves room for the prefix dot and the random suffix within the common
// 255-byte limit of a file name.
constexpr std::size_t kMaxHintLength = 200;
static_assert(kMaxHintLength < kMaxNameLength);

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

// A free-looking temporary path beside `targetPath`.
std::string randomTempPath(std::string_view targetPath, std::mt19937_64& generator) {
  std::string hint = path::Base(targetPath);
  if (hint.size() > kMaxHintLength) hint = "brimlow";
  return path::Join(path::Dir(targetPath), "." + hint + "." + randomSuffix(generator) + ".tmp");
}

}  // namespace

// Both commit steps run inside the Hold of commit().
Error PendingFile::commitUnnamed() {
  int e = linkUnnamed(targetName_);
  if (e == EEXIST) {
    // A link cannot replace a file: link under a temporary name beside the
    // target and move that over it. An interrupt meanwhile (it waits for
    // the end of the commit) removes the temporary name.
    std::mt19937_64 generator(randomSeed());
    std::string temp;
    for (int attempt = 0; attempt < kRandomNameAttempts && e == EEXIST; ++attempt) {
      temp = randomTempPath(targetName_, generator);
      watch_.Start(temp);
      e = linkUnnamed(temp);
      if (e != 0) watch_.Forget();
    }
    if (e != 0) {
      return PathError("link", temp, std::error_code(e, std::generic_category()));
    }
    if (Error err = Rename(temp, targetName_)) {
      (void)Remove(temp);
      watch_.Forget();
      return err;
    }
    watch_.Forget();
  } else if (e != 0) {
    return PathError("link", targetName_, std::error_code(e, std::generic_category()));
  }
  releaseUnnamed();
  return Error();
}

Result<PendingFile> PendingFile::Create(std::string_view targetPath, unsigned perm) {
  if (Result<PendingFile> unnamed = createUnnamed(targetPath, perm); !unnamed.err) {
    unnamed.value.keepTargetMode();
    return unnamed;
  }

  std::mt19937_64 generator(randomSeed());
  Error last;
  for (int attempt = 0; attempt < kRandomNameAttempts; ++attempt) {
    const std::string tempPath = randomTempPath(targetPath, generator);
    // Whether a failed exclusive create made the file is no question for
    // an interrupt: it waits until the watch is set (or not).
    interrupt::Hold hold;
    Result<File> opened = File::Open(tempPath, File::Mode::ReadWriteExclusive, perm);
    if (!opened.err) {
      PendingFile pending;
      pending.watch_.Start(tempPath);
      pending.file_ = std::move(opened.value);
      pending.tempName_ = tempPath;
      pending.targetName_ = std::string(targetPath);
      pending.keepTargetMode();
      return {std::move(pending), Error()};
    }
    last = opened.err;
    // Only a name clash is worth another try.
    if (Lstat(tempPath).err) break;
  }
  return {PendingFile(), last};
}

Result<PendingFile> PendingFile::CreateIn(const Dir& folder, std::string_view targetName,
                                          unsigned perm) {
  Error last;
  for (int k = 0; k < kShortNameAttempts; ++k) {
    const std::string candidate = ".brimlow-" + std::to_string(k) + ".tmp";
    interrupt::Watch watch;
    Result<File> f;
    {
      interrupt::Hold hold;  // the file is ours only if this made it
      f = folder.OpenFile(candidate, File::Mode::ReadWriteExclusive, perm);
      if (!f.err) watch.StartIn(folder, candidate, folder.Child(candidate));
    }
    if (f.err) {
      last = f.err;
      // Taken (by a file, a folder or a link): try the next name.
      if (!folder.Lstat(candidate).err) continue;
      return {PendingFile(), f.err};
    }
    PendingFile p;
    p.folder_ = &folder;
    p.file_ = std::move(f.value);
    p.tempName_ = candidate;
    p.targetName_ = std::string(targetName);
    p.watch_ = std::move(watch);
    p.keepTargetMode();
    return {std::move(p), Error()};
  }
  return {PendingFile(), Error("no free name for a temporary file beside " +
                               folder.Child(targetName) + ": " + last.message())};
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(std::exchange(other.folder_, nullptr)),
      file_(std::move(other.file_)),
      tempName_(std::exchange(other.tempName_, std::string())),
      targetName_(std::exchange(other.targetName_, std::string())),
      watch_(std::move(other.watch_)),
      linkFd_(std::exchange(other.linkFd_, -1)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::exchange(other.folder_, nullptr);
    file_ = std::move(other.file_);
    tempName_ = std::exchange(other.tempName_, std::string());
    targetName_ = std::exchange(other.targetName_, std::string());
    watch_ = std::move(other.watch_);
    linkFd_ = std::exchange(other.linkFd_, -1);
  }
  return *this;
}

PendingFile::~PendingFile() { discard(); }

Error PendingFile::Commit() { return commit(false); }

Error PendingFile::CommitResult() { return commit(true); }

Error PendingFile::commit(bool result) {
  if (targetName_.empty()) return Error("commit: no pending file");
  Error err;
  if (file_.IsOpen()) err = file_.Close();
  if (!err) {
    // Once the target has the new content, an interrupt either finds the
    // run's result standing or is acted on after the step, never between.
    interrupt::Hold hold;
    err = linkFd_ >= 0 ? commitUnnamed() : commitNamed();
    if (!err && result) interrupt::RunSucceeded();
  }
  if (err) {
    discard();
    return err;
  }
  targetName_.clear();
  return Error();
}

Error PendingFile::commitNamed() {
  const Error err =
      folder_ != nullptr ? folder_->Rename(tempName_, targetName_) : Rename(tempName_, targetName_);
  if (err) return err;
  watch_.Forget();
  tempName_.clear();
  return Error();
}

void PendingFile::discard() {
  if (file_.IsOpen()) (void)file_.Close();
  if (linkFd_ >= 0) releaseUnnamed();
  if (!tempName_.empty()) {
    (void)(folder_ != nullptr ? folder_->Remove(tempName_) : Remove(tempName_));
    tempName_.clear();
  }
  watch_.Forget();
  targetName_.clear();
}

}  // namespace brimlow::fs
