#include "pkg/inspect/compare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "internal/structures/structures.h"
#include "pkg/inspect/output.h"
#include "pkg/inspect/stored_key.h"

namespace brimlow::inspect {

namespace {

// Both sides are read through buffers of this size.
constexpr std::size_t kChunk = std::size_t{256} << 10;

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
    const std::string packID(StoredID(listing_));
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
      const StoredKey ka = packKey(a);
      const StoredKey kb = packKey(b);
      return ka < kb || (ka == kb && a < b);
    });
    const auto lowest = [&](const StoredKey& want) {
      return std::lower_bound(byKey.begin(), byKey.end(), want,
                              [&](std::uint32_t i, const StoredKey& k) { return packKey(i) < k; });
    };
    std::vector<bool> matched(listing_.size(), false);
    std::vector<Pair> pairs;
    std::string res;
    std::string rel;
    for (std::size_t f = 0; f < folder_.files->size(); ++f) {
      const StoredKey k = KeyOf(folder_.files->ResPath(f, res), folderPrefix);
      // Entries stored under the file's path in the folder (the metadata
      // copy's is "<id>.json") rather than where packing writes it.
      if (k.place == StoredKey::Place::Metadata) {
        rel.assign(folder_.id).append(".json");
      } else {
        rel.assign(k.rest);
      }
      const StoredKey stray{StoredKey::Place::Elsewhere, rel, rel};
      bool strayed = false;
      for (auto it = lowest(stray); it != byKey.end() && packKey(*it) == stray; ++it) {
        if (matched[*it]) continue;  // the metadata copy's "<id>.json" can be a file's too
        matched[*it] = true;
        strayed = true;
        difference("stored as " + Printable(rel) + ", packing writes " + Printable(res));
      }
      const auto it = lowest(k);
      if (it == byKey.end() || !(packKey(*it) == k) || matched[*it]) {
        if (!strayed) difference("only in the folder: " + Shown(k));
        continue;
      }
      const std::uint32_t entry = *it;
      matched[entry] = true;
      const std::int64_t size = listing_.files[entry].Size;
      if (size != folder_.files->FileSize(f)) {
        difference("size differs: " + Shown(k) + " (folder " +
                   std::to_string(folder_.files->FileSize(f)) + " bytes, pack " +
                   std::to_string(size) + " bytes)");
        continue;
      }
      pairs.push_back({static_cast<std::uint32_t>(f), entry});
    }
    for (std::size_t i = 0; i < listing_.size(); ++i) {
      if (!matched[i]) difference("only in the pack: " + Shown(packKey(i)));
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
  StoredKey packKey(std::size_t i) const { return KeyOf(listing_.files[i].Path, packFolder_); }

  void difference(const std::string& line) {
    ++result_.differences;
    out_ += line;
    out_ += '\n';
  }

  void compareBytes(const Pair& p) {
    const structures::FileRef e = listing_.files[p.entry];
    const StoredKey k = packKey(p.entry);
    if (!structures::InsideInput(e.Offset, e.Size, listing_.fileSize)) {
      difference("content differs: " + Shown(k) + " (its data lies outside the pack)");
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
        difference("content differs: " + Shown(k) + " (first at byte " +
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
