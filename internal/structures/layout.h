#pragma once

// The layout brimlow-unpack recognises in a resource path, with "res://"
// replaced by the pack name:
//   <name>/packs/<id>/...   unpacked without the packs/<id> level
//   <name>/packs/<id>.json  the metadata copy, not unpacked
// where <name> and <id> are runs of [\w\-. ] (\w: ASCII letters, digits
// and "_"). The unpacker takes the id without blanks at either end when it
// drops the packs/<id> level.

#include <string>
#include <string_view>

namespace brimlow::structures {

// [\w\-. ] with \w limited to ASCII.
inline bool IsLayoutNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ' ';
}

// What brimlow-unpack makes of the files of a pack with this id.
enum class IDLayout {
  Recognised,    // files below packs/<id>/ land in the pack's folder; the metadata copy is skipped
  FolderKept,    // a blank at either end: files stay below packs/<id>/; the copy is skipped
  Unrecognised,  // files stay below packs/<id>/, and the copy is written as a file
};
IDLayout LayoutOfID(std::string_view id);

// The part of a resource path worth showing on the progress line:
// "res://packs/<id>/a/b.png" -> "a/b.png", other "res://x" -> "x".
std::string_view ShownName(std::string_view resPath);

// Where a stored path lies in the pack layout: the metadata copy
// res://packs/<id>.json, a file below res://packs/<id>/, or elsewhere.
// Trailing NUL bytes are ignored; <id> is made of ASCII letters, digits,
// "_", "-", "." and blanks.
struct PackLevel {
  enum class Kind { Other, Metadata, InPack };
  Kind kind = Kind::Other;
  std::string_view id;  // a view into the stored path
};
PackLevel SplitPackLevel(std::string_view storedPath);

// "res://packs/<id>": the folder a pack's files are stored below (followed
// by "/") and its metadata copy's name (followed by ".json").
std::string PackFolder(std::string_view id);

}  // namespace brimlow::structures
