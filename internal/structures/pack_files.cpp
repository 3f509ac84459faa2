// The compact file list of the packer.

#include "internal/structures/pack_files.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "internal/base/path.h"

namespace brimlow::structures {

namespace {

// The path below the root as the platform writes it.
char belowSeparator(char c) { return c == '/' ? path::Separator() : c; }

}  // namespace

// Files held as text below the old root are first turned into files given by both paths, because
// their paths are rebuilt from the root and prefix on each request. The loop must therefore run
// before any of the three members changes; afterwards no record points into text_ and it can be
// cleared.
void PackFileList::SetRoot(std::string root, std::string resPrefix) {
  if (root == root_ && resPrefix == resPrefix_) return;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].length != kGiven) Set(i, SourcePath(i), ResPath(i), records_[i].size);
  }
  text_.clear();
  root_ = std::move(root);
  resPrefix_ = std::move(resPrefix);
}

void PackFileList::AddBelow(std::string_view source, std::string_view rel, std::int64_t size) {
  // Only a source that SourcePath can rebuild exactly is held compactly. The length test comes
  // first and keeps the later index and comparison in range: root "a" and rel "b/c" need a source
  // of 1 + 1 + 3 = 5 bytes.
  const bool joined = !rel.empty() && source.size() == root_.size() + 1 + rel.size() &&
                      source.starts_with(root_) && source[root_.size()] == path::Separator() &&
                      std::equal(rel.begin(), rel.end(),
                                 source.begin() + static_cast<std::ptrdiff_t>(root_.size() + 1),
                                 [](char r, char s) { return belowSeparator(r) == s; });
  // Offsets and lengths must fit 32 bits, and a length must never equal kGiven, the largest value.
  // Testing text_.size() before subtracting it keeps the subtraction from wrapping.
  const std::size_t room = std::numeric_limits<std::uint32_t>::max() - 1;
  if (!joined || text_.size() > room || rel.size() > room - text_.size()) {
    std::string resPath;
    resPath.reserve(resPrefix_.size() + rel.size());
    resPath.append(resPrefix_).append(rel);
    // The prefix keeps its backslashes, just as in ResPath, so both ways of holding a file give
    // the same resource path.
    std::replace(resPath.begin() + static_cast<std::ptrdiff_t>(resPrefix_.size()), resPath.end(),
                 '\\', '/');
    Add(std::string(source), std::move(resPath), size);
    return;
  }
  records_.push_back(
      {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(rel.size()), size});
  text_.append(rel);
}

void PackFileList::Add(std::string source, std::string resPath, std::int64_t size) {
  records_.push_back({static_cast<std::uint32_t>(given_.size()), kGiven, size});
  given_.emplace_back(std::move(source), std::move(resPath));
}

void PackFileList::Set(std::size_t i, std::string source, std::string resPath, std::int64_t size) {
  Record& r = records_[i];
  r.size = size;
  if (r.length == kGiven) {
    // The file's slot in given_ is reused, so replacing it again adds no new pair.
    given_[r.offset] = {std::move(source), std::move(resPath)};
    return;
  }
  // The old text stays unused in text_: files are replaced rarely.
  r.offset = static_cast<std::uint32_t>(given_.size());
  r.length = kGiven;
  given_.emplace_back(std::move(source), std::move(resPath));
}

// Later files move down one index. The erased file's paths stay in text_ or given_, since other
// records refer to those by position.
void PackFileList::EraseFront() { records_.erase(records_.begin()); }

std::size_t PackFileList::ResPathSize(std::size_t i) const {
  const Record& r = records_[i];
  if (r.length == kGiven) return given_[r.offset].second.size();
  // Backslashes are replaced one byte for one, so the size is known without building the path.
  return resPrefix_.size() + r.length;
}

const std::string& PackFileList::SourcePath(std::size_t i, std::string& out) const {
  const Record& r = records_[i];
  if (r.length == kGiven) return out = given_[r.offset].first;
  const std::string_view rel = below(r);
  out.assign(root_).push_back(path::Separator());
  const std::size_t from = out.size();
  out.append(rel);
  std::transform(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                 out.begin() + static_cast<std::ptrdiff_t>(from), belowSeparator);
  return out;
}

const std::string& PackFileList::ResPath(std::size_t i, std::string& out) const {
  const Record& r = records_[i];
  if (r.length == kGiven) return out = given_[r.offset].second;
  out.assign(resPrefix_).append(below(r));
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(resPrefix_.size()), out.end(), '\\', '/');
  return out;
}

// The result is a string of its own, so SetRoot can hand it to Set while given_ grows.
std::string PackFileList::SourcePath(std::size_t i) const {
  std::string out;
  return SourcePath(i, out);
}

std::string PackFileList::ResPath(std::size_t i) const {
  std::string out;
  return ResPath(i, out);
}

}  // namespace brimlow::structures
