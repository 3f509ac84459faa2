#include "internal/packfolder/pack_name.h"

#include "internal/base/filename.h"
#include "internal/base/path.h"
#include "internal/packfolder/pack_folder.h"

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

void WarnWindowsPackName(const PackFolder& folder) {
  // A name packing refuses here fails on its own.
  if (CheckPackFileName(folder.name())) return;
  const Error why = base::CheckFileName(folder.name(), path::Style::Windows);
  if (!why) return;
  folder.log()
      .with("packJSONPath", path::Join(folder.path(), "pack.json"))
      .with("reason", why.message())
      .warn("name can not be used on Windows");
}

}  // namespace brimlow::packfolder
