#include "pkg/inspect/check.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/structures/structures.h"
#include "internal/utils/casefold.h"
#include "internal/utils/md5.h"
#include "internal/utils/path.h"
#include "internal/utils/utf8.h"
#include "pkg/inspect/content.h"
#include "pkg/inspect/pack_json.h"
#include "pkg/unpack/pathmap.h"

namespace brimlow::inspect {

namespace {

// Entry data is read through one buffer of this size.
constexpr std::size_t kReadChunk = std::size_t{128} << 10;
// Where names that differ only in letter case are one file.
constexpr bool kFoldCase = path::kNative == path::Style::Windows;

class Reporter {
 public:
  Reporter(const log::LogScope& log, const Listing& listing, CheckResult& result)
      : log_(log), listing_(listing), result_(result) {}

  log::LogScope at(const Entry& e) const {
    return log_.with("packedPath", e.info.Path).with("FileNum", e.fileNum);
  }
  log::LogScope at(const Entry& e, std::size_t other) const {
    const Entry& o = listing_.entries[other];
    return at(e).with("otherPackedPath", o.info.Path).with("otherFileNum", o.fileNum);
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

 private:
  const log::LogScope& log_;
  const Listing& listing_;
  CheckResult& result_;
};

bool insideFile(const Listing& listing, const structures::FileInfo& info) {
  return info.Offset >= 0 && info.Size >= 0 && info.Offset <= listing.fileSize &&
         info.Size <= listing.fileSize - info.Offset;
}

// FNV-1a, fed one byte at a time, so that the hash of every folder prefix
// of a path comes in one pass over it.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;
std::uint64_t hashStep(std::uint64_t h, char c) {
  return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
}
// The same for the text in the letter case Windows compares names in: a
// character is fed at its first byte.
std::uint64_t hashFoldedStep(std::uint64_t h, std::string_view s, std::size_t i) {
  const std::uint32_t key = utils::FoldKeyAt(s, i);
  return key == utils::kFoldContinues ? h : (h ^ key) * 0x100000001b3ull;
}

// The leading part of `path` with as many elements as `like` has, if it
// has that many: letter case may change how many bytes a name takes.
std::optional<std::string_view> leadingElements(std::string_view path, std::string_view like) {
  std::size_t end = 0;
  for (const char c : like) {
    if (c != '/') continue;
    end = path.find('/', end);
    if (end == std::string_view::npos) return std::nullopt;
    ++end;
  }
  return path.substr(0, std::min(path.find('/', end), path.size()));
}

// Two entries that would unpack to the same place, or to a file where
// another needs a folder, and names that differ only in letter case.
// Places are keyed by the hash of their path, confirmed by comparing the
// text on a hit: a deep path has as many folders as elements, and keeping
// each as text would cost the square of its length.
class PlaceChecker {
 public:
  PlaceChecker(Reporter& report, const Listing& listing) : report_(report), listing_(listing) {}

  void add(std::size_t index) {
    const Entry& e = listing_.entries[index];
    const std::string& p = e.path;
    bool clashReported = false;
    bool caseReported = false;
    std::uint64_t h = kHashStart;     // of the path as the file system compares it
    std::uint64_t hRaw = kHashStart;  // of the path as written
    std::uint64_t hFolded = kHashStart;
    for (std::size_t i = 0; i <= p.size(); ++i) {
      if (i == p.size() || p[i] == '/') {
        const std::string_view place(p.data(), i);
        const bool whole = i == p.size();
        if (whole) {
          if (const auto f = find(files_, h, place, false)) {
            report_.error(report_.at(e, *f), "two entries unpack to the same file");
          } else if (const auto d = find(folders_, h, place, true)) {
            report_.error(report_.at(e, *d),
                          "entry unpacks to a file where another needs a folder");
          } else {
            files_.emplace(h, index);
          }
        } else {
          if (!clashReported) {
            if (const auto f = find(files_, h, place, false)) {
              report_.error(report_.at(e, *f),
                            "entry unpacks to a file where another needs a folder");
              clashReported = true;
            }
          }
          folders_.emplace(h, index);
        }
        if (!kFoldCase && !caseReported) {
          const auto [it, added] = folded_.emplace(hFolded, std::make_pair(hRaw, index));
          if (!added && it->second.first != hRaw) {
            const std::string& other = listing_.entries[it->second.second].path;
            const auto same = leadingElements(other, place);
            if (same && utils::EqualFold(*same, place)) {
              report_.warn(report_.at(e, it->second.second).with("place", place),
                           "names differ only in letter case");
              caseReported = true;
            }
          }
        }
        if (whole) break;
      }
      h = kFoldCase ? hashFoldedStep(h, p, i) : hashStep(h, p[i]);
      hRaw = hashStep(hRaw, p[i]);
      hFolded = hashFoldedStep(hFolded, p, i);
    }
  }

 private:
  using Places = std::unordered_map<std::uint64_t, std::size_t>;

  // The entry recorded under `h` when its path is `place` (or, for a
  // folder, begins with `place` and a separator).
  std::optional<std::size_t> find(const Places& places, std::uint64_t h, std::string_view place,
                                  bool folder) const {
    const auto it = places.find(h);
    if (it == places.end()) return std::nullopt;
    std::string_view other = listing_.entries[it->second].path;
    if (folder) {
      const auto part = leadingElements(other, place);
      if (!part || part->size() == other.size()) return std::nullopt;
      other = *part;
    }
    const bool same = kFoldCase ? utils::EqualFold(other, place) : other == place;
    if (!same) return std::nullopt;
    return it->second;
  }

  Reporter& report_;
  const Listing& listing_;
  Places files_;
  Places folders_;
  // hash of a place with case folded -> (hash as written, entry), for the
  // names that differ only in letter case
  std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::size_t>> folded_;
};

// The pack's id: the one of its metadata copy, else that of its first file
// below res://packs/<id>/.
std::string packID(const Listing& listing) {
  if (listing.hasMetadata) return listing.entries[listing.metadata.entry].id;
  for (const Entry& e : listing.entries) {
    if (e.kind == PackLevel::Kind::InPack) return e.id;
  }
  return "";
}

// Whether the stored path lies below res://packs/<id>/ of the pack's id,
// also once its "." and ".." elements are resolved.
bool insidePackFolder(const Entry& e, std::string_view unpadded, std::string_view prefix) {
  if (e.kind != PackLevel::Kind::InPack || !unpadded.starts_with(prefix)) return false;
  const std::string rest = path::Clean(unpadded.substr(prefix.size()), path::Style::Posix);
  return rest != ".." && !rest.starts_with("../") && !rest.starts_with("/");
}

void checkEntries(Reporter& report, const Listing& listing) {
  // What the Windows build would refuse, checked where it is not native.
  Result<unpack::PathMapper> windows;
  if (path::kNative != path::Style::Windows) {
    windows = unpack::PathMapper::New(listing.packNameErr ? "pack" : listing.packName, "C:\\",
                                      path::Style::Windows);
    if (windows.err) {
      report.warn(report.log().withError(windows.err).with("name", listing.packName),
                  "pack file name can not be unpacked on Windows");
      windows = unpack::PathMapper::New("pack", "C:\\", path::Style::Windows);
    }
  }
  const std::string id = packID(listing);
  const std::string expectedPrefix = "res://packs/" + id + "/";
  PlaceChecker places(report, listing);

  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const Entry& e = listing.entries[i];
    if (!insideFile(listing, e.info)) {
      report.error(report.at(e)
                       .with("offset", e.info.Offset)
                       .with("size", e.info.Size)
                       .with("packageSize", listing.fileSize),
                   "file data lies outside the package");
    }
    if (e.kind == PackLevel::Kind::Metadata) {
      if (!e.skipped && !e.refused) report.warn(report.at(e), "metadata copy is unpacked as a file");
      continue;
    }
    if (e.skipped) continue;
    if (e.refused) report.error(report.at(e).withError(e.refused), "entry can not be unpacked");
    const std::string_view unpadded =
        std::string_view(e.info.Path).substr(0, e.info.Path.size() - e.trailingNuls);
    if (!utils::IsValidUTF8(unpadded)) report.error(report.at(e), "file name is not UTF-8");
    if (e.refused) continue;
    if (!insidePackFolder(e, unpadded, expectedPrefix)) {
      report.warn(report.at(e).with("expectedPrefix", expectedPrefix),
                  "file lies outside the pack's folder");
    }
    places.add(i);
    if (path::kNative != path::Style::Windows && !windows.err) {
      const Result<unpack::MappedPath> w = windows.value.Map(e.info.Path);
      if (w.err) {
        report.warn(report.at(e).withError(w.err), "name can not be unpacked on Windows");
      } else if (e.info.Path.find('\\') != std::string::npos) {
        report.warn(report.at(e), "name holds a backslash, a folder separator on Windows");
      }
    }
  }
}

void checkOverlaps(Reporter& report, const Listing& listing) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const auto& info = listing.entries[i].info;
    if (info.Size > 0 && insideFile(listing, info)) order.push_back(i);
  }
  const auto& entries = listing.entries;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].info.Offset < entries[b].info.Offset;
  });
  std::int64_t furthest = 0;  // end of the data seen so far
  std::size_t furthestEntry = 0;
  for (std::size_t i : order) {
    const Entry& e = entries[i];
    const std::int64_t end = e.info.Offset + e.info.Size;
    if (e.info.Offset < listing.tableEnd && end > listing.packStart) {
      report.warn(report.at(e), "file data overlaps the file table");
    }
    if (e.info.Offset < furthest) {
      report.warn(report.at(e, furthestEntry), "file data overlaps another entry");
    }
    if (end > furthest) {
      furthest = end;
      furthestEntry = i;
    }
  }
}

void checkMetadata(Reporter& report, const Listing& listing, const Entry& e,
                   std::string_view data) {
  Metadata m;
  ParseMetadata(data, m);
  if (m.err) {
    report.warn(report.at(e).withError(m.err), "metadata copy does not parse");
    return;
  }
  const std::string id = packID(listing);
  if (m.package.ID != e.id || e.id != id) {
    report.warn(report.at(e).with("id", m.package.ID).with("pathId", e.id).with("packId", id),
                "metadata copy id differs from the paths");
  }
}

// Whether the host loads the entry by its kind (the metadata copy is
// looked at on its own).
bool loadable(const Entry& e) {
  return e.kind != PackLevel::Kind::Metadata && !e.refused &&
         NewContentCheck(e.info.Path, 0) != nullptr;
}

// Reads the data of the entries whose digest is set, of those the host
// loads by their kind, and of the metadata copies, in offset order.
void checkData(Reporter& report, unpack::ByteSource& r, const Listing& listing) {
  const auto& entries = listing.entries;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!insideFile(listing, e.info)) continue;
    const bool hasMd5 = !IsZeroMd5(StoredMd5(e.info));
    if (e.kind == PackLevel::Kind::Metadata && e.info.Size > kMaxMetadataSize) {
      report.warn(report.at(e).withError(Error("metadata copy is too large")),
                  "metadata copy can not be read");
      if (hasMd5) order.push_back(i);
    } else if (e.kind == PackLevel::Kind::Metadata || hasMd5 || loadable(e)) {
      order.push_back(i);
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].info.Offset < entries[b].info.Offset;
  });

  std::vector<std::uint8_t> chunk;
  std::int64_t at = -1;  // where the input stands; -1: not known
  for (std::size_t i : order) {
    const Entry& e = entries[i];
    const bool metadata = e.kind == PackLevel::Kind::Metadata;
    const auto stored = StoredMd5(e.info);
    if (at != e.info.Offset) {
      if (const auto s = r.Seek(e.info.Offset, unpack::Whence::Start); s.err) {
        report.error(report.at(e).withError(s.err), "can not read file data");
        at = -1;
        continue;
      }
      at = e.info.Offset;
    }
    if (chunk.empty() && e.info.Size > 0) chunk.resize(kReadChunk);
    const bool hasMd5 = !IsZeroMd5(stored);
    utils::Md5 md5;
    std::unique_ptr<ContentCheck> content =
        loadable(e) ? NewContentCheck(e.info.Path, static_cast<std::uint64_t>(e.info.Size))
                    : nullptr;
    bool looking = content != nullptr;  // the content check wants more bytes
    std::string kept;                   // the bytes of a copy of pack.json
    const bool keep = (metadata || IsPackJSONCopy(e)) && e.info.Size <= kMaxMetadataSize;
    Error err;
    std::int64_t done = 0;
    while (done < e.info.Size && (hasMd5 || keep || looking)) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), e.info.Size - done));
      err = unpack::ReadFull(r, chunk.data(), n);
      if (err) break;
      if (hasMd5) md5.Update(chunk.data(), n);
      if (looking) looking = content->Feed({chunk.data(), n});
      if (keep) kept.append(reinterpret_cast<const char*>(chunk.data()), n);
      done += static_cast<std::int64_t>(n);
    }
    if (err) {
      report.error(report.at(e).withError(err), "can not read file data");
      at = -1;
      continue;
    }
    at = done == e.info.Size ? at + e.info.Size : -1;  // the rest was not needed
    if (!IsZeroMd5(stored)) {
      const auto actual = md5.Final();
      if (actual != stored) {
        report.warn(report.at(e)
                        .with("md5", structures::HexMd5(stored))
                        .with("actualMd5", structures::HexMd5(actual)),
                    "md5 does not match the file data");
      }
    }
    std::string reason = content ? content->Finish() : "";
    if (reason.empty() && keep) reason = PackJSONMembersMissing(kept);
    if (!reason.empty()) report.warn(report.at(e).with("reason", reason), "file will not load");
    if (keep && metadata) checkMetadata(report, listing, e, kept);
  }
}

}  // namespace

CheckResult Check(const log::LogScope& log, unpack::ByteSource& r, const Listing& listing) {
  CheckResult result;
  Reporter report(log, listing, result);
  if (listing.packNameErr) {
    report.error(log.withError(listing.packNameErr).with("name", listing.packName),
                 "pack file name can not be unpacked");
  }
  if (!listing.hasMetadata) report.warn(log, "pack has no metadata copy");
  checkEntries(report, listing);
  checkOverlaps(report, listing);
  checkData(report, r, listing);
  log.with("errors", static_cast<std::uint64_t>(result.errors))
      .with("warnings", static_cast<std::uint64_t>(result.warnings))
      .info("check complete");
  return result;
}

}  // namespace brimlow::inspect
