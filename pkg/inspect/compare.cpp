#include "pkg/inspect/compare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "internal/structures/structures.h"
#include "pkg/inspect/output.h"

namespace brimlow::inspect {

namespace {

// Both sides are read through buffers of this size.
constexpr std::size_t kChunk = std::size_t{256} << 10;

std::string_view withoutPadding(std::string_view stored) {
  while (!stored.empty() && stored.back() == '\0') stored.remove_suffix(1);
  return stored;
}

// Where a stored path lies against the paths packing writes for one id:
// the metadata copy res://packs/<id>.json, a file below res://packs/<id>/,
// or elsewhere, where packing writes nothing. Trailing NUL bytes are not
// part of the path.
struct Key {
  enum class Place : std::uint8_t { Metadata, InPack, Elsewhere };
  Place place = Place::Elsewhere;
  std::string_view rest;  // below res://packs/<id>/, or the whole path when elsewhere
  std::string_view path;  // the whole path
};

bool operator<(const Key& a, const Key& b) {
  return a.place < b.place || (a.place == b.place && a.rest < b.rest);
}
bool operator==(const Key& a, const Key& b) { return a.place == b.place && a.rest == b.rest; }

// `folder` is "res://packs/<id>"; the key holds views into `stored`.
Key key(std::string_view stored, std::string_view folder) {
  stored = withoutPadding(stored);
  if (stored.size() == folder.size() + 5 && stored.starts_with(folder) &&
      stored.ends_with(".json")) {
    return {Key::Place::Metadata, {}, stored};
  }
  if (stored.size() > folder.size() && stored.starts_with(folder) && stored[folder.size()] == '/') {
    return {Key::Place::InPack, stored.substr(folder.size() + 1), stored};
  }
  return {Key::Place::Elsewhere, stored, stored};
}

std::string shown(const Key& k) {
  switch (k.place) {
    case Key::Place::Metadata: return "pack.json (the metadata copy)";
    case Key::Place::InPack: return Printable(k.rest);
    case Key::Place::Elsewhere: break;
  }
  return k.path.empty() ? std::string("(an empty path)") : Printable(k.path);
}

// The id the pack's paths are stored below, as brimlow-pack writes it:
// the name of the first metadata copy (res://packs/<id>.json), else the
// first element below res://packs/ of the first entry with one; "" when
// no entry lies there. Ids brimlow-unpack does not recognise are found
// too: the packer takes them. A view into the listing's table.
std::string_view storedID(const Listing& listing) {
  constexpr std::string_view kPacks = "res://packs/";
  constexpr std::string_view kJson = ".json";
  std::string_view first;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    std::string_view p = withoutPadding(listing.files[i].Path);
    if (!p.starts_with(kPacks)) continue;
    p.remove_prefix(kPacks.size());
    const std::size_t slash = p.find('/');
    if (slash == std::string_view::npos) {
      if (p.size() > kJson.size() && p.ends_with(kJson)) {
        return p.substr(0, p.size() - kJson.size());
      }
    } else if (first.empty() && slash > 0) {
      first = p.substr(0, slash);
    }
  }
  return first;
}

// Indexes of 32 bits: a pack holds at most 2^32 - 1 entries, and a folder
// list of more files would not fit in memory first. Half the size of two
// size_t, at 200,000 files that is 1.6 MiB less.
struct Pair {
  std::uint32_t file;   // in the folder's list
  std::uint32_t entry;  // in the listing
};

class Comparison {
 public:
  Comparison(const FolderSide& folder, structures::ByteSource& pack, const Listing& listing,
             std::string& out)
      : folder_(folder), pack_(pack), listing_(listing), out_(out) {}

  CompareResult run() {
    if (folder_.refused) {
      difference("the folder cannot be packed: " + Printable(folder_.refused.message()));
    }
    const std::string packID(storedID(listing_));
    if (packID != folder_.id) {
      difference("id differs: folder " + Printable(folder_.id) + ", pack " + Printable(packID));
    }
    // Pack entries sorted by their key (views into the table's own text);
    // of entries with the same key the first in the table is the one a
    // folder file can match, a second is extra. The sorts here break ties
    // by position rather than being stable sorts: those take a buffer as
    // large as what they sort.
    packFolder_ = structures::PackFolder(packID);
    const std::string folderPrefix = structures::PackFolder(folder_.id);
    std::vector<std::uint32_t> byKey(listing_.size());
    for (std::size_t i = 0; i < byKey.size(); ++i) byKey[i] = static_cast<std::uint32_t>(i);
    std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) {
      const Key ka = packKey(a);
      const Key kb = packKey(b);
      return ka < kb || (ka == kb && a < b);
    });
    const auto lowest = [&](const Key& want) {
      return std::lower_bound(byKey.begin(), byKey.end(), want,
                              [&](std::uint32_t i, const Key& k) { return packKey(i) < k; });
    };
    std::vector<bool> matched(listing_.size(), false);
    std::vector<Pair> pairs;
    std::string res;
    std::string rel;
    for (std::size_t f = 0; f < folder_.files->size(); ++f) {
      const Key k = key(folder_.files->ResPath(f, res), folderPrefix);
      // Entries stored under the file's path in the folder (the metadata
      // copy's is "<id>.json") rather than where packing writes it.
      if (k.place == Key::Place::Metadata) {
        rel.assign(folder_.id).append(".json");
      } else {
        rel.assign(k.rest);
      }
      const Key stray{Key::Place::Elsewhere, rel, rel};
      bool strayed = false;
      for (auto it = lowest(stray); it != byKey.end() && packKey(*it) == stray; ++it) {
        if (matched[*it]) continue;  // the metadata copy's "<id>.json" can be a file's too
        matched[*it] = true;
        strayed = true;
        difference("stored as " + Printable(rel) + ", packing writes " + Printable(res));
      }
      const auto it = lowest(k);
      if (it == byKey.end() || !(packKey(*it) == k) || matched[*it]) {
        if (!strayed) difference("only in the folder: " + shown(k));
        continue;
      }
      const std::uint32_t entry = *it;
      matched[entry] = true;
      const std::int64_t size = listing_.files[entry].Size;
      if (size != folder_.files->FileSize(f)) {
        difference("size differs: " + shown(k) + " (folder " +
                   std::to_string(folder_.files->FileSize(f)) + " bytes, pack " +
                   std::to_string(size) + " bytes)");
        continue;
      }
      pairs.push_back({static_cast<std::uint32_t>(f), entry});
    }
    for (std::size_t i = 0; i < listing_.size(); ++i) {
      if (!matched[i]) difference("only in the pack: " + shown(packKey(i)));
    }
    std::sort(pairs.begin(), pairs.end(), [&](const Pair& a, const Pair& b) {
      const std::int64_t oa = listing_.files[a.entry].Offset;
      const std::int64_t ob = listing_.files[b.entry].Offset;
      return oa < ob || (oa == ob && a.file < b.file);
    });
    for (const Pair& p : pairs) {
      if (result_.err) break;
      compareBytes(p);
    }
    return result_;
  }

 private:
  Key packKey(std::size_t i) const { return key(listing_.files[i].Path, packFolder_); }

  void difference(const std::string& line) {
    ++result_.differences;
    out_ += line;
    out_ += '\n';
  }

  void compareBytes(const Pair& p) {
    const structures::FileRef e = listing_.files[p.entry];
    const Key k = packKey(p.entry);
    if (!structures::InsideInput(e.Offset, e.Size, listing_.fileSize)) {
      difference("content differs: " + shown(k) + " (its data lies outside the pack)");
      return;
    }
    Result<File> file = folder_.open(p.file);
    if (file.err) {
      result_.err = file.err;
      return;
    }
    if (const auto s = pack_.Seek(e.Offset, structures::Whence::Start); s.err) {
      result_.err = s.err;
      return;
    }
    if (mine_.empty()) {
      mine_.resize(kChunk);
      theirs_.resize(kChunk);
    }
    for (std::int64_t done = 0; done < e.Size;) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), e.Size - done));
      if (Error err = file.value.ReadFull(mine_.data(), n)) {
        result_.err = err;
        return;
      }
      if (Error err = structures::ReadFull(pack_, theirs_.data(), n)) {
        result_.err = err;
        return;
      }
      if (std::memcmp(mine_.data(), theirs_.data(), n) != 0) {
        std::size_t at = 0;
        while (mine_[at] == theirs_[at]) ++at;
        difference("content differs: " + shown(k) + " (first at byte " +
                   std::to_string(done + static_cast<std::int64_t>(at)) + ")");
        return;
      }
      done += static_cast<std::int64_t>(n);
    }
    (void)file.value.Close();
  }

  const FolderSide& folder_;
  structures::ByteSource& pack_;
  const Listing& listing_;
  std::string& out_;
  std::string packFolder_;  // "res://packs/<id>" of the pack's id
  std::vector<std::uint8_t> mine_;
  std::vector<std::uint8_t> theirs_;
  CompareResult result_;
};

}  // namespace

CompareResult Compare(const FolderSide& folder, structures::ByteSource& pack,
                      const Listing& listing, std::string& out) {
  return Comparison(folder, pack, listing, out).run();
}

}  // namespace brimlow::inspect
