#pragma once

// What a program says when the wrong thing was dropped on it in Explorer:
// one plain line in place of the log lines of a run that could not work.

#include <string>
#include <string_view>

namespace brimlow::entry {

// For brimlow-pack, which takes a pack folder: "this is a pack: drop it on
// brimlow-unpack to unpack it" for a .brimlow_pack file, a line naming
// what to drop for any other file; "" for a folder or nothing at all (the
// run says what is wrong, as always).
std::string WrongDropOnPack(std::string_view dropped);

// For brimlow-unpack, which takes a pack file: "this is a folder, not a
// pack: drop it on brimlow-pack to pack it" for a folder; "" otherwise.
std::string WrongDropOnUnpack(std::string_view dropped);

}  // namespace brimlow::entry
