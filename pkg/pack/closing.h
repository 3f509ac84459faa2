#pragma once

// What brimlow-pack says when a run ends early.

#include <string>
#include <string_view>

namespace brimlow::pack {

// What an interrupted pack run leaves: "interrupted: no pack written", and
// "; out/X.brimlow_pack is unchanged" when `packExisted`.
std::string InterruptedPack(std::string_view pack, bool packExisted);

}  // namespace brimlow::pack
