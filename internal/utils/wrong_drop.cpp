/*
 * Picks a hint from what the dropped path is on disk; an empty text means there is no hint to
 * give.
 */
#include "internal/utils/wrong_drop.h"

#include "internal/base/ascii.h"
#include "internal/base/path.h"
#include "internal/platform/fs.h"

namespace brimlow::entry {

std::string WrongDropOnPack(std::string_view dropped) {
  const Result<fs::FileStat> st = fs::Stat(dropped);
  // This comes before the look at the extension, so a folder named like a pack gets no hint. The
  // extension is then compared in lower case.
  if (st.err || st.value.kind != fs::Kind::Regular) return "";
  if (base::LowerASCII(path::Ext(dropped)) == ".brimlow_pack") {
    return "this is a pack: drop it on brimlow-unpack to unpack it";
  }
  return "this is a file, not a pack folder: drop the folder that holds pack.json on "
         "brimlow-pack";
}

std::string WrongDropOnUnpack(std::string_view dropped) {
  const Result<fs::FileStat> st = fs::Stat(dropped);
  if (st.err || st.value.kind != fs::Kind::Directory) return "";
  return "this is a folder, not a pack: drop it on brimlow-pack to pack it";
}

}  // namespace brimlow::entry
