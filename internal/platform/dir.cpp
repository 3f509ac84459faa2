// What Dir does the same way on every system; the system calls are in
// dir_posix.cpp and dir_windows.cpp.

#include "internal/platform/dir.h"

#include <string>

#include "internal/base/path.h"

namespace brimlow::fs {

Error LinkedFolderError(std::string_view p) {
  return Error("folder path crosses a symbolic link: " + std::string(p));
}

std::string Dir::Child(std::string_view name) const {
  std::string out;
  out.reserve(path_.size() + 1 + name.size());  // one allocation, not two
  out = path_;
  if (!name.empty()) {
    if (!out.empty() && !path::IsSeparator(out.back())) out.push_back(path::Separator());
    out.append(name);
  }
  return out;
}

}  // namespace brimlow::fs
