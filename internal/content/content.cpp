/*
 * Picks the check for an entry from its stored path alone, and words the reason when an entry's
 * first bytes belong to something else. The path side runs through one mapping from extension to
 * Kind, so the questions asked about a path cannot disagree with the check it gets. The byte side
 * searches a signature table in order and never looks at the path.
 */
#include "internal/content/content.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "internal/base/ascii.h"
#include "internal/content/content_head.h"

namespace brimlow::content {

namespace {

struct Signature {
  // Built from sv literals because some signatures hold NUL bytes: a plain C string would stop at
  // the first, leaving the icon's empty and so matching every file.
  std::string_view bytes;
  std::size_t at;  // where `bytes` must stand
  std::string_view what;
};

using namespace std::string_view_literals;

// File types a map maker's tools write, by their first bytes.
constexpr std::array kSignatures = {
    Signature{"\x89PNG\r\n\x1a\n"sv, 0, "a PNG image"},
    Signature{"\xff\xd8\xff"sv, 0, "a JPEG image"},
    Signature{"WEBP"sv, 8, "a WebP image"},
    Signature{"RIFF"sv, 0, "a RIFF file"},
    Signature{"8BPS"sv, 0, "a Photoshop file"},
    Signature{"GIF8"sv, 0, "a GIF image"},
    Signature{"BM"sv, 0, "a BMP image"},
    Signature{"II*\0"sv, 0, "a TIFF image"},
    Signature{"MM\0*"sv, 0, "a TIFF image"},
    Signature{"gimp xcf"sv, 0, "a GIMP file"},
    Signature{"%PDF"sv, 0, "a PDF document"},
    Signature{"PK\x03\x04"sv, 0, "a ZIP archive"},
    Signature{"GDST"sv, 0, "a Godot texture"},
    Signature{"<svg"sv, 0, "an SVG image"},
    Signature{"<?xml"sv, 0, "an XML file"},
    Signature{"\0\0\1\0"sv, 0, "an icon"},
};

bool startsWith(std::span<const std::uint8_t> head, const Signature& s) {
  // A head too short to hold the signature is no match: "WEBP" at 8 needs 12 bytes, as many as
  // ImageCheck keeps.
  if (head.size() < s.at + s.bytes.size()) return false;
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    // The cast matters where char is signed: '\x89' would be -119 and never equal the byte 137.
    if (head[s.at + i] != static_cast<std::uint8_t>(s.bytes[i])) return false;
  }
  return true;
}

std::string_view extensionOf(std::string_view path) {
  while (!path.empty() && path.back() == '\0') path.remove_suffix(1);
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "maps.v2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  return path.substr(dot);
}

}  // namespace

std::string NotKindReason(std::string_view kind, std::span<const std::uint8_t> head) {
  std::string reason = "not a " + std::string(kind) + ": ";
  if (head.empty()) return reason + "the file is empty";
  const std::size_t n = std::min<std::size_t>(head.size(), 4);
  // A space counts as unprintable too, so the quoted text has no invisible characters; one such
  // byte among the first four turns them all to hex.
  const bool printable = std::all_of(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(n),
                                     [](std::uint8_t b) { return b > 0x20 && b < 0x7f; });
  if (printable) {
    reason += "starts with ";
    reason.append(reinterpret_cast<const char*>(head.data()), n);
  } else {
    reason += "starts with bytes";
    for (std::size_t i = 0; i < n; ++i) {
      // Room for the space, two digits and the closing NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", head[i]);
      reason += hex;
    }
  }
  // Searches the whole head, not just the four bytes shown, since a signature may be longer or
  // start later.
  const std::string_view type = KnownFileType(head);
  return type.empty() ? reason : reason + " (" + std::string(type) + ")";
}

std::string_view KnownFileType(std::span<const std::uint8_t> head) {
  // The first match wins, so "WEBP" at 8 has to stand ahead of "RIFF" at 0: a WebP file fits both.
  for (const Signature& s : kSignatures) {
    if (startsWith(head, s)) return s.what;
  }
  return "";
}

Kind KindOf(std::string_view storedPath) {
  const std::string ext = base::LowerASCII(extensionOf(storedPath));
  if (ext == ".png") return Kind::Png;
  // ".jpeg" is not matched and ends as Kind::None, unchecked.
  if (ext == ".jpg") return Kind::Jpeg;
  if (ext == ".webp") return Kind::Webp;
  if (ext == ".json" || ext == ".brimlow_wall" || ext == ".brimlow_tileset" ||
      ext == ".brimlow_tags") {
    return Kind::Json;
  }
  return Kind::None;
}

bool IsContentChecked(std::string_view storedPath) { return KindOf(storedPath) != Kind::None; }

bool IsImage(std::string_view storedPath) {
  const Kind kind = KindOf(storedPath);
  return kind == Kind::Png || kind == Kind::Jpeg || kind == Kind::Webp;
}

std::unique_ptr<ContentCheck> NewContentCheck(std::string_view storedPath, std::uint64_t size) {
  switch (KindOf(storedPath)) {
    case Kind::Png: return NewPngCheck();
    case Kind::Jpeg: return NewJpegCheck();
    case Kind::Webp: return NewWebpCheck(size);
    case Kind::Json: return NewJsonCheck();
    // Leads to nullptr, which CheckWhole and CheckEnds answer with "", the same as for an entry
    // that loads.
    case Kind::None: break;
  }
  return nullptr;
}

}  // namespace brimlow::content
