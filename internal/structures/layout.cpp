/*
 * Sorts ids and stored paths by comparing characters alone. The views returned point into the
 * caller's text, which must outlive them; PackFolder builds a new string. Both path parsers drop
 * trailing NUL bytes first, as these would hide the path's real ending.
 */
#include "internal/structures/layout.h"

#include <algorithm>

namespace brimlow::structures {

IDLayout LayoutOfID(std::string_view id) {
  if (id.empty() || !std::all_of(id.begin(), id.end(), IsLayoutNameChar)) {
    return IDLayout::Unrecognised;
  }
  if (id.front() == ' ' || id.back() == ' ') return IDLayout::FolderKept;
  return IDLayout::Recognised;
}

std::string_view ShownName(std::string_view resPath) {
  while (!resPath.empty() && resPath.back() == '\0') resPath.remove_suffix(1);
  if (resPath.starts_with("res://")) resPath.remove_prefix(6);
  if (resPath.starts_with("packs/")) {
    const std::size_t slash = resPath.find('/', 6);
    // "packs/a/" has nothing after its second slash, so it is shown whole and not as an empty
    // name.
    if (slash != std::string_view::npos && slash + 1 < resPath.size()) {
      resPath.remove_prefix(slash + 1);
    }
  }
  return resPath;
}

PackLevel SplitPackLevel(std::string_view storedPath) {
  constexpr std::string_view kPrefix = "res://packs/";
  constexpr std::string_view kJson = ".json";
  while (!storedPath.empty() && storedPath.back() == '\0') storedPath.remove_suffix(1);
  if (!storedPath.starts_with(kPrefix)) return {};
  const std::string_view rest = storedPath.substr(kPrefix.size());
  std::size_t end = 0;
  while (end < rest.size() && IsLayoutNameChar(rest[end])) ++end;
  if (end > 0 && end < rest.size() && rest[end] == '/') {
    return {PackLevel::Kind::InPack, rest.substr(0, end)};
  }
  // The dot is a name character too, so for "a.json" the scan reaches the end, 6, and the id is
  // "a". A bare ".json" fails the strict size test, as its id would be empty.
  if (end == rest.size() && rest.size() > kJson.size() && rest.ends_with(kJson)) {
    return {PackLevel::Kind::Metadata, rest.substr(0, rest.size() - kJson.size())};
  }
  return {};
}

std::string PackFolder(std::string_view id) {
  std::string folder = "res://packs/";
  folder.append(id);
  return folder;
}

}  // namespace brimlow::structures
