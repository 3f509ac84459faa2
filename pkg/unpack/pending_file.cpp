/*
 * Create opens a temporary file, the caller fills it, and Commit closes it and renames it over the
 * target. A non-null folder_ marks a temporary file still to be renamed or removed. The
 * destructor, move assignment and a failed Commit all go through discard, which clears folder_ so
 * that the cleanup runs once.
 */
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
    interrupt::Watch watch;
    Result<File> f;
    {
      interrupt::Hold hold;  // the file is ours only if this made it
      f = folder.OpenFile(candidate, File::Mode::ReadWriteExclusive, perm);
#ifndef _WIN32
      if (!f.err) watch.StartAt(folder.fd(), candidate);
#else
      if (!f.err) watch.Start(folder.Child(candidate));
#endif
    }
    if (f.err) {
      last = f.err;
      // Taken (by a file, a folder or a link): try the next name.
      if (!folder.Lstat(candidate).err) continue;
      // The name is not there, so the failure lies elsewhere and another number would hardly help.
      // With .brimlow-0.tmp present, the loop goes on to .brimlow-1.tmp instead.
      return {PendingFile(), f.err};
    }
    PendingFile p;
    p.folder_ = &folder;
    p.file_ = std::move(f.value);
    p.tempName_ = candidate;
    p.targetName_ = std::string(targetName);
    p.watch_ = std::move(watch);
    return {std::move(p), Error()};
  }
  return {PendingFile(), Error("no free name for a temporary file beside " +
                               folder.Child(targetName) + ": " + last.message())};
}

// Nulling the source's folder_ keeps its destructor from removing the file that now belongs to
// this object.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(std::exchange(other.folder_, nullptr)),
      file_(std::move(other.file_)),
      tempName_(std::move(other.tempName_)),
      targetName_(std::move(other.targetName_)),
      watch_(std::move(other.watch_)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::exchange(other.folder_, nullptr);
    file_ = std::move(other.file_);
    tempName_ = std::move(other.tempName_);
    targetName_ = std::move(other.targetName_);
    watch_ = std::move(other.watch_);
  }
  return *this;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (folder_ == nullptr) return;
  // Closed before the removal, as Windows may refuse to remove an open file.
  if (file_.IsOpen()) (void)file_.Close();
  (void)folder_->Remove(tempName_);
  watch_.Forget();
  folder_ = nullptr;
}

Error PendingFile::Commit() {
  if (folder_ == nullptr) return Error("commit: no pending file");
  Error err;
  // A failed close can mean lost writes, so it skips the rename and the target keeps its old
  // content.
  if (file_.IsOpen()) err = file_.Close();
  if (!err) {
    interrupt::Hold hold;  // the name is the target's once renamed
    err = folder_->Rename(tempName_, targetName_);
    if (!err) watch_.Forget();
  }
  if (err) {
    discard();
    return err;
  }
  // Without this the destructor would remove tempName_, a name another PendingFile may have taken
  // since.
  folder_ = nullptr;
  return Error();
}

}  // namespace brimlow::unpack
