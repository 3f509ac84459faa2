#pragma once

// The closing lines on a terminal that say what a run did, beside those of
// the progress meter (progress.h). Names and values from outside are shown
// as the log shows them (log::ShowControls).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimlow::progress {

// "packed 38 files and the pack's metadata (1.0 GiB) into out/X.brimlow_pack
// in 0.4 s": `folderFiles` counts the files of the folder, the copy of
// pack.json the packer adds is said apart.
std::string PackDone(std::uint64_t folderFiles, std::uint64_t bytes, std::string_view into,
                     double seconds);

// "wrote in/pack.json: Swamp Village 1.0.0, id Fs9zQRG2".
std::string WrotePackJSON(std::string_view packJSON, std::string_view name,
                          std::string_view version, std::string_view id);

// "the pack now has a new id (n1hr1jpm; it was Fs9zQRG2): maps made with the
// old pack will not find its assets. To raise the version and keep the id,
// edit "version" in pack.json."
std::string NewID(std::string_view id, std::string_view oldID);

// "the author is now empty (it was Brimlow Map Makers; -author sets it)".
std::string AuthorEmptied(std::string_view oldAuthor);

// "kept Sunken Keep.brimlow_pack; nothing was written": the person
// answered no to replacing `what` (shown as given: names in it come
// through log::ShowControls).
std::string Kept(std::string_view what);

// "Ruins/pack.json is there already: add -editpack to replace it (the pack
// then gets a new id; to keep the id, edit pack.json instead)".
std::string PackJSONThere(std::string_view packJSON);

// "no problems found (38 files)".
std::string NoProblems(std::uint64_t files);

// "Windows users will not be able to unpack this pack: Stone.png and
// stone.png differ only in letter case (rename one of them)": `a` and `b`
// are resource paths, shown below the pack's folder (res://packs/<id>/).
std::string WindowsCannotUnpack(std::string_view a, std::string_view b);

// "9 problems: file will not load (5), invalid pack name (1), ...": each
// message of the Error and Warn lines with how many times it was logged.
std::string Problems(const std::vector<std::pair<std::string, std::uint64_t>>& kinds);

// "the pack ends at 1.2 MiB but its table points to 4.0 MiB: it is cut
// short (an interrupted download?)".
std::string CutShort(std::uint64_t packSize, std::uint64_t dataEnd);

}  // namespace brimlow::progress
