#pragma once

// Where an entry of a pack goes on disk: a pure function of the pack name,
// the destination folder and the entry's stored resource path.

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/base/path.h"

namespace brimlow::structures {

// The result of matching a path against the pack layout
//   ^[\w\-. ]+[\\/]packs[\\/]([\w\-. ]+)((\.json$)|([\\/]))
// (\w: ASCII letters, digits and "_"), with leftmost-first semantics.
// `guid` and `ending` are the two groups, views into the matched text;
// `guid` is the pack's id, any run of name characters (not a GUID).
// `head` is the first element, the one before packs/.
struct PackPathMatch {
  bool matched = false;
  std::string_view guid;
  std::string_view ending;
  std::string_view head;
};
PackPathMatch MatchPackPath(std::string_view s);
// The same, with s[nameAt, nameEnd) (the pack name put in for "res://")
// taken as name characters whatever it holds, so that the pack name does
// not decide whether the layout is recognised.
PackPathMatch MatchPackPath(std::string_view s, std::size_t nameAt, std::size_t nameEnd);

// A pack name must be usable as one folder name below the destination:
// not empty, not "." or "..", without separators or NUL bytes, and on
// Windows an ordinary name (see base::CheckFileName).
Error CheckUnpackFolderName(std::string_view packName, path::Style style = path::kNative);

struct MappedPath {
  bool skip = false;         // the pack's metadata copy: nothing to write
  std::string targetFolder;  // the folder the file goes into
  std::string fileNameFull;  // last element of the stored path, as stored
  std::string filePath;      // targetFolder + fileNameFull less trailing NULs
};

// Maps a stored path ("res://packs/<id>/walls/a.png") to its place below
// <dest>/<packName>/, dropping the packs/<id> level right after the first
// element and skipping the metadata copy res://packs/<id>.json. `dest` must be absolute. Fails when
// the pack name is unusable or when the folder or file would not lie inside
// <dest>/<packName>/ (".." elements, absolute paths, a NUL byte inside the
// path, a file name that resolves upward; on Windows also a colon, a device
// name such as CON or aux.png, or a name ending in a dot or blank).
Result<MappedPath> MapPath(std::string_view packName, std::string_view dest,
                           std::string_view storedPath, path::Style style = path::kNative);

// MapPath for the entries of one pack: what every entry shares is worked
// out once, and the folder of the last entry is remembered, since entries
// come grouped by folder. Map gives exactly what MapPath gives.
class PathMapper {
 public:
  PathMapper() = default;
  // Fails like MapPath when the pack name is unusable.
  static Result<PathMapper> New(std::string_view packName, std::string_view dest,
                                path::Style style = path::kNative);

  Result<MappedPath> Map(std::string_view storedPath);
  // Map into `out`, whose strings keep their room from one entry to the
  // next: mapping the entries of a pack one after the other allocates
  // nothing once the longest path was seen. On failure `out` is left
  // unspecified.
  Error MapInto(std::string_view storedPath, MappedPath& out);

 private:
  // Where the entries of one folder part of a stored path go.
  struct folder {
    bool known = false;
    std::string dirPart;  // the path, "res://" replaced, up to its last separator
    bool matched = false;
    std::string guid;
    std::string targetFolder;
    Error outside;  // the folder does not lie inside the pack's folder
    Error badName;  // an element of the folder is unusable
  };
  void mapFolder(std::string_view s, const PackPathMatch& m, std::string_view guid,
                 folder& out) const;
  const folder& folderOf(std::string_view s, const PackPathMatch& m, std::string_view guid,
                         folder& fresh);
  Error placeFile(std::string_view storedPath, const folder& f, MappedPath& out) const;

  path::Style style_ = path::kNative;
  std::string resReplacement_;  // <packName> and a separator
  std::string root_;            // the destination, cleaned
  std::string packRoot_;        // <root>/<packName>
  std::string rootPrefix_;      // root_ ending in a separator
  folder last_;
  std::string scratch_;  // the stored path being mapped, "res://" replaced
};

}  // namespace brimlow::structures
