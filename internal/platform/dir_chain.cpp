// What the chain of folders does the same way on every system: the path
// text of its levels.

#include "internal/platform/dir_chain.h"

#include <utility>

#include "internal/base/path.h"

namespace brimlow::fs {

DirChain::~DirChain() { close(); }

std::string_view DirChain::Name(std::size_t level) const {
  const Level& l = levels_[level - 1];
  const std::size_t end = level < levels_.size() ? levels_[level].cut : path_.size();
  return std::string_view(path_).substr(l.start, end - l.start);
}

void DirChain::append(std::string_view name) {
  Level l;
  l.cut = path_.size();
  if (!path_.empty() && !path::IsSeparator(path_.back())) path_.push_back(path::Separator());
  l.start = path_.size();
  path_.append(name);
  levels_.push_back(l);
}

}  // namespace brimlow::fs
