#pragma once

// A file kept under a hidden name beside it while a run replaces it, so
// that the run can put it back, whatever its size and kind (a symbolic
// link stays a link), if the run fails or is interrupted.

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/platform/interrupt.h"

namespace brimlow::fs {

class SetAside {
 public:
  // Keeps the entry at `path` (a file, or a symbolic link itself; not a
  // folder) under the hidden name ".<name>.<n>.old" beside it, the first
  // such name that is free. It is a second link to the entry where the
  // file system allows it, so `path` stays in place until it is replaced
  // in one step and is never missing; elsewhere the entry is moved there,
  // and `path` is missing until it is replaced. An interrupt from now on
  // puts the entry back (interrupt::PutBack).
  static Result<SetAside> Keep(std::string_view path);

  SetAside() = default;
  SetAside(SetAside&& other) noexcept;
  SetAside& operator=(SetAside&& other) noexcept;
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;
  // Puts the entry back unless Drop or PutBack was called.
  ~SetAside();

  bool active() const { return !kept_.empty(); }
  // The hidden name, "" when nothing is kept.
  const std::string& kept() const { return kept_; }

  // Moves the kept entry back to its name, replacing in one step whatever
  // stands there. On failure the entry stays under the hidden name.
  Error PutBack();
  // The replacement stands: removes the hidden name.
  Error Drop();

 private:
  std::string path_;
  std::string kept_;
  interrupt::PutBack watch_;
};

}  // namespace brimlow::fs
