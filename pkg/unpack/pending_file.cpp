#include "pkg/unpack/pending_file.h"

#include <utility>

namespace brimlow::unpack {

namespace {

// Attempts at a free temporary name.
constexpr int kTempNameAttempts = 100;

}  // namespace

Result<PendingFile> PendingFile::Create(const fs::Dir& folder, std::string_view targetName,
                                        unsigned perm) {
  Error last;
  for (int k = 0; k < kTempNameAttempts; ++k) {
    const std::string candidate = ".brimlow-" + std::to_string(k) + ".tmp";
    Result<File> f = folder.OpenFile(candidate, File::Mode::ReadWriteExclusive, perm);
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
    return {std::move(p), Error()};
  }
  return {PendingFile(), Error("no free name for a temporary file beside " +
                               folder.Child(targetName) + ": " + last.message())};
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(std::exchange(other.folder_, nullptr)),
      file_(std::move(other.file_)),
      tempName_(std::move(other.tempName_)),
      targetName_(std::move(other.targetName_)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::exchange(other.folder_, nullptr);
    file_ = std::move(other.file_);
    tempName_ = std::move(other.tempName_);
    targetName_ = std::move(other.targetName_);
  }
  return *this;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (folder_ == nullptr) return;
  if (file_.IsOpen()) (void)file_.Close();
  (void)folder_->Remove(tempName_);
  folder_ = nullptr;
}

Error PendingFile::Commit() {
  if (folder_ == nullptr) return Error("commit: no pending file");
  Error err;
  if (file_.IsOpen()) err = file_.Close();
  if (!err) err = folder_->Rename(tempName_, targetName_);
  if (err) {
    discard();
    return err;
  }
  folder_ = nullptr;
  return Error();
}

}  // namespace brimlow::unpack
