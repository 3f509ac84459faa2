/*
 * Builds the closing sentences as strings and prints none of them; showing them is left to the
 * caller. Counts, sizes and times are worded by Files, Bytes and Seconds. The functions share no
 * state and check none of what they state: that a pack is cut short or that two paths clash must
 * be settled before the call.
 */
#include "internal/utils/closing.h"

#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::progress {

std::string PackDone(std::uint64_t folderFiles, std::uint64_t bytes, std::string_view into,
                     double seconds) {
  return "packed " + Files(folderFiles) + " and the pack's metadata (" + Bytes(bytes) + ") into " +
         log::ShowControls(into) + " in " + Seconds(seconds);
}

std::string WrotePackJSON(std::string_view packJSON, std::string_view name,
                          std::string_view version, std::string_view id) {
  return "wrote " + log::ShowControls(packJSON) + ": " + log::ShowControls(name) + " " +
         log::ShowControls(version) + ", id " + log::ShowControls(id);
}

std::string NewID(std::string_view id, std::string_view oldID) {
  return "the pack now has a new id (" + log::ShowControls(id) + "; it was " +
         log::ShowControls(oldID) +
         "): maps made with the old pack will not find its assets. To raise the version and keep "
         "the id, edit \"version\" in pack.json.";
}

std::string AuthorEmptied(std::string_view oldAuthor) {
  return "the author is now empty (it was " + log::ShowControls(oldAuthor) + "; -author sets it)";
}

std::string Kept(std::string_view what) {
  return "kept " + std::string(what) + "; nothing was written";
}

std::string PackJSONThere(std::string_view packJSON) {
  return log::ShowControls(packJSON) +
         " is there already: add -editpack to replace it (the pack then gets a new id; to "
         "keep the id, edit pack.json instead)";
}

std::string NoProblems(std::uint64_t files) { return "no problems found (" + Files(files) + ")"; }

namespace {

// `res` below "res://packs/<id>/" when it is there.
std::string_view belowPackFolder(std::string_view res) {
  constexpr std::string_view kPacks = "res://packs/";
  if (!res.starts_with(kPacks)) return res;
  const std::size_t slash = res.find('/', kPacks.size());
  return slash == std::string_view::npos ? res : res.substr(slash + 1);
}

}  // namespace

std::string WindowsCannotUnpack(std::string_view a, std::string_view b) {
  return "Windows users will not be able to unpack this pack: " +
         log::ShowControls(belowPackFolder(a)) + " and " + log::ShowControls(belowPackFolder(b)) +
         " differ only in letter case (rename one of them)";
}

// Keeps the order of `kinds` and sums their counts for the opening: ("file will not load", 5) and
// ("invalid pack name", 1) give "6 problems: file will not load (5), invalid pack name (1)". The
// singular depends on that total, not on the number of kinds.
std::string Problems(const std::vector<std::pair<std::string, std::uint64_t>>& kinds) {
  std::uint64_t total = 0;
  std::string parts;
  for (const auto& [message, n] : kinds) {
    total += n;
    if (!parts.empty()) parts += ", ";
    parts += log::ShowControls(message) + " (" + std::to_string(n) + ")";
  }
  return std::to_string(total) + (total == 1 ? " problem: " : " problems: ") + parts;
}

std::string CutShort(std::uint64_t packSize, std::uint64_t dataEnd) {
  return "the pack ends at " + Bytes(packSize) + " but its table points to " + Bytes(dataEnd) +
         ": it is cut short (an interrupted download?)";
}

}  // namespace brimlow::progress
