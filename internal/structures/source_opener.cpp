/*
 * Opens source files by their whole path or, below the root, folder by folder through one DirChain
 * kept between calls. The helper below picks the way and gives the offset where the relative path
 * starts; Open then matches its folders against the levels held and pushes those that differ.
 */
#include "internal/structures/source_opener.h"

#include <string_view>

#include "internal/base/path.h"

namespace brimlow::structures {

Result<File> SourceOpener::Open(const std::string& source, std::int64_t* size) {
  const std::size_t at = below(source);
  if (at == std::string::npos) return File::OpenRegular(source, File::Links::NoFollow, size);
  // The outcome is kept: a failed root open is returned for later sources too, without a retry.
  if (!chain_.err && !opened_) {
    chain_ = fs::DirChain::Open(root_);
    opened_ = true;
  }
  if (chain_.err) return {File(), chain_.err};
  fs::DirChain& chain = chain_.value;
  // The folders on the way, reusing the levels held for the file before.
  std::size_t level = 0;
  std::size_t from = at;
  for (;;) {
    std::size_t end = from;
    while (end < source.size() && !path::IsSeparator(source[end])) ++end;
    if (end == source.size()) break;
    const std::string_view folder = std::string_view(source).substr(from, end - from);
    ++level;
    // Holding a/b when a/c/x is asked for, level 1 matches and level 2 is replaced.
    if (level > chain.Depth() || chain.Name(level) != folder) {
      chain.Truncate(level - 1);
      if (Error err = chain.Push(folder)) return {File(), err};
    }
    from = end + 1;
  }
  chain.Truncate(level);
  return chain.OpenRegular(std::string_view(source).substr(from), source, size);
}

std::size_t SourceOpener::below(const std::string& source) const {
  if (root_.empty() || source.size() <= root_.size() || !source.starts_with(root_)) {
    return std::string::npos;
  }
  std::size_t at = root_.size();
  if (!path::IsSeparator(root_.back())) {
    // Keeps root "/p" from claiming "/pack/x".
    if (!path::IsSeparator(source[at])) return std::string::npos;
    ++at;
  }
  // Running up to from == size makes a trailing separator yield an empty name, which is refused.
  for (std::size_t from = at; from <= source.size();) {
    std::size_t end = from;
    while (end < source.size() && !path::IsSeparator(source[end])) ++end;
    const std::string_view name = std::string_view(source).substr(from, end - from);
    if (name.empty() || name == "." || name == "..") return std::string::npos;
    from = end + 1;
  }
  return at;
}

}  // namespace brimlow::structures
