#include "pkg/inspect/compare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "pkg/inspect/output.h"

namespace brimlow::inspect {

namespace {

// Both sides are read through buffers of this size.
constexpr std::size_t kChunk = std::size_t{256} << 10;

// The path below res://packs/<id>/ ("" for the metadata copy
// res://packs/<id>.json), or the whole stored path when it lies elsewhere;
// trailing NUL bytes are not part of it.
// `folder` is "res://packs/<id>"; the key is a view into `stored`.
std::string_view key(std::string_view stored, std::string_view folder) {
  while (!stored.empty() && stored.back() == '\0') stored.remove_suffix(1);
  if (stored.size() == folder.size() + 5 && stored.starts_with(folder) &&
      stored.ends_with(".json")) {
    return {};
  }
  if (stored.size() > folder.size() && stored.starts_with(folder) && stored[folder.size()] == '/') {
    return stored.substr(folder.size() + 1);
  }
  return stored;
}

std::string shown(std::string_view k) {
  return k.empty() ? std::string("pack.json (the metadata copy)") : Printable(k);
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
    const std::string packID = listing_.PackID();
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
      const int order = packKey(a).compare(packKey(b));
      return order < 0 || (order == 0 && a < b);
    });
    std::vector<bool> matched(listing_.size(), false);
    std::vector<Pair> pairs;
    std::string res;
    for (std::size_t f = 0; f < folder_.files->size(); ++f) {
      const std::string_view k = key(folder_.files->ResPath(f, res), folderPrefix);
      const auto it = std::lower_bound(
          byKey.begin(), byKey.end(), k,
          [&](std::uint32_t i, std::string_view want) { return packKey(i) < want; });
      if (it == byKey.end() || packKey(*it) != k || matched[*it]) {
        difference("only in the folder: " + shown(k));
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
  std::string_view packKey(std::size_t i) const { return key(listing_.files[i].Path, packFolder_); }

  void difference(const std::string& line) {
    ++result_.differences;
    out_ += line;
    out_ += '\n';
  }

  void compareBytes(const Pair& p) {
    const structures::FileRef e = listing_.files[p.entry];
    const std::string_view k = packKey(p.entry);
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
