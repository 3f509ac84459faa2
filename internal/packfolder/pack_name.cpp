#include "internal/packfolder/pack_name.h"

#include "internal/base/filename.h"

namespace brimlow::packfolder {

// The pack name becomes a file name in the destination folder and, when
// the pack is unpacked, a folder name: it must be one plain element that
// stays inside the folder, on Windows also one that Windows takes as it is
// (no device or stream name, no character Windows forbids). A backslash is
// refused everywhere, since Windows would read it as a separator.
Error CheckPackFileName(const std::string& name, std::string_view fix) {
  Error why = base::CheckFileName(name);
  if (!why && name.find('\\') != std::string::npos) {
    why = Error("\"" + name + "\" holds a path separator");
  }
  if (!why) return Error();
  return Error("pack name can not be used as a file name: " + why.message() + "; " +
               std::string(fix));
}

}  // namespace brimlow::packfolder
