#include "pkg/inspect/check.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/casefold.h"
#include "internal/base/md5.h"
#include "internal/base/path.h"
#include "internal/base/utf8.h"
#include "internal/content/content.h"
#include "internal/platform/fs_limits.h"
#include "internal/structures/cut_short.h"
#include "internal/structures/pack_json.h"
#include "internal/structures/pathmap.h"
#include "internal/structures/structures.h"
#include "internal/utils/closing.h"

namespace brimlow::inspect {

namespace {

using content::ContentCheck;
using content::IsContentChecked;
using content::NewContentCheck;
using structures::FileRef;

// Entry data is read through one buffer of this size.
constexpr std::size_t kReadChunk = std::size_t{128} << 10;
constexpr bool kWindows = path::kNative == path::Style::Windows;
// Where names that differ only in letter case are one file.
constexpr bool kFoldCase = kWindows;

class Reporter {
 public:
  Reporter(const log::LogScope& log, const Listing& listing, CheckResult& result)
      : log_(log), listing_(listing), result_(result) {}

  log::LogScope at(std::size_t i) const {
    return log_.with("packedPath", listing_.files[i].Path)
        .with("FileNum", static_cast<std::uint64_t>(i + 1));
  }
  log::LogScope at(std::size_t i, std::size_t other) const {
    return at(i)
        .with("otherPackedPath", listing_.files[other].Path)
        .with("otherFileNum", static_cast<std::uint64_t>(other + 1));
  }
  void error(const log::LogScope& l, std::string_view message) {
    ++result_.errors;
    l.error(message);
  }
  void warn(const log::LogScope& l, std::string_view message) {
    ++result_.warnings;
    l.warn(message);
  }
  const log::LogScope& log() const { return log_; }
  void letterCase(std::size_t i, std::size_t other) {
    if (!result_.letterCase[0].empty()) return;
    result_.letterCase[0] = listing_.files[other].Path;
    result_.letterCase[1] = listing_.files[i].Path;
  }

 private:
  const log::LogScope& log_;
  const Listing& listing_;
  CheckResult& result_;
};

bool insideFile(const Listing& listing, const FileRef& info) {
  return structures::InsideInput(info.Offset, info.Size, listing.fileSize);
}

// Two entries that would unpack to the same place, or to a file where
// another needs a folder, and names that differ only in letter case.
//
// Every entry's place is kept as a view into the table's own text when its
// path ends the stored path (the usual case), else in a text of its own;
// the places are then sorted with the separator below every other byte, so
// that equal places lie side by side and the places below a file follow
// right after it. Nothing is kept per folder: a deep path has as many
// folders as elements.
class PlaceChecker {
 public:
  PlaceChecker(Reporter& report, const Listing& listing)
      : report_(report), tableText_(listing.files.Text()) {}

  // `path` is the entry's place below the pack's folder, "/"-separated;
  // `unpadded` its stored path less trailing NUL bytes.
  void add(std::size_t entry, std::string_view path, std::string_view unpadded) {
    Place p;
    p.entry = static_cast<std::uint32_t>(entry);
    p.length = static_cast<std::uint32_t>(path.size());
    if (unpadded.size() >= path.size() &&
        sameText(unpadded.substr(unpadded.size() - path.size()), path)) {
      p.at = static_cast<std::uint64_t>(unpadded.data() + unpadded.size() - path.size() -
                                        tableText_.data());
    } else {
      p.at = static_cast<std::uint64_t>(ownText_.size()) | kOwn;
      ownText_.append(path);
    }
    places_.push_back(p);
  }

  // Reports what was found, entry by entry in table order.
  void finish() {
    clashes();
    if (!kFoldCase) letterCase();
    std::stable_sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) {
      return a.entry != b.entry ? a.entry < b.entry : a.kind < b.kind;
    });
    bool caseReported = false;
    for (std::size_t k = 0; k < found_.size(); ++k) {
      const Found& f = found_[k];
      if (k > 0 && found_[k - 1].entry != f.entry) caseReported = false;
      switch (f.kind) {
        case Kind::Same:
          report_.error(report_.at(f.entry, f.other), "two entries unpack to the same file");
          break;
        case Kind::FileWhereFolder:
        case Kind::FolderWhereFile:
          report_.error(report_.at(f.entry, f.other),
                        "entry unpacks to a file where another needs a folder");
          break;
        case Kind::LetterCase:
          if (!caseReported) {
            report_.warn(
                report_.at(f.entry, f.other).with("place", text(f.where).substr(0, f.where.length)),
                "names differ only in letter case");
            report_.letterCase(f.entry, f.other);
            caseReported = true;
          }
          break;
      }
    }
  }

 private:
  static constexpr std::uint64_t kOwn = std::uint64_t{1} << 63;
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  struct Place {
    std::uint64_t at = 0;  // into the table's text, or with kOwn into ownText_
    std::uint32_t length = 0;
    std::uint32_t entry = 0;
  };
  static_assert(sizeof(Place) == 16);

  enum class Kind : std::uint8_t { Same, FileWhereFolder, FolderWhereFile, LetterCase };
  struct Found {
    std::uint32_t entry;  // the entry reported, the later of the two
    std::uint32_t other;
    Kind kind;
    Place where = {};  // for LetterCase: the place, a part of the entry's
  };

  static bool isSeparator(char c) { return c == '/' || (kWindows && c == '\\'); }
  // The order of places: the separator first, then the bytes by value, or
  // with `fold` the characters in the letter case Windows compares names
  // in. Returns the rank of what starts at s[i] and moves i past it.
  static std::uint32_t next(std::string_view s, std::size_t& i, bool fold) {
    if (isSeparator(s[i])) {
      ++i;
      return 0;
    }
    if (!fold) return static_cast<unsigned char>(s[i++]) + 1u;
    return base::FoldKeyNext(s, i) + 1u;
  }
  static bool sameText(std::string_view a, std::string_view b) { return compare(a, b, false) == 0; }
  // <0, 0, >0 as a sorts before, with or after b.
  static int compare(std::string_view a, std::string_view b, bool fold) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
      const std::uint32_t x = next(a, i, fold);
      const std::uint32_t y = next(b, j, fold);
      if (x != y) return x < y ? -1 : 1;
    }
    if (i == a.size() && j == b.size()) return 0;
    return i == a.size() ? -1 : 1;
  }
  // Whether `folder` names a folder of `path`: its elements come first.
  // Folded, a name may take another number of bytes than its match.
  static bool isFolderOf(std::string_view folder, std::string_view path, bool fold) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < folder.size()) {
      if (j >= path.size() || next(folder, i, fold) != next(path, j, fold)) return false;
    }
    return j < path.size() && isSeparator(path[j]);
  }

  std::string_view text(const Place& p) const {
    if (p.at & kOwn) return std::string_view(ownText_).substr(p.at & ~kOwn, p.length);
    return tableText_.substr(p.at, p.length);
  }

  void sortPlaces(bool fold) {
    std::sort(places_.begin(), places_.end(), [&](const Place& a, const Place& b) {
      const int c = compare(text(a), text(b), fold);
      if (c != 0) return c < 0;
      if (fold) {
        const int raw = compare(text(a), text(b), false);
        if (raw != 0) return raw < 0;
      }
      return a.entry < b.entry;
    });
  }

  // Places as the file system compares them. Walking them in order, the
  // files whose place is a folder of the current one are on a stack.
  void clashes() {
    sortPlaces(kFoldCase);
    struct Open {
      std::size_t first;    // its first place in places_
      std::uint32_t entry;  // the earliest entry of this place
      std::uint32_t above;  // the earliest entry of this place and those above
      std::uint32_t below;  // the earliest entry of the places below it
    };
    std::vector<Open> stack;
    const auto close = [&] {
      const Open o = stack.back();
      stack.pop_back();
      if (o.below < o.entry) found_.push_back({o.entry, o.below, Kind::FileWhereFolder});
      if (!stack.empty()) stack.back().below = std::min({stack.back().below, o.below, o.entry});
    };
    for (std::size_t s = 0; s < places_.size();) {
      const std::string_view key = text(places_[s]);
      std::size_t t = s + 1;
      while (t < places_.size() && compare(text(places_[t]), key, kFoldCase) == 0) ++t;
      while (!stack.empty() && !isFolderOf(text(places_[stack.back().first]), key, kFoldCase)) {
        close();
      }
      const std::uint32_t first = places_[s].entry;  // ties are in table order
      const std::uint32_t above = stack.empty() ? kNone : stack.back().above;
      for (std::size_t k = s; k < t; ++k) {
        const std::uint32_t e = places_[k].entry;
        if (k > s) found_.push_back({e, first, Kind::Same});
        if (above < e) found_.push_back({e, above, Kind::FolderWhereFile});
      }
      stack.push_back({s, first, std::min(first, above), kNone});
      s = t;
    }
    while (!stack.empty()) close();
  }

  // Neighbours in letter-case order share the longest places: a place of
  // two of them that is spelled differently is a name differing only in
  // letter case.
  void letterCase() {
    sortPlaces(true);
    for (std::size_t k = 1; k < places_.size(); ++k) {
      const std::string_view a = text(places_[k - 1]);
      const std::string_view b = text(places_[k]);
      // Walk both while they are equal once folded, to the end of the
      // first element they spell differently.
      std::size_t i = 0;
      std::size_t j = 0;
      bool differs = false;
      bool placeEnds = false;
      while (true) {
        const bool endA = i == a.size() || isSeparator(a[i]);
        const bool endB = j == b.size() || isSeparator(b[j]);
        if (differs && (endA || endB)) {
          placeEnds = endA && endB;
          break;
        }
        if (i == a.size() || j == b.size()) break;
        std::size_t ni = i;
        std::size_t nj = j;
        if (next(a, ni, true) != next(b, nj, true)) break;
        if (a.substr(i, ni - i) != b.substr(j, nj - j)) differs = true;
        i = ni;
        j = nj;
      }
      if (!placeEnds) continue;
      const bool bLater = places_[k].entry > places_[k - 1].entry;
      const Place& later = bLater ? places_[k] : places_[k - 1];
      const Place& earlier = bLater ? places_[k - 1] : places_[k];
      Place where = later;
      where.length = static_cast<std::uint32_t>(bLater ? j : i);
      found_.push_back({later.entry, earlier.entry, Kind::LetterCase, where});
    }
  }

  Reporter& report_;
  std::string_view tableText_;
  std::string ownText_;  // places that do not end their stored path
  std::vector<Place> places_;
  std::vector<Found> found_;
};

// The longest name and path the file system takes: a name of at most 255
// bytes (UTF-16 units on Windows); on Linux a folder path shorter than
// PATH_MAX, on Windows a path of at most 32767 UTF-16 units in its long
// form ("\\?\" and the drive).
constexpr std::size_t kMaxName = fs::kMaxNameLength;
constexpr std::size_t kMaxPath = kWindows ? fs::kWindowsMaxPath : fs::kPosixPathMax - 1;
constexpr std::string_view kShortestDest = kWindows ? "\\\\?\\C:\\" : "/";

// The length of `s` in the units the file system counts.
std::size_t nameUnits(std::string_view s) {
  if (!kWindows) return s.size();
  std::size_t units = 0;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (!base::IsContinuation(b)) ++units;  // a character starts
    if (b >= 0xF0) ++units;                 // beyond U+FFFF: two units
  }
  return units;
}

// Why no destination can hold `path` (below the pack's folder), if so.
Error tooLong(std::string_view folderName, std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (nameUnits(path.substr(start, end - start)) > kMaxName) {
      return Error("name is longer than the file system takes");
    }
    start = end + 1;
  }
  // On Linux the file is opened inside its folder: only the folder counts.
  const std::size_t lastSep = path.rfind('/');
  const std::string_view counted =
      kWindows ? path : path.substr(0, lastSep == std::string_view::npos ? 0 : lastSep);
  const std::size_t length = nameUnits(kShortestDest) + nameUnits(folderName) +
                             (counted.empty() ? 0 : 1 + nameUnits(counted));
  if (length > kMaxPath) return Error("path is longer than any destination can hold");
  return Error();
}

// Whether the stored path lies below res://packs/<id>/ of the pack's id,
// also once its "." and ".." elements are resolved.
bool insidePackFolder(const Entry& e, std::string_view unpadded, std::string_view prefix) {
  if (e.kind != PackLevel::Kind::InPack || !unpadded.starts_with(prefix)) return false;
  const std::string rest = path::Clean(unpadded.substr(prefix.size()), path::Style::Posix);
  return rest != ".." && !rest.starts_with("../") && !rest.starts_with("/");
}

// What the Windows build would refuse, checked where it is not native: the
// mapping the Windows build makes (not set up on Windows itself).
Result<structures::PathMapper> windowsMapper(Reporter& report, const Listing& listing) {
  Result<structures::PathMapper> windows;
  if (kWindows) return windows;
  windows = structures::PathMapper::New(listing.packNameErr ? "pack" : listing.packName, "C:\\",
                                        path::Style::Windows);
  if (windows.err) {
    report.warn(report.log().withError(windows.err).with("name", listing.packName),
                "pack file name can not be unpacked on Windows");
    windows = structures::PathMapper::New("pack", "C:\\", path::Style::Windows);
  }
  return windows;
}

// Data that lies outside the input is an error, but only a warning for the
// metadata copy, which brimlow-unpack never reads. In a pack cut short the
// cut was reported once for all the entries it cuts off.
void checkDataInside(Reporter& report, const Listing& listing, std::size_t i, const Entry& e,
                     bool cutShort) {
  if (insideFile(listing, e.info) || cutShort) return;
  const log::LogScope l = report.at(i)
                              .with("offset", e.info.Offset)
                              .with("size", e.info.Size)
                              .with("packageSize", listing.fileSize);
  if (e.skipped) {
    report.warn(l, "file data lies outside the package");
  } else {
    report.error(l, "file data lies outside the package");
  }
}

// Whether brimlow-unpack reads an entry whose data lie outside the file.
bool cutOffRead(const Listing& listing) {
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const Entry e = listing.Describe(i);
    if (!e.skipped && !insideFile(listing, e.info)) return true;
  }
  return false;
}

// Whether brimlow-unpack refuses the entry's name, and whether it is UTF-8.
void checkName(Reporter& report, std::size_t i, const Entry& e, std::string_view unpadded) {
  if (e.refused) report.error(report.at(i).withError(e.refused), "entry can not be unpacked");
  if (!base::IsValidUTF8(unpadded)) {
    // Written as it is on Linux; Windows can not store it.
    if (kWindows) {
      report.error(report.at(i), "file name is not UTF-8");
    } else {
      report.warn(report.at(i), "file name is not UTF-8");
    }
  }
}

// Where an entry that brimlow-unpack takes would land: a path the file
// system takes, below the pack's folder (a metadata copy written as a file
// has its own warning), not where another entry lands.
void checkPlace(Reporter& report, const Listing& listing, std::size_t i, const Entry& e,
                std::string_view unpadded, std::string_view expectedPrefix, PlaceChecker& places) {
  if (const Error err = tooLong(listing.packNameErr ? "pack" : listing.packName, e.path)) {
    report.error(report.at(i).withError(err), "entry can not be unpacked");
  }
  if (e.kind != PackLevel::Kind::Metadata && !insidePackFolder(e, unpadded, expectedPrefix)) {
    report.warn(report.at(i).with("expectedPrefix", expectedPrefix),
                "file lies outside the pack's folder");
  }
  places.add(i, e.path, unpadded);
}

// The entry's name as the Windows build would map it.
void checkOnWindows(Reporter& report, std::size_t i, const Entry& e,
                    Result<structures::PathMapper>& windows) {
  if (kWindows || windows.err) return;
  const Result<structures::MappedPath> w = windows.value.Map(e.info.Path);
  if (w.err) {
    report.warn(report.at(i).withError(w.err), "name can not be unpacked on Windows");
  } else if (e.info.Path.find('\\') != std::string::npos) {
    report.warn(report.at(i), "name holds a backslash, a folder separator on Windows");
  }
}

void checkEntries(Reporter& report, const Listing& listing, bool cutShort) {
  Result<structures::PathMapper> windows = windowsMapper(report, listing);
  const std::string id = listing.PackID();
  const std::string expectedPrefix = structures::PackFolder(id) + "/";
  PlaceChecker places(report, listing);

  for (std::size_t i = 0; i < listing.size(); ++i) {
    const Entry e = listing.Describe(i);
    checkDataInside(report, listing, i, e, cutShort);
    // A metadata copy the unpacker does not recognise (NUL padding, an id
    // it takes as a folder) is written like any other file, and takes a
    // place like any other.
    if (e.kind == PackLevel::Kind::Metadata && !e.skipped && !e.refused) {
      report.warn(report.at(i), "metadata copy is unpacked as a file");
    }
    if (e.skipped) continue;
    const std::string_view unpadded = e.info.Path.substr(0, e.info.Path.size() - e.trailingNuls);
    checkName(report, i, e, unpadded);
    if (e.refused) continue;
    checkPlace(report, listing, i, e, unpadded, expectedPrefix, places);
    checkOnWindows(report, i, e, windows);
  }
  places.finish();
}

// Entries by the start of their data; the table has at most 2^32 - 1 entries.
template <typename Keep>
std::vector<std::uint32_t> byOffset(const Listing& listing, Keep keep) {
  std::vector<std::uint32_t> order;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (keep(i)) order.push_back(static_cast<std::uint32_t>(i));
  }
  const auto& files = listing.files;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return files[a].Offset < files[b].Offset;
  });
  return order;
}

void checkOverlaps(Reporter& report, const Listing& listing) {
  const auto& files = listing.files;
  const std::vector<std::uint32_t> order = byOffset(
      listing, [&](std::size_t i) { return files[i].Size > 0 && insideFile(listing, files[i]); });
  std::int64_t furthest = 0;  // end of the data seen so far
  std::size_t furthestEntry = 0;
  for (const std::uint32_t i : order) {
    const FileRef e = files[i];
    const std::int64_t end = e.Offset + e.Size;
    if (e.Offset < listing.tableEnd && end > listing.packStart) {
      report.warn(report.at(i), "file data overlaps the file table");
    }
    if (e.Offset < furthest) {
      report.warn(report.at(i, furthestEntry), "file data overlaps another entry");
    }
    if (end > furthest) {
      furthest = end;
      furthestEntry = i;
    }
  }
}

void checkMetadata(Reporter& report, const Listing& listing, std::size_t i, std::string_view data) {
  Metadata m;
  ParseMetadata(data, m);
  if (m.err) {
    report.warn(report.at(i).withError(m.err), "metadata copy does not parse");
    return;
  }
  const std::string id = listing.PackID();
  const std::string_view pathId = SplitPackLevel(listing.files[i].Path).id;
  if (m.package.ID != pathId || pathId != id) {
    report.warn(report.at(i).with("id", m.package.ID).with("pathId", pathId).with("packId", id),
                "metadata copy id differs from the paths");
  }
}

// Whether entry `i` is a metadata copy.
bool isMetadata(const Listing& listing, std::size_t i) {
  return SplitPackLevel(listing.files[i].Path).kind == PackLevel::Kind::Metadata;
}

// Whether the data of entry `i` is loaded by the host by its kind (images,
// JSON documents) and so checked for content. The metadata copy is looked
// at on its own.
bool isLoadable(const Listing& listing, std::size_t i) {
  return !isMetadata(listing, i) && IsContentChecked(listing.files[i].Path);
}

// The entries whose data is read, in offset order: those whose digest is
// set, those loaded by their kind, and the metadata copies that are small
// enough to read (a larger one is reported here).
std::vector<std::uint32_t> entriesToRead(Reporter& report, const Listing& listing) {
  return byOffset(listing, [&](std::size_t i) {
    const FileRef e = listing.files[i];
    if (!insideFile(listing, e)) return false;
    const bool hasMd5 = !IsZeroMd5(StoredMd5(e));
    const bool metadata = isMetadata(listing, i);
    if (metadata && e.Size > kMaxMetadataSize) {
      report.warn(report.at(i).withError(Error("metadata copy is too large")),
                  "metadata copy can not be read");
      return hasMd5;
    }
    return metadata || hasMd5 || isLoadable(listing, i);
  });
}

// What is made of one entry's data while it is read.
struct DataChecks {
  bool hasMd5 = false;
  base::Md5 md5;
  std::unique_ptr<ContentCheck> content;
  bool looking = false;  // the content check wants more bytes
  bool keep = false;     // the data is a copy of pack.json, kept whole
  std::string kept;
};

// Reads entry `e` from where the input stands, chunk by chunk, for as long
// as a check wants its bytes; returns how many bytes were read.
Result<std::int64_t> readData(structures::ByteSource& r, const FileRef& e,
                              std::vector<std::uint8_t>& chunk, DataChecks& c) {
  std::int64_t done = 0;
  while (done < e.Size && (c.hasMd5 || c.keep || c.looking)) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), e.Size - done));
    if (Error err = structures::ReadFull(r, chunk.data(), n)) return {done, err};
    if (c.hasMd5) c.md5.Update(chunk.data(), n);
    if (c.looking) c.looking = c.content->Feed({chunk.data(), n});
    if (c.keep) c.kept.append(reinterpret_cast<const char*>(chunk.data()), n);
    done += static_cast<std::int64_t>(n);
  }
  return {done, Error()};
}

// Reports what the checks found once the entry's data was read.
void reportData(Reporter& report, const Listing& listing, std::size_t i, bool metadata,
                DataChecks& c) {
  const auto stored = StoredMd5(listing.files[i]);
  if (c.hasMd5) {
    const auto actual = c.md5.Final();
    // The data is not what its writer stored: it is corrupt.
    if (actual != stored) {
      report.error(report.at(i)
                       .with("md5", structures::HexMd5(stored))
                       .with("actualMd5", structures::HexMd5(actual)),
                   "md5 does not match the file data");
    }
  }
  std::string reason = c.content ? c.content->Finish() : "";
  const std::string note = reason.empty() && c.content ? c.content->Note() : "";
  if (reason.empty() && c.keep) reason = structures::PackJSONMembersMissing(c.kept);
  if (!reason.empty()) report.warn(report.at(i).with("reason", reason), "file will not load");
  if (!note.empty()) report.warn(report.at(i).with("reason", note), kLoadsOtherwise);
  if (c.keep && metadata) checkMetadata(report, listing, i, c.kept);
}

// Reads the data of the entries entriesToRead names, in offset order,
// seeking only where an entry does not start where the last one ended.
void checkData(Reporter& report, structures::ByteSource& r, const Listing& listing) {
  const std::vector<std::uint32_t> order = entriesToRead(report, listing);
  std::vector<std::uint8_t> chunk;
  std::int64_t at = -1;  // where the input stands; -1: not known
  for (const std::uint32_t i : order) {
    const FileRef e = listing.files[i];
    const bool metadata = isMetadata(listing, i);
    if (at != e.Offset) {
      if (const auto s = r.Seek(e.Offset, structures::Whence::Start); s.err) {
        report.error(report.at(i).withError(s.err), "can not read file data");
        at = -1;
        continue;
      }
      at = e.Offset;
    }
    if (chunk.empty() && e.Size > 0) chunk.resize(kReadChunk);
    DataChecks c;
    c.hasMd5 = !IsZeroMd5(StoredMd5(e));
    if (isLoadable(listing, i))
      c.content = NewContentCheck(e.Path, static_cast<std::uint64_t>(e.Size));
    c.looking = c.content != nullptr;
    c.keep = (metadata || structures::IsPackJSONCopy(e.Path)) && e.Size <= kMaxMetadataSize;
    const Result<std::int64_t> done = readData(r, e, chunk, c);
    if (done.err) {
      report.error(report.at(i).withError(done.err), "can not read file data");
      at = -1;
      continue;
    }
    at = done.value == e.Size ? at + e.Size : -1;  // the rest of the entry was not needed
    reportData(report, listing, i, metadata, c);
  }
}

}  // namespace

CheckResult Check(const log::LogScope& log, structures::ByteSource& r, const Listing& listing) {
  CheckResult result;
  Reporter report(log, listing, result);
  if (listing.packNameErr) {
    report.error(log.withError(listing.packNameErr).with("name", listing.packName),
                 "pack file name can not be unpacked");
  }
  if (!listing.hasMetadata) report.warn(log, "pack has no metadata copy");
  // A pack cut short: one line for every entry it cuts off.
  const std::optional<structures::CutShort> cut =
      structures::FindCutShort(listing.files, listing.fileSize);
  if (cut) {
    const log::LogScope l =
        log.with("packageSize", listing.fileSize)
            .with("dataEnd", cut->dataEnd)
            .with("entriesCutOff", cut->entries)
            .with("reason",
                  progress::CutShort(static_cast<std::uint64_t>(listing.fileSize), cut->dataEnd));
    // As for one entry: an error when brimlow-unpack reads an entry cut
    // off, a warning when it skips every one of them.
    if (cutOffRead(listing)) {
      report.error(l, "pack is cut short");
    } else {
      report.warn(l, "pack is cut short");
    }
  }
  checkEntries(report, listing, cut.has_value());
  checkOverlaps(report, listing);
  checkData(report, r, listing);
  log.with("errors", static_cast<std::uint64_t>(result.errors))
      .with("warnings", static_cast<std::uint64_t>(result.warnings))
      .info("check complete");
  return result;
}

}  // namespace brimlow::inspect
