#pragma once

// A pack folder: its pack.json, and the walk that lists the files that go
// into its pack with their resource paths. brimlow-pack packs what the walk
// lists; brimlow-inspect -compare compares a pack with it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/packfolder/left_out.h"
#include "internal/platform/file.h"
#include "internal/platform/fs.h"
#include "internal/structures/pack_files.h"
#include "internal/utils/log.h"

namespace brimlow::fs {
class DirChain;
struct ListedEntry;
}  // namespace brimlow::fs

namespace brimlow::packfolder {

class PackFolder {
 public:
  structures::PackFileList FileList;
  std::vector<std::string> ValidExts;
  // Files the walk left out for their extension.
  packfolder::LeftOut LeftOut;
  // The resource paths of the first two files whose paths differ only in
  // letter case (Windows holds one of them), or empty: set by BuildFileList.
  std::string LetterCase[2];

  const log::LogScope& log() const { return log_; }
  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  const std::string& path() const { return path_; }

  // Walks the pack folder and fills FileList: the copy of pack.json under
  // res://packs/<id>.json first, then every regular file with one of
  // ValidExts (compared in lower case) under res://packs/<id>/<relative
  // path>, in walk order. Symbolic links below the folder are not followed.
  Error BuildFileList();
  // A file at the top of the folder the walk passes over without a word,
  // named by its path below the folder: the old pack.json a run keeps
  // aside while it packs.
  void PassOver(std::string rel) { passOver_ = std::move(rel); }

 protected:
  log::LogScope log_;
  std::string name_;
  std::string id_;
  std::string path_;

 private:
  friend PackFolder NewPackFolder(const log::LogScope& log, std::string name, std::string id,
                                  std::string path);

  // The walk passes each entry's path below the pack folder along (`rel`,
  // its elements joined with "/", "" for the folder itself), or null where
  // it is not known.
  struct Folder;
  Error walk();
  Error walkTree(fs::DirChain& chain);
  Error enterFolder(fs::DirChain& chain, std::vector<Folder>& stack, std::string dir,
                    std::string rel, bool relKnown);
  Error visitNext(fs::DirChain& chain, std::vector<Folder>& stack);
  Result<fs::FileStat> lookUp(fs::DirChain& chain, const fs::ListedEntry& listed,
                              const std::string& entry) const;
  // Whether the file's extension is one of ValidExts.
  bool takes(const std::string& path) const;
  Error fileListWalkFunc(const std::string& path, const fs::FileStat* info, const Error& err,
                         const std::string* rel = nullptr);
  Result<std::string> makeResPath(const log::LogScope& l, const std::string& path) const;
  // A name in the pack that Windows can not create: an error on Windows,
  // where the pack could not be unpacked, and a Warn line elsewhere.
  Error checkWindowsName(const std::string& path, std::string_view name) const;

  // Set by the walk: what every resource path below the pack folder starts
  // with ("res://packs/<id>/"), or empty when the id calls for the general
  // form (an id with "." or ".." elements).
  std::string resPrefix_;
  std::string passOver_;
};

// The folder at `path` (absolute) of the pack named `name` with id `id`,
// taking the default extensions.
PackFolder NewPackFolder(const log::LogScope& log, std::string name, std::string id,
                         std::string path);

// Reads the folder's pack.json and returns the folder it describes; its log
// scope names the folder, the id and the name.
Result<PackFolder> OpenPackFolder(const log::LogScope& log, std::string_view folderPath);

// Makes the pack folder absolute and checks that it exists; logs the
// failure (a current folder that was removed, for one).
Result<std::string> ExistingFolder(const log::LogScope& log, std::string_view folderPath);

// The bytes of pack.json, which may be a symbolic link to a regular file but
// nothing else; refused when larger than any pack.json.
Result<std::string> ReadPackJSON(const std::string& packJSONPath);

}  // namespace brimlow::packfolder
