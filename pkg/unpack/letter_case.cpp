#include "pkg/unpack/letter_case.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/casefold.h"
#include "internal/platform/letter_case.h"

namespace brimlow::unpack {

namespace {

// FNV-1a over the folded characters: equal under EqualFold, equal hash.
std::uint64_t foldedHash(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < s.size();) {
    h = (h ^ base::FoldKeyNext(s, i)) * 0x100000001b3u;
  }
  return h;
}

struct Spelled {
  std::string folded;
  std::string place;
  std::size_t entry;
};

// The clash among entries whose folded places share one hash.
std::optional<LetterCaseClash> clashAmong(const std::vector<std::size_t>& entries,
                                          const PlaceOf& place) {
  std::vector<Spelled> spelled;
  for (const std::size_t e : entries) {
    std::optional<std::string> p = place(e);
    if (!p) continue;
    std::string folded = base::FoldCase(*p);
    spelled.push_back({std::move(folded), std::move(*p), e});
  }
  // By folded place, then spelling, then table order: within one folded
  // place, the first entry of each spelling follows the last one of the
  // spelling before.
  std::sort(spelled.begin(), spelled.end(), [](const Spelled& a, const Spelled& b) {
    if (a.folded != b.folded) return a.folded < b.folded;
    if (a.place != b.place) return a.place < b.place;
    return a.entry < b.entry;
  });
  std::optional<LetterCaseClash> best;
  for (std::size_t s = 0; s < spelled.size();) {
    std::size_t t = s + 1;
    while (t < spelled.size() && spelled[t].folded == spelled[s].folded) ++t;
    // The earliest entry of the folded place, and the earliest one spelled
    // otherwise than it.
    std::size_t first = s;
    for (std::size_t k = s; k < t; ++k) {
      if (spelled[k].entry < spelled[first].entry) first = k;
    }
    for (std::size_t k = s; k < t; ++k) {
      if (spelled[k].place == spelled[first].place) continue;
      const LetterCaseClash c{spelled[first].entry, spelled[k].entry};
      if (!best || c.second < best->second) best = c;
    }
    s = t;
  }
  return best;
}

}  // namespace

std::optional<LetterCaseClash> FindLetterCaseClash(std::size_t count, const PlaceOf& place) {
  std::vector<std::pair<std::uint64_t, std::size_t>> hashes;
  hashes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::optional<std::string> p = place(i)) hashes.emplace_back(foldedHash(*p), i);
  }
  std::sort(hashes.begin(), hashes.end());
  std::optional<LetterCaseClash> best;
  std::vector<std::size_t> alike;
  for (std::size_t s = 0; s < hashes.size();) {
    std::size_t t = s + 1;
    while (t < hashes.size() && hashes[t].first == hashes[s].first) ++t;
    if (t - s > 1) {
      alike.clear();
      for (std::size_t k = s; k < t; ++k) alike.push_back(hashes[k].second);
      const std::optional<LetterCaseClash> c = clashAmong(alike, place);
      if (c && (!best || c->second < best->second)) best = c;
    }
    s = t;
  }
  return best;
}

Error RefuseLetterCaseClash(const log::LogScope& log, const structures::FileTable& files,
                            structures::PathMapper mapper) {
  if (!fs::LetterCaseNamesOneFile()) return Error();
  structures::MappedPath where;
  const std::optional<LetterCaseClash> clash =
      FindLetterCaseClash(files.size(), [&](std::size_t i) -> std::optional<std::string> {
        // An entry the mapping refuses fails in its turn, as without this look.
        if (mapper.MapInto(files[i].Path, where) || where.skip) return std::nullopt;
        return where.filePath;
      });
  if (!clash) return Error();
  Error err("two entries differ only in letter case; Windows can hold only one of them");
  log.with("packedPath", files[clash->second].Path)
      .with("otherPackedPath", files[clash->first].Path)
      .withError(err)
      .error("can not extract package");
  return err;
}

}  // namespace brimlow::unpack
