#include "internal/platform/set_aside.h"

#include <string>
#include <utility>

#include "internal/base/path.h"
#include "internal/platform/fs.h"

namespace brimlow::fs {

namespace {

// Hidden names tried in order; names left by runs that were killed are
// passed over.
constexpr int kNameAttempts = 100;

}  // namespace

Result<SetAside> SetAside::Keep(std::string_view path) {
  const std::string dir = path::Dir(path);
  const std::string base = path::Base(path);
  Error last;
  for (int n = 0; n < kNameAttempts; ++n) {
    const std::string kept = path::Join(dir, "." + base + "." + std::to_string(n) + ".old");
    // An interrupt finds the entry kept and watched, or neither.
    interrupt::Hold hold;
    Error err = Link(path, kept);
    if (err && Lstat(kept).err && !Lstat(path).err) {
      // No second link here (a file system without them, a link on
      // Windows): the entry itself moves aside.
      err = Rename(path, kept);
    }
    if (!err) {
      SetAside aside;
      aside.path_ = std::string(path);
      aside.kept_ = kept;
      aside.watch_.Start(kept, path);
      return {std::move(aside), Error()};
    }
    last = err;
    if (Lstat(kept).err) break;  // only a taken name is worth another try
  }
  return {SetAside(), last};
}

SetAside::SetAside(SetAside&& other) noexcept
    : path_(std::exchange(other.path_, std::string())),
      kept_(std::exchange(other.kept_, std::string())),
      watch_(std::move(other.watch_)) {}

SetAside& SetAside::operator=(SetAside&& other) noexcept {
  if (this != &other) {
    (void)PutBack();
    path_ = std::exchange(other.path_, std::string());
    kept_ = std::exchange(other.kept_, std::string());
    watch_ = std::move(other.watch_);
  }
  return *this;
}

SetAside::~SetAside() { (void)PutBack(); }

Error SetAside::PutBack() {
  if (kept_.empty()) return Error();
  interrupt::Hold hold;
  const Error err = Rename(kept_, path_);
  // A rename between two names of one file leaves both: the second goes.
  if (!err && !Lstat(kept_).err) (void)Remove(kept_);
  watch_.Forget();
  kept_.clear();
  return err;
}

Error SetAside::Drop() {
  if (kept_.empty()) return Error();
  interrupt::Hold hold;
  watch_.Forget();
  const Error err = Remove(std::exchange(kept_, std::string()));
  return err;
}

}  // namespace brimlow::fs
