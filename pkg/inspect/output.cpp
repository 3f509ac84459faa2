/*
 * Renders a Listing as lines of text or as one JSON document. Both forms walk the table once,
 * describe each entry when its turn comes and append to one buffer, which goes to the sink
 * whenever it has grown large. The overloads that return a string run the same code with a sink
 * that collects the pieces. Strings from the pack pass through Printable or JSONString, which
 * share one character walk and differ in their escapes.
 */
#include "pkg/inspect/output.h"

#include <cstdint>

#include "internal/base/hex.h"
#include "internal/base/utf8.h"
#include "internal/structures/cut_short.h"
#include "internal/structures/structures.h"
#include "internal/utils/closing.h"

namespace brimlow::inspect {

namespace {

void appendHexByte(std::string& out, unsigned v) { hex::Append(out, v & 0xFF, 2); }

// Copies `s` to `out` character by character. `escape` appends the escape
// of a character, or of a byte that does not start a well-formed one
// (`valid` false, one byte), and returns true; or it returns false to have
// the character's bytes copied as they are.
template <typename Escape>
void appendEscaped(std::string& out, std::string_view s, Escape escape) {
  // Steps by the decoded width, which is one for a malformed byte, so no byte is lost: "a", 0xFF,
  // "b" is seen as three characters, the middle one not valid.
  for (std::size_t i = 0; i < s.size();) {
    const base::Rune r = base::DecodeRune(s, i);
    const std::string_view bytes = s.substr(i, r.width);
    if (!escape(r, bytes)) out.append(bytes);
    i += r.width;
  }
}

// The backslash and the white-space controls, escaped alike in both forms.
bool appendCommonEscape(std::string& out, char32_t c) {
  // Escaping the backslash keeps the output unambiguous: a stored backslash followed by "n" gets
  // two backslashes, a real line feed only one.
  switch (c) {
    case '\\': out += "\\\\"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default: return false;
  }
}

// The output goes to the sink in pieces of about this size.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// The buffer is cleared right after the call, so a sink must use or copy the piece before it
// returns. What stays below kPiece is left for the caller to send at the end.
void flushFull(std::string& out, const Sink& sink) {
  if (out.size() < kPiece) return;
  sink(out);
  out.clear();
}

// Pads but never cuts: "1234" at width 12 gets eight spaces, while a size of 13 digits stays whole
// and pushes its path one column to the right.
std::string padLeft(std::string s, std::size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string version(const structures::PackageHeadersBytes& h) {
  return std::to_string(h.VersionMajor) + "." + std::to_string(h.VersionMinor) + "." +
         std::to_string(h.VersionPatch);
}

// What an entry line shows after the size.
std::string shownPath(const Entry& e) {
  // Describe leaves `path` empty for skipped and refused entries, so these two show the stored
  // path instead.
  if (e.skipped) return Printable(e.info.Path) + " (metadata copy, not unpacked)";
  if (e.refused)
    return Printable(e.info.Path) + " (refused: " + Printable(e.refused.message()) + ")";
  std::string out = Printable(e.path);
  // Each NUL that ends the stored path is shown as a visible \0 after the mapped path.
  for (std::size_t i = 0; i < e.trailingNuls; ++i) out += "\\0";
  return out;
}

// The sum of the entries' sizes: FileCount (32 bits) sizes of 64 bits
// each cannot overflow 128 bits.
__extension__ typedef unsigned __int128 Total;

// std::to_string has no overload for 128 bits, so the digits are taken from the right: 407 grows
// as "7", "07", "407". Testing at the end of the loop makes a total of 0 print "0" and not an
// empty string.
std::string totalText(Total total) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(total % 10)));
    total /= 10;
  } while (total != 0);
  return digits;
}

}  // namespace

std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendEscaped(out, s, [&out](const base::Rune& r, std::string_view bytes) {
    // NUL is handled before the range test below, which would write it as \x00.
    if (r.valid && r.code == 0) {
      out += "\\0";
      return true;
    }
    if (r.valid && appendCommonEscape(out, r.code)) return true;
    // C1 controls are two bytes in UTF-8; each is shown.
    if (!r.valid || r.code < 0x20 || r.code == 0x7F || (r.code >= 0x80 && r.code < 0xA0)) {
      // Every byte of the character is written, not its code: U+0085 is stored as C2 85 and gives
      // two \x escapes. A malformed byte gives one.
      for (const char b : bytes) {
        out += "\\x";
        appendHexByte(out, static_cast<unsigned char>(b));
      }
      return true;
    }
    return false;
  });
  return out;
}

// REQUIRES: ReadMetadata has run on the listing. ReadListing only sets hasMetadata and the entry's
// index, so without that call the name, id, version and author lines would come out blank.
void FormatText(const Listing& listing, const Sink& sink) {
  std::string out;
  out += "pack: " + Printable(listing.packName);
  if (listing.packNameErr) out += " (refused: " + Printable(listing.packNameErr.message()) + ")";
  out += "\n";
  if (!listing.hasMetadata) {
    out += "metadata: none\n";
  } else if (listing.metadata.err) {
    out += "metadata: " + Printable(listing.files[listing.metadata.entry].Path) +
           " can not be read: " + Printable(listing.metadata.err.message()) + "\n";
  } else {
    const structures::Package& p = listing.metadata.package;
    out += "name: " + Printable(p.Name) + "\n";
    out += "id: " + Printable(p.ID) + "\n";
    out += "version: " + Printable(p.Version) + "\n";
    out += "author: " + Printable(p.Author) + "\n";
  }
  out += "format: " + std::to_string(listing.header.PackFormatVersion) + "\n";
  out += "engine: " + version(listing.header) + "\n";

  Total total = 0;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const Entry e = listing.Describe(i);
    // Taken as unsigned, as in FormatJSON, so that an entry can only raise the total and both
    // forms show the same number.
    const auto size = static_cast<std::uint64_t>(e.info.Size);
    total += size;
    out += padLeft(std::to_string(size), 12) + "  " + shownPath(e) + "\n";
    flushFull(out, sink);
  }
  out += std::to_string(listing.size()) + " entries, " + totalText(total) + " bytes\n";
  if (const auto cut = structures::FindCutShort(listing.files, listing.fileSize)) {
    out += progress::CutShort(static_cast<std::uint64_t>(listing.fileSize), cut->dataEnd) + "\n";
  }
  // Sends what has gathered since the last flush; a listing shorter than kPiece reaches the sink
  // only here.
  sink(out);
}

std::string FormatText(const Listing& listing) {
  std::string out;
  FormatText(listing, [&out](std::string_view piece) { out += piece; });
  return out;
}

std::string JSONString(std::string_view s) {
  std::string out = "\"";
  out.reserve(s.size() + 2);
  appendEscaped(out, s, [&out](const base::Rune& r, std::string_view bytes) {
    if (!r.valid) {
      // ASCII bytes are valid characters by themselves, so a byte that gets here is 0x80 or above
      // and its escape falls within U+DC80 to U+DCFF.
      out += "\\udc";
      appendHexByte(out, static_cast<unsigned char>(bytes[0]));
      return true;
    }
    if (r.code == '"') {
      out += "\\\"";
      return true;
    }
    if (appendCommonEscape(out, r.code)) return true;
    if (r.code < 0x20 || r.code == 0x7F) {
      out += "\\u00";
      appendHexByte(out, static_cast<unsigned>(r.code));
      return true;
    }
    return false;
  });
  out += '"';
  return out;
}

// Needs ReadMetadata to have run, as FormatText does; otherwise the metadata object would hold
// empty strings and no "error".
void FormatJSON(const Listing& listing, const Sink& sink) {
  std::string out = "{\n";
  out += "  \"pack\": " + JSONString(listing.packName) + ",\n";
  // The key is written only for a refused name, so a script must treat it as optional.
  if (listing.packNameErr) {
    out += "  \"packRefused\": " + JSONString(listing.packNameErr.message()) + ",\n";
  }
  out += "  \"format\": " + std::to_string(listing.header.PackFormatVersion) + ",\n";
  out += "  \"engine\": \"" + version(listing.header) + "\",\n";
  out += "  \"metadata\": ";
  if (!listing.hasMetadata) {
    out += "null";
  } else {
    const Metadata& m = listing.metadata;
    out += "{\"storedPath\": " + JSONString(listing.files[m.entry].Path);
    if (m.err) {
      out += ", \"error\": " + JSONString(m.err.message());
    } else {
      out += ", \"name\": " + JSONString(m.package.Name);
      out += ", \"id\": " + JSONString(m.package.ID);
      out += ", \"version\": " + JSONString(m.package.Version);
      out += ", \"author\": " + JSONString(m.package.Author);
    }
    out += "}";
  }
  out += ",\n  \"entries\": [";
  Total total = 0;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const Entry e = listing.Describe(i);
    const auto size = static_cast<std::uint64_t>(e.info.Size);
    total += size;
    // The comma goes before each entry but the first, since JSON allows none after the last.
    out += i == 0 ? "\n    " : ",\n    ";
    out += "{\"size\": " + std::to_string(size);
    out += ", \"offset\": " + std::to_string(static_cast<std::uint64_t>(e.info.Offset));
    out += ", \"md5\": \"" + structures::HexMd5(StoredMd5(e.info)) + "\"";
    out += ", \"storedPath\": " + JSONString(e.info.Path);
    // Each entry gets exactly one of "skipped", "refused" and "path", matching the three outcomes
    // of Describe.
    if (e.skipped) {
      out += ", \"skipped\": true";
    } else if (e.refused) {
      out += ", \"refused\": " + JSONString(e.refused.message());
    } else {
      out += ", \"path\": " + JSONString(e.path);
    }
    out += "}";
    flushFull(out, sink);
  }
  // With no entries the bracket closes at once, giving [] on one line.
  out += listing.size() == 0 ? "],\n" : "\n  ],\n";
  out += "  \"count\": " + std::to_string(listing.size()) + ",\n";
  // Written as a bare number that may exceed 64 bits, so a reader with fixed-width integers can
  // not count on holding it.
  out += "  \"size\": " + totalText(total) + ",\n";
  out += "  \"cutShort\": ";
  if (const auto cut = structures::FindCutShort(listing.files, listing.fileSize)) {
    out += "{\"packSize\": " + std::to_string(listing.fileSize) +
           ", \"dataEnd\": " + std::to_string(cut->dataEnd) +
           ", \"entriesCutOff\": " + std::to_string(cut->entries) + "}";
  } else {
    out += "null";
  }
  out += "\n}\n";
  sink(out);
}

std::string FormatJSON(const Listing& listing) {
  std::string out;
  FormatJSON(listing, [&out](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace brimlow::inspect
