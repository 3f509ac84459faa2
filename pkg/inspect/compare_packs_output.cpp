// The changes between two packs as lines for people and as one JSON
// document for scripts.

#include <string>
#include <string_view>

#include "internal/utils/closing.h"
#include "internal/utils/progress.h"
#include "pkg/inspect/compare_packs.h"
#include "pkg/inspect/stored_key.h"

namespace brimlow::inspect {

namespace {

using Kind = PackChange::Kind;

// The output goes to the sink in pieces of about this size.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// Turns a finished PackComparison into text or JSON. Both formatters walk the changes in their
// given order and have `line` or `jsonChange` render one change at a time, looking up paths, sizes
// and header values through this struct. It holds references and copies nothing, and it indexes
// the tables with the entry numbers of the comparison, so the listings must be the very ones that
// were compared. Output gathers in a string that goes to the sink whenever it is large enough and
// once more at the end. `c.err` is not written out, so a caller has to check it itself.
struct Packs {
  const PackComparison& c;
  const Listing& o;
  const Listing& n;

  // Meaningful only for kinds that set `oldEntry`: for Added it is still 0, which would give the
  // path of the old pack's first entry.
  StoredKey oldKey(const PackChange& ch) const {
    return KeyOf(o.files[ch.oldEntry].Path, structures::PackFolder(c.oldID));
  }
  StoredKey newKey(const PackChange& ch) const {
    return KeyOf(n.files[ch.newEntry].Path, structures::PackFolder(c.newID));
  }
  // The old and the new value of a line of the header.
  std::pair<std::string_view, std::string_view> values(Kind k) const {
    const structures::Package& op = o.metadata.package;
    const structures::Package& np = n.metadata.package;
    switch (k) {
      case Kind::Name: return {op.Name, np.Name};
      // The ids come from the comparison, not from the metadata: an ID change is reported even
      // where a metadata copy could not be read.
      case Kind::ID: return {c.oldID, c.newID};
      case Kind::Version: return {op.Version, np.Version};
      default: return {op.Author, np.Author};
    }
  }
};

const char* headerWord(Kind k) {
  switch (k) {
    case Kind::Name: return "name";
    case Kind::ID: return "id";
    case Kind::Version: return "version";
    default: return "author";
  }
}

// Relies on Name, ID, Version and Author standing first in the enum. A header kind added there
// also needs its case in `values` and `headerWord`, whose defaults would show it as the author.
bool isHeader(Kind k) { return k <= Kind::Author; }

std::string shownValue(std::string_view v) { return v.empty() ? "(none)" : Printable(v); }

std::string line(const Packs& p, const PackChange& ch) {
  if (isHeader(ch.kind)) {
    const auto [was, is] = p.values(ch.kind);
    std::string out =
        std::string(headerWord(ch.kind)) + " " + shownValue(was) + " \u2192 " + shownValue(is);
    if (ch.kind == Kind::ID) out += ": maps made with the old pack will not find its assets";
    return out;
  }
  const char* pack = ch.old ? "old" : "new";
  switch (ch.kind) {
    case Kind::CutShort: {
      const std::int64_t size = (ch.old ? p.o : p.n).fileSize;
      return std::string(pack) + " pack: " +
             progress::CutShort(static_cast<std::uint64_t>(size),
                                static_cast<std::uint64_t>(ch.at));
    }
    // The pair is compared further, so a size or content line for the same file can follow this
    // one.
    case Kind::LetterCase:
      return "letter case changed: " + Shown(p.oldKey(ch)) + " \u2192 " + Shown(p.newKey(ch));
    case Kind::Removed:
    case Kind::Added: {
      const bool added = ch.kind == Kind::Added;
      std::string out =
          std::string(added ? "added: " : "removed: ") + Shown(added ? p.newKey(ch) : p.oldKey(ch));
      // With a path twice in the old pack and once in the new, the first entries are paired and
      // the second is removed. Without this note the line would seem to say that the path is gone.
      if (ch.another) out += " (another entry with this path)";
      return out;
    }
    case Kind::Size:
      return "size differs: " + Shown(p.newKey(ch)) + " (old " +
             std::to_string(p.o.files[ch.oldEntry].Size) + " bytes, new " +
             std::to_string(p.n.files[ch.newEntry].Size) + " bytes)";
    // `at` counts from 0: files that agree in their first 4 bytes only give "first at byte 4".
    case Kind::Content:
      return "content differs: " + Shown(p.newKey(ch)) + " (first at byte " +
             std::to_string(ch.at) + ")";
    // NotCompared. The old pack is checked first, so it is the one named when the data lies
    // outside both.
    default:
      return "not compared: " + Shown(p.newKey(ch)) + " (its data lies outside the " + pack +
             " pack)";
  }
}

// "path": the path as a line shows it, unescaped; the metadata copy as
// pack.json with "metadataCopy".
std::string jsonPath(std::string_view name, const StoredKey& k) {
  // Starts with a comma, so it can only follow another member of the object.
  std::string out = ", \"" + std::string(name) + "\": ";
  switch (k.place) {
    // The flag tells the metadata copy from a pack.json stored inside the pack's folder.
    case StoredKey::Place::Metadata: return out + "\"pack.json\", \"metadataCopy\": true";
    case StoredKey::Place::InPack: return out + JSONString(k.rest);
    case StoredKey::Place::Elsewhere: break;
  }
  // Outside the pack's folder there is nothing to shorten, so the whole path is given.
  return out + JSONString(k.path);
}

std::string jsonChange(const Packs& p, const PackChange& ch) {
  if (isHeader(ch.kind)) {
    const auto [was, is] = p.values(ch.kind);
    return "{\"change\": \"" + std::string(headerWord(ch.kind)) +
           "\", \"old\": " + JSONString(was) + ", \"new\": " + JSONString(is) + "}";
  }
  // Already quoted, ready to be put in as a JSON value.
  const std::string pack = ch.old ? "\"old\"" : "\"new\"";
  switch (ch.kind) {
    case Kind::CutShort:
      return "{\"change\": \"cutShort\", \"pack\": " + pack +
             ", \"packSize\": " + std::to_string((ch.old ? p.o : p.n).fileSize) +
             ", \"dataEnd\": " + std::to_string(ch.at) + "}";
    case Kind::LetterCase:
      return "{\"change\": \"letterCase\"" + jsonPath("oldPath", p.oldKey(ch)) +
             jsonPath("path", p.newKey(ch)) + "}";
    case Kind::Removed:
    case Kind::Added: {
      const bool added = ch.kind == Kind::Added;
      // "another" is written only when true; a script has to take its absence as false.
      return std::string("{\"change\": \"") + (added ? "added" : "removed") + "\"" +
             jsonPath("path", added ? p.newKey(ch) : p.oldKey(ch)) +
             (ch.another ? ", \"another\": true}" : "}");
    }
    case Kind::Size:
      return "{\"change\": \"size\"" + jsonPath("path", p.newKey(ch)) +
             ", \"oldSize\": " + std::to_string(p.o.files[ch.oldEntry].Size) +
             ", \"newSize\": " + std::to_string(p.n.files[ch.newEntry].Size) + "}";
    case Kind::Content:
      return "{\"change\": \"content\"" + jsonPath("path", p.newKey(ch)) +
             ", \"firstAt\": " + std::to_string(ch.at) + "}";
    default:
      return "{\"change\": \"notCompared\"" + jsonPath("path", p.newKey(ch)) +
             ", \"pack\": " + pack + "}";
  }
}

// The files of the new pack, its metadata copy not counted.
std::uint64_t files(const Listing& n) { return n.size() - (n.hasMetadata ? 1 : 0); }

}  // namespace

void FormatChangesText(const PackComparison& c, const Listing& oldListing,
                       const Listing& newListing, const Sink& sink) {
  const Packs p{c, oldListing, newListing};
  std::string out;
  for (const PackChange& ch : c.changes) {
    out += line(p, ch);
    out += '\n';
    // Checked after a whole line, so a piece can exceed kPiece by part of a line but never splits
    // one.
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  }
  if (c.changes.empty()) {
    out += "no differences (" + progress::Files(files(newListing)) + ")\n";
  } else {
    // Counts changes, not files: one file with new letter case and new bytes gives "2 changes: 0
    // added, 0 removed, 2 changed".
    out += std::to_string(c.changes.size()) + (c.changes.size() == 1 ? " change: " : " changes: ") +
           std::to_string(c.added) + " added, " + std::to_string(c.removed) + " removed, " +
           std::to_string(c.changed) + " changed\n";
  }
  sink(out);
}

void FormatChangesJSON(const PackComparison& c, const Listing& oldListing,
                       const Listing& newListing, const Sink& sink) {
  const Packs p{c, oldListing, newListing};
  std::string out = "{\n  \"changes\": [";
  for (std::size_t i = 0; i < c.changes.size(); ++i) {
    // The separator goes before the element and depends on `i`, not on `out`, which may just have
    // been emptied; so no comma is lost between pieces or left after the last element.
    out += i == 0 ? "\n    " : ",\n    ";
    out += jsonChange(p, c.changes[i]);
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  }
  // Without changes the array closes on the same line, as "[]".
  out += c.changes.empty() ? "],\n" : "\n  ],\n";
  out += "  \"added\": " + std::to_string(c.added) + ",\n";
  out += "  \"removed\": " + std::to_string(c.removed) + ",\n";
  out += "  \"changed\": " + std::to_string(c.changed) + ",\n";
  out += "  \"files\": " + std::to_string(files(newListing)) + "\n}\n";
  sink(out);
}

}  // namespace brimlow::inspect
