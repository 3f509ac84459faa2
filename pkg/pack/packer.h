#pragma once

// The packer: one pack folder, the pack's name and id, and the files that
// go into its pack file.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/platform/file.h"
#include "internal/platform/fs.h"
#include "internal/structures/pack_files.h"
#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::fs {
class DirChain;
struct ListedEntry;
}  // namespace brimlow::fs

namespace brimlow::pack {

class Packer {
 public:
  bool Overwrite = false;
  structures::PackFileList FileList;
  std::vector<std::string> ValidExts;
  // Test seam: when set, PackPackage calls it between the walk's results
  // being laid out as the file table and the first file being copied.
  std::function<void()> BeforeCopy;
  // Files the walk left out for their extension.
  progress::LeftOut LeftOut;
  // Told of every file and chunk written into the pack; may be null.
  progress::Observer* Progress = nullptr;

  const log::LogScope& log() const { return log_; }
  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  const std::string& path() const { return path_; }

  // Walks the pack folder and fills FileList: the copy of pack.json under
  // res://packs/<id>.json first, then every regular file with one of
  // ValidExts (compared in lower case) under res://packs/<id>/<relative
  // path>, in walk order. Symbolic links below the folder are not followed.
  Error BuildFileList();

  // Writes <outDir>/<name>.brimlow_pack from FileList, creating outDir if
  // needed. An existing pack is replaced only with Overwrite, and only once
  // the new one is complete.
  Error PackPackage(std::string_view outDir);

  // Puts back, byte for byte and in one step, the pack.json that
  // NewPackerFolder replaced to make this packer: for a run that fails
  // after that, so the old id, which maps refer to, is not lost. Does
  // nothing when no pack.json was replaced; logs a failure.
  Error RestorePackJSON() const;

 private:
  friend Packer NewPacker(const log::LogScope& log, std::string name, std::string id,
                          std::string path);
  friend Result<Packer> NewPackerFolder(const log::LogScope& log, std::string_view folderPath,
                                        std::string_view name, std::string_view author,
                                        std::string_view version, bool overwrite);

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
  Error writeReplacing(const log::LogScope& l, const std::string& packPath);
  Error write(const log::LogScope& l, File& out);

  log::LogScope log_;
  std::string name_;
  std::string id_;
  std::string path_;
  // Set by the walk: what every resource path below the pack folder starts
  // with ("res://packs/<id>/"), or empty when the id calls for the general
  // form (an id with "." or ".." elements).
  std::string resPrefix_;
  // The bytes of the pack.json that NewPackerFolder replaced, if any.
  std::optional<std::string> replacedPackJSON_;
};

Packer NewPacker(const log::LogScope& log, std::string name, std::string id, std::string path);

// Writes a new pack.json (with a fresh id) into the folder and returns a
// packer for it. An existing pack.json is replaced only with `overwrite`.
// It makes no folder: the name is the one the format gives it.
Result<Packer> NewPackerFolder(const log::LogScope& log, std::string_view folderPath,
                               std::string_view name, std::string_view author,
                               std::string_view version, bool overwrite);

// Why the pack name can not name the pack file and the unpacked folder
// (not one plain file name, or a backslash in it; on Windows also a name
// Windows refuses); no error when it can. The message ends in `fix`, what
// to change: pack.json's name, or the -name of a pack.json not yet written.
Error CheckPackName(const std::string& name, std::string_view fix = "change \"name\" in pack.json");

// Reads the folder's pack.json and returns a packer for it.
Result<Packer> NewPackerFromFolder(const log::LogScope& log, std::string_view folderPath);

// Packs are made for Windows users: logs one Warn line when the pack name
// can not be a file name there (the pack file and the unpacked folder are
// named after it), with the pack.json to change and the reason.
void WarnWindowsPackName(const Packer& p);

}  // namespace brimlow::pack
