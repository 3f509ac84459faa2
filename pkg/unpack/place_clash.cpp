#include "pkg/unpack/place_clash.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/casefold.h"
#include "internal/platform/letter_case.h"

namespace brimlow::unpack {

namespace {

using Hashes = std::vector<std::pair<std::uint64_t, std::size_t>>;

constexpr std::uint64_t kHashStart = 0xcbf29ce484222325u;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The key of the character at s[i] as Windows compares names, one key
// for both separators; moves i past it.
std::uint32_t keyNext(std::string_view s, std::size_t& i) {
  if (isSeparator(s[i])) {
    ++i;
    return '/';
  }
  return base::FoldKeyNext(s, i);
}

// FNV-1a over the keys: equal when compared as Windows compares names,
// equal hash. The hash of a place, walked, passes through the hash of
// each of its folders.
std::uint64_t hashStep(std::uint64_t h, std::uint32_t key) { return (h ^ key) * 0x100000001b3u; }

std::uint64_t foldedHash(std::string_view s) {
  std::uint64_t h = kHashStart;
  for (std::size_t i = 0; i < s.size();) h = hashStep(h, keyNext(s, i));
  return h;
}

bool sameFolded(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (keyNext(a, i) != keyNext(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

std::string folded(std::string_view s) {
  std::string f = base::FoldCase(s);
  std::replace(f.begin(), f.end(), '\\', '/');
  return f;
}

// Keeps the clash unpacking would meet first.
void better(std::optional<PlaceClash>& best, const PlaceClash& c) {
  if (!best || c.second < best->second || (c.second == best->second && c.first < best->first)) {
    best = c;
  }
}

struct Spelled {
  std::string folded;
  Placed placed;
  std::size_t entry;
};

// The clash among entries whose folded places share one hash: one place,
// spelled otherwise or reached from another stored path.
void clashAmong(const std::vector<std::size_t>& entries, const PlaceOf& place,
                std::optional<PlaceClash>& best) {
  std::vector<Spelled> spelled;
  for (const std::size_t e : entries) {
    std::optional<Placed> p = place(e);
    if (!p) continue;
    std::string f = folded(p->place);
    spelled.push_back({std::move(f), std::move(*p), e});
  }
  std::sort(spelled.begin(), spelled.end(), [](const Spelled& a, const Spelled& b) {
    if (a.folded != b.folded) return a.folded < b.folded;
    return a.entry < b.entry;
  });
  for (std::size_t s = 0; s < spelled.size();) {
    std::size_t t = s + 1;
    while (t < spelled.size() && spelled[t].folded == spelled[s].folded) ++t;
    // The earliest entry of the place, and each later one that is no
    // duplicate of it.
    const Placed& first = spelled[s].placed;
    for (std::size_t k = s + 1; k < t; ++k) {
      const Placed& p = spelled[k].placed;
      if (p.place == first.place && p.stored == first.stored) continue;
      better(best,
             {spelled[s].entry, spelled[k].entry,
              p.place != first.place ? PlaceClash::Kind::LetterCase : PlaceClash::Kind::SameFile});
    }
    s = t;
  }
}

// Entries whose file is, folded, a folder of entry `e`'s place.
void fileWhereFolder(std::size_t e, const Placed& placed, const Hashes& files, const PlaceOf& place,
                     std::optional<PlaceClash>& best) {
  const std::string_view p = placed.place;
  std::uint64_t h = kHashStart;
  for (std::size_t i = 0; i < p.size();) {
    if (isSeparator(p[i]) && i > 0) {
      const std::string_view folder = p.substr(0, i);
      auto at = std::lower_bound(files.begin(), files.end(), std::make_pair(h, std::size_t{0}));
      for (; at != files.end() && at->first == h; ++at) {
        // Never `e` itself: no place folds like a folder of its own.
        const std::size_t f = at->second;
        const std::optional<Placed> other = place(f);
        if (other && sameFolded(other->place, folder)) {
          better(best, {std::min(e, f), std::max(e, f), PlaceClash::Kind::FileWhereFolder});
        }
      }
    }
    h = hashStep(h, keyNext(p, i));
  }
}

}  // namespace

std::optional<PlaceClash> FindPlaceClash(std::size_t count, const PlaceOf& place) {
  Hashes hashes;
  hashes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::optional<Placed> p = place(i)) hashes.emplace_back(foldedHash(p->place), i);
  }
  std::sort(hashes.begin(), hashes.end());
  std::optional<PlaceClash> best;
  std::vector<std::size_t> alike;
  for (std::size_t s = 0; s < hashes.size();) {
    std::size_t t = s + 1;
    while (t < hashes.size() && hashes[t].first == hashes[s].first) ++t;
    if (t - s > 1) {
      alike.clear();
      for (std::size_t k = s; k < t; ++k) alike.push_back(hashes[k].second);
      clashAmong(alike, place, best);
    }
    s = t;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::optional<Placed> p = place(i)) fileWhereFolder(i, *p, hashes, place, best);
  }
  return best;
}

Error RefusePlaceClash(const log::LogScope& log, const structures::FileTable& files,
                       structures::PathMapper mapper, std::string_view packRoot) {
  if (!fs::LetterCaseNamesOneFile()) return Error();
  structures::MappedPath where;
  // A name the mapping refuses: the line the entry would give in its turn.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (Error err = mapper.MapInto(files[i].Path, where)) {
      log.with("packedPath", files[i].Path)
          .with("offset", files[i].Offset)
          .withError(err)
          .error("refusing to extract file");
      return err;
    }
  }
  const std::optional<PlaceClash> clash =
      FindPlaceClash(files.size(), [&](std::size_t i) -> std::optional<Placed> {
        if (mapper.MapInto(files[i].Path, where) || where.skip) return std::nullopt;
        std::string_view p = where.filePath;
        if (p.starts_with(packRoot)) p.remove_prefix(packRoot.size());
        while (!p.empty() && isSeparator(p.front())) p.remove_prefix(1);
        std::string_view stored = files[i].Path;
        while (!stored.empty() && stored.back() == '\0') stored.remove_suffix(1);
        return Placed{std::string(p), stored};
      });
  if (!clash) return Error();
  Error err;
  switch (clash->kind) {
    case PlaceClash::Kind::LetterCase:
      err = Error("two entries differ only in letter case; Windows can hold only one of them");
      break;
    case PlaceClash::Kind::SameFile:
      err = Error("two entries unpack to the same file; Windows can hold only one of them");
      break;
    case PlaceClash::Kind::FileWhereFolder:
      err = Error("one entry unpacks to a file where another needs a folder");
      break;
  }
  log.with("packedPath", files[clash->second].Path)
      .with("otherPackedPath", files[clash->first].Path)
      .withError(err)
      .error("can not extract package");
  return err;
}

}  // namespace brimlow::unpack
