/*
 * Words the closing text for an interrupted run and for hidden files that were packed. HiddenLines
 * cuts the root off each source path, tests the remainder with hidden, and counts every match
 * while keeping only the first kNamed names. Names go through ShowControls before they join the
 * text.
 */
#include "pkg/pack/closing.h"

#include <cstdint>
#include <vector>

#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::pack {

std::string InterruptedPack(std::string_view pack, bool packExisted) {
  std::string line = "interrupted: no pack written";
  if (packExisted) line += "; " + log::ShowControls(pack) + " is unchanged";
  return line;
}

namespace {

constexpr std::size_t kNamed = 5;

// `rel` (elements joined by "/" or "\\") has an element starting with a dot.
bool hidden(std::string_view rel) {
  for (std::size_t at = 0; at < rel.size(); ++at) {
    // A dot counts only where an element begins: "walls/.x.png" matches, "walls/x.png" does not.
    if (rel[at] == '.' && (at == 0 || rel[at - 1] == '/' || rel[at - 1] == '\\')) return true;
  }
  return false;
}

}  // namespace

std::string HiddenLines(const structures::PackFileList& files) {
  const std::string& root = files.Root();
  std::uint64_t count = 0;
  std::vector<std::string> first;
  std::string source;
  for (std::size_t i = 0; i < files.size(); ++i) {
    files.SourcePath(i, source);
    // Only files below the folder: the copy of pack.json is said apart.
    if (root.empty() || source.size() <= root.size() + 1 || !source.starts_with(root)) continue;
    // Cutting off the root and its separator keeps a dot folder above the pack from marking every
    // file as hidden.
    const std::string_view rel = std::string_view(source).substr(root.size() + 1);
    if (!hidden(rel)) continue;
    // The name is copied because `rel` views `source`, which the next round reuses.
    if (++count <= kNamed) first.emplace_back(rel);
  }
  if (count == 0) return "";
  std::string text = "\n";
  text += progress::Count(count);
  text += count == 1 ? " hidden file packed: " : " hidden files packed: ";
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (i > 0) text += ", ";
    text += log::ShowControls(first[i]);
  }
  if (count > first.size()) text += " and " + progress::Count(count - first.size()) + " more";
  return text;
}

}  // namespace brimlow::pack
