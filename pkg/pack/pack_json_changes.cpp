/*
 * Reads the pack.json a run is about to replace, then words what the new one changed.
 * ReadOldPackJSON has to run before the file is replaced, or the old id and author are lost to
 * PackJSONChanges.
 */
#include "pkg/pack/pack_json_changes.h"

#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/utils/closing.h"

namespace brimlow::pack {

std::optional<structures::Package> ReadOldPackJSON(std::string_view folder) {
  const Result<std::string> text = fs::ReadFile(path::Join(folder, "pack.json"));
  if (text.err) return std::nullopt;
  Result<structures::Package> pkg = structures::DecodePackage(text.value);
  if (pkg.err) return std::nullopt;
  return std::move(pkg.value);
}

std::string PackJSONChanges(const RunSettings& s, std::string_view id,
                            const std::optional<structures::Package>& old) {
  std::string lines;
  const auto add = [&lines](const std::string& line) {
    if (!lines.empty()) lines += '\n';
    lines += line;
  };
  if (s.genpack) {
    add(progress::WrotePackJSON(path::Join(s.shownInput, "pack.json"), s.name, s.version, id));
  }
  if (old && old->ID != id) add(progress::NewID(id, old->ID));
  // Only an author that became empty is told; a change from one name to another adds no line.
  if (old && !old->Author.empty() && s.author.empty()) add(progress::AuthorEmptied(old->Author));
  return lines;
}

}  // namespace brimlow::pack
