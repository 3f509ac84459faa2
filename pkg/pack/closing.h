#pragma once

// What brimlow-pack says when a run ends early.

#include <string>
#include <string_view>

#include "internal/structures/pack_files.h"

namespace brimlow::pack {

// What an interrupted pack run leaves: "interrupted: no pack written", and
// "; out/X.brimlow_pack is unchanged" when `packExisted`.
std::string InterruptedPack(std::string_view pack, bool packExisted);

// The line after a pack's closing line, after a newline, naming the files
// packed whose name, or a folder's on their way, starts with a dot: such a
// file is hidden in a file manager, so its being packed may surprise.
// "\n2 hidden files packed: .old_lantern.png, walls/.x.png" (the first
// five, then "and 3 more"); "" when there is none.
std::string HiddenLines(const structures::PackFileList& files);

}  // namespace brimlow::pack
