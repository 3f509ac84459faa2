#include "pkg/inspect/compare_packs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "internal/base/casefold.h"
#include "internal/structures/cut_short.h"
#include "internal/structures/layout.h"
#include "internal/structures/structures.h"
#include "pkg/inspect/stored_key.h"

namespace brimlow::inspect {

namespace {

using Kind = PackChange::Kind;

// Each pack is read through a buffer of this size.
constexpr std::int64_t kBuffer = std::int64_t{1} << 20;
// A gap between two entries read one after the other that is read through
// rather than sought over: one large read costs less than two.
constexpr std::int64_t kGap = std::int64_t{64} << 10;

constexpr std::size_t kOld = 0;
constexpr std::size_t kNew = 1;

// One pack read forward through a fixed buffer: bytes in the buffer come
// from it, others from one read, after a seek only where the pack does not
// stand there already.
class Window {
 public:
  explicit Window(structures::ByteSource& source) : source_(source) {}

  // The bytes from `offset` on, at least one: a view into the buffer, valid
  // until the next call. On a miss, reads up to `reach()` (past `offset`),
  // at most the buffer's size.
  template <typename Reach>
  Result<std::span<const std::uint8_t>> At(std::int64_t offset, Reach reach) {
    if (offset >= start_ && offset - start_ < static_cast<std::int64_t>(length_)) {
      const auto from = static_cast<std::size_t>(offset - start_);
      return {{buffer_.data() + from, length_ - from}, Error()};
    }
    if (buffer_.empty()) buffer_.resize(static_cast<std::size_t>(kBuffer));
    length_ = 0;
    if (offset != position_) {
      if (const auto s = source_.Seek(offset, structures::Whence::Start); s.err) {
        position_ = -1;
        return {{}, s.err};
      }
    }
    start_ = offset;
    const auto want =
        static_cast<std::size_t>(std::clamp<std::int64_t>(reach() - offset, 1, kBuffer));
    const Result<std::size_t> got = structures::ReadUpTo(source_, buffer_.data(), want);
    if (got.err) {
      position_ = -1;
      return {{}, got.err};
    }
    length_ = got.value;
    position_ = offset + static_cast<std::int64_t>(length_);
    return {{buffer_.data(), length_}, Error()};
  }

 private:
  structures::ByteSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t start_ = 0;      // the offset of buffer_[0]
  std::size_t length_ = 0;      // bytes of buffer_ read
  std::int64_t position_ = -1;  // where the source stands; -1: not known
};

// An entry of one pack and whether an earlier entry of the pack has its
// path.
struct Left {
  std::uint32_t entry;
  bool another;
};

struct Pair {
  std::array<std::uint32_t, 2> entry;  // old, new
};

// <0, 0, >0 as the keys order with letter case folded as Windows folds it.
int foldCompare(const StoredKey& a, const StoredKey& b) {
  if (a.place != b.place) return a.place < b.place ? -1 : 1;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.rest.size() && j < b.rest.size()) {
    const std::uint32_t ka = base::FoldKeyNext(a.rest, i);
    const std::uint32_t kb = base::FoldKeyNext(b.rest, j);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (i < a.rest.size()) return 1;
  if (j < b.rest.size()) return -1;
  return 0;
}

class Comparison {
 public:
  Comparison(structures::ByteSource& oldPack, const Listing& oldListing,
             structures::ByteSource& newPack, const Listing& newListing)
      : listings_{&oldListing, &newListing}, windows_{Window(oldPack), Window(newPack)} {}

  PackComparison run() {
    out_.oldID = std::string(StoredID(*listings_[kOld]));
    out_.newID = std::string(StoredID(*listings_[kNew]));
    folders_[kOld] = structures::PackFolder(out_.oldID);
    folders_[kNew] = structures::PackFolder(out_.newID);
    header();
    headerSaid_ = !out_.changes.empty();
    for (std::size_t side : {kOld, kNew}) {
      const Listing& l = *listings_[side];
      if (const auto cut = structures::FindCutShort(l.files, l.fileSize)) {
        cut_[side] = true;
        add({.kind = Kind::CutShort,
             .old = side == kOld,
             .at = static_cast<std::int64_t>(cut->dataEnd)});
      }
    }
    const std::size_t filesFrom = out_.changes.size();
    match();
    compareData();
    // The files' lines by path: the removed by their old one.
    std::stable_sort(out_.changes.begin() + static_cast<std::ptrdiff_t>(filesFrom),
                     out_.changes.end(), [&](const PackChange& a, const PackChange& b) {
                       const StoredKey ka = keyOfChange(a);
                       const StoredKey kb = keyOfChange(b);
                       return ka < kb || (ka == kb && a.kind < b.kind);
                     });
    for (const PackChange& c : out_.changes) {
      if (c.kind == Kind::Added) {
        ++out_.added;
      } else if (c.kind == Kind::Removed) {
        ++out_.removed;
      } else {
        ++out_.changed;
      }
    }
    return std::move(out_);
  }

 private:
  StoredKey key(std::size_t side, std::uint32_t entry) const {
    return KeyOf(listings_[side]->files[entry].Path, folders_[side]);
  }
  StoredKey keyOfChange(const PackChange& c) const {
    return c.kind == Kind::Removed ? key(kOld, c.oldEntry) : key(kNew, c.newEntry);
  }
  structures::FileRef file(std::size_t side, std::uint32_t entry) const {
    return listings_[side]->files[entry];
  }

  void add(const PackChange& c) { out_.changes.push_back(c); }

  // What the metadata copies say, where both can be read.
  void header() {
    const Listing& o = *listings_[kOld];
    const Listing& n = *listings_[kNew];
    const bool both = o.hasMetadata && !o.metadata.err && n.hasMetadata && !n.metadata.err;
    const structures::Package& op = o.metadata.package;
    const structures::Package& np = n.metadata.package;
    if (both && op.Name != np.Name) add({.kind = Kind::Name});
    if (out_.oldID != out_.newID) add({.kind = Kind::ID});
    if (both && op.Version != np.Version) add({.kind = Kind::Version});
    if (both && op.Author != np.Author) add({.kind = Kind::Author});
  }

  // Entries sorted by key, of one key in table order; the sorts break ties
  // by position rather than being stable sorts, which take a buffer as
  // large as what they sort.
  std::vector<std::uint32_t> byKey(std::size_t side) const {
    std::vector<std::uint32_t> v(listings_[side]->size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint32_t>(i);
    std::sort(v.begin(), v.end(), [&](std::uint32_t a, std::uint32_t b) {
      const StoredKey ka = key(side, a);
      const StoredKey kb = key(side, b);
      return ka < kb || (ka == kb && a < b);
    });
    return v;
  }

  // Pairs the entries of the two packs: by key, then what is left by key
  // with letter case folded; the rest is removed or added.
  void match() {
    std::vector<Left> gone;
    std::vector<Left> came;
    {
      const std::vector<std::uint32_t> o = byKey(kOld);
      const std::vector<std::uint32_t> n = byKey(kNew);
      const auto another = [&](std::size_t side, const std::vector<std::uint32_t>& v,
                               std::size_t i) {
        return i > 0 && key(side, v[i - 1]) == key(side, v[i]);
      };
      std::size_t i = 0;
      std::size_t j = 0;
      while (i < o.size() || j < n.size()) {
        if (j == n.size() || (i < o.size() && key(kOld, o[i]) < key(kNew, n[j]))) {
          gone.push_back({o[i], another(kOld, o, i)});
          ++i;
        } else if (i == o.size() || key(kNew, n[j]) < key(kOld, o[i])) {
          came.push_back({n[j], another(kNew, n, j)});
          ++j;
        } else {
          pair(o[i++], n[j++]);
        }
      }
    }
    const auto byFold = [&](std::size_t side) {
      return [this, side](const Left& a, const Left& b) {
        const StoredKey ka = key(side, a.entry);
        const StoredKey kb = key(side, b.entry);
        const int c = foldCompare(ka, kb);
        return c < 0 || (c == 0 && (ka < kb || (ka == kb && a.entry < b.entry)));
      };
    };
    std::sort(gone.begin(), gone.end(), byFold(kOld));
    std::sort(came.begin(), came.end(), byFold(kNew));
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < gone.size() || j < came.size()) {
      const int c = i == gone.size() ? 1
                    : j == came.size()
                        ? -1
                        : foldCompare(key(kOld, gone[i].entry), key(kNew, came[j].entry));
      if (c < 0) {
        add({.kind = Kind::Removed, .another = gone[i].another, .oldEntry = gone[i].entry});
        ++i;
      } else if (c > 0) {
        add({.kind = Kind::Added, .another = came[j].another, .newEntry = came[j].entry});
        ++j;
      } else {
        add({.kind = Kind::LetterCase, .oldEntry = gone[i].entry, .newEntry = came[j].entry});
        pair(gone[i++].entry, came[j++].entry);
      }
    }
  }

  void pair(std::uint32_t o, std::uint32_t n) {
    // The metadata copies hold what the lines above said.
    if (headerSaid_ && key(kOld, o).place == StoredKey::Place::Metadata &&
        key(kNew, n).place == StoredKey::Place::Metadata) {
      return;
    }
    const std::int64_t size = file(kOld, o).Size;
    if (size != file(kNew, n).Size) {
      add({.kind = Kind::Size, .oldEntry = o, .newEntry = n});
    } else if (size > 0) {
      pairs_.push_back({{o, n}});
    }
  }

  // How far a read for pair `k` at `from` on one side had best reach: to
  // the end of the entries of the next pairs that follow it closely in
  // that pack, at most a buffer.
  // REQUIRES: the pair's entry on that side lies inside its pack or is
  // cut off by its end (its offset and size then add up).
  std::int64_t reach(std::size_t side, std::size_t k, std::int64_t from) const {
    const std::int64_t fileSize = listings_[side]->fileSize;
    const structures::FileRef first = file(side, pairs_[k].entry[side]);
    const std::int64_t limit = from + kBuffer;
    std::int64_t end = first.Offset + first.Size;
    for (std::size_t m = k + 1; m < pairs_.size() && end < limit; ++m) {
      const structures::FileRef f = file(side, pairs_[m].entry[side]);
      // Data past the end is never read, and a forged offset and size
      // need not even add up.
      if (!structures::InsideInput(f.Offset, f.Size, fileSize)) break;
      if (f.Offset < end || f.Offset - end > kGap) break;
      end = f.Offset + f.Size;
    }
    return std::min(end, limit);
  }

  // The bytes of the pairs of one size, in the old pack's offset order:
  // an update keeps its files in the same order, so both packs are read
  // forward.
  void compareData() {
    std::sort(pairs_.begin(), pairs_.end(), [&](const Pair& a, const Pair& b) {
      const std::int64_t oa = file(kOld, a.entry[kOld]).Offset;
      const std::int64_t ob = file(kOld, b.entry[kOld]).Offset;
      const std::int64_t na = file(kNew, a.entry[kNew]).Offset;
      const std::int64_t nb = file(kNew, b.entry[kNew]).Offset;
      return oa < ob || (oa == ob && (na < nb || (na == nb && a.entry < b.entry)));
    });
    for (std::size_t k = 0; k < pairs_.size() && !out_.err; ++k) compareBytes(k);
  }

  void compareBytes(std::size_t k) {
    const Pair& p = pairs_[k];
    std::array<std::int64_t, 2> offset{};
    std::int64_t length = file(kOld, p.entry[kOld]).Size;
    for (std::size_t side : {kOld, kNew}) {
      const structures::FileRef f = file(side, p.entry[side]);
      const std::int64_t fileSize = listings_[side]->fileSize;
      offset[side] = f.Offset;
      if (structures::InsideInput(f.Offset, f.Size, fileSize)) continue;
      if (!cut_[side]) {
        add({.kind = Kind::NotCompared,
             .old = side == kOld,
             .oldEntry = p.entry[kOld],
             .newEntry = p.entry[kNew]});
        return;
      }
      // Up to the cut, which the line of the cut says.
      length = std::min(length, f.Offset >= 0 && f.Offset < fileSize ? fileSize - f.Offset : 0);
    }
    for (std::int64_t done = 0; done < length;) {
      std::array<std::span<const std::uint8_t>, 2> got;
      for (std::size_t side : {kOld, kNew}) {
        const std::int64_t at = offset[side] + done;
        auto r = windows_[side].At(at, [&] { return reach(side, k, at); });
        if (r.err) {
          out_.err = r.err;
          return;
        }
        got[side] = r.value;
      }
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>({static_cast<std::int64_t>(got[kOld].size()),
                                  static_cast<std::int64_t>(got[kNew].size()), length - done}));
      if (std::memcmp(got[kOld].data(), got[kNew].data(), n) != 0) {
        std::size_t at = 0;
        while (got[kOld][at] == got[kNew][at]) ++at;
        add({.kind = Kind::Content,
             .oldEntry = p.entry[kOld],
             .newEntry = p.entry[kNew],
             .at = done + static_cast<std::int64_t>(at)});
        return;
      }
      done += static_cast<std::int64_t>(n);
    }
  }

  std::array<const Listing*, 2> listings_;
  std::array<Window, 2> windows_;
  std::array<std::string, 2> folders_;  // "res://packs/<id>" of each pack's id
  std::array<bool, 2> cut_{};
  bool headerSaid_ = false;
  std::vector<Pair> pairs_;  // of one size, not empty: their bytes are compared
  PackComparison out_;
};

}  // namespace

PackComparison ComparePacks(structures::ByteSource& oldPack, const Listing& oldListing,
                            structures::ByteSource& newPack, const Listing& newListing) {
  return Comparison(oldPack, oldListing, newPack, newListing).run();
}

}  // namespace brimlow::inspect
