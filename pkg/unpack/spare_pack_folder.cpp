#include "pkg/unpack/spare_pack_folder.h"

#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/utils/log.h"

namespace brimlow::unpack {

namespace {

// Past this many earlier unpacks beside one pack folder, the last name is
// used again (and its files are asked about, as for any folder).
constexpr int kMostTried = 999;

bool exists(const std::string& p) { return !fs::Lstat(p).err; }

}  // namespace

std::string SparePackFolder(std::string_view dest, std::string_view packName) {
  const std::string folder = path::Join(dest, packName);
  if (!exists(path::Join(folder, "pack.json"))) return std::string(packName);
  std::string name = std::string(packName) + " (unpacked)";
  for (int n = 2; n <= kMostTried && exists(path::Join(dest, name)); ++n) {
    name = std::string(packName) + " (unpacked " + std::to_string(n) + ")";
  }
  return name;
}

std::string SparedLine(std::string_view packName, std::string_view folder) {
  return log::ShowControls(packName) + " is a pack folder (it holds pack.json): unpacking into " +
         log::ShowControls(folder) + " beside it, and not over it";
}

}  // namespace brimlow::unpack
