#pragma once

// The packer: writes the pack of one pack folder (its name and id from
// pack.json, the files its walk lists), and writes pack.json itself.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/base/error.h"
#include "internal/packfolder/pack_folder.h"
#include "internal/platform/file.h"
#include "internal/platform/fs.h"
#include "internal/platform/set_aside.h"
#include "internal/structures/writer.h"
#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::pack {

// Packs what the walk of its folder lists.
class Packer : public packfolder::PackFolder {
 public:
  Packer() = default;
  explicit Packer(packfolder::PackFolder folder) : PackFolder(std::move(folder)) {}

  bool Overwrite = false;
  // Test seam: when set, PackPackage calls it between the walk's results
  // being laid out as the file table and the first file being copied.
  std::function<void()> BeforeCopy;
  // Told of every file and chunk written into the pack; may be null.
  progress::Observer* Progress = nullptr;
  // Shown the files as they are written; may be null.
  structures::FileLook* Look = nullptr;

  // Writes <outDir>/<name>.brimlow_pack from FileList, creating outDir if
  // needed. An existing pack is replaced only with Overwrite, and only once
  // the new one is complete.
  Error PackPackage(std::string_view outDir);

  // Puts back, in one step, the pack.json that NewPackerFolder replaced
  // to make this packer (kept aside under a hidden name beside it): for a
  // run that fails after that, so the old id, which maps refer to, is not
  // lost. An interrupt puts it back too. Does nothing when no pack.json
  // was replaced; logs a failure.
  Error RestorePackJSON();
  // The run succeeded: the replaced pack.json kept aside goes, and an
  // interrupt no longer ends the run (interrupt::RunSucceeded). A packer
  // that goes without this call puts it back.
  void KeepPackJSON();
  // The walk passes over the replaced pack.json kept aside, rather than
  // listing it among the files left out.
  void PassOverKeptPackJSON();

 private:
  friend Result<Packer> NewPackerFolder(const log::LogScope& log, std::string_view folderPath,
                                        std::string_view name, std::string_view author,
                                        std::string_view version, bool overwrite);

  Error writeReplacing(const log::LogScope& l, const std::string& packPath);
  Error write(const log::LogScope& l, File& out);

  // The pack.json that NewPackerFolder replaced, if any, kept aside.
  fs::SetAside replacedPackJSON_;
};

Packer NewPacker(const log::LogScope& log, std::string name, std::string id, std::string path);

// Writes a new pack.json (with a fresh id) into the folder and returns a
// packer for it. An existing pack.json is replaced only with `overwrite`.
// It makes no folder: the name is the one the format gives it.
Result<Packer> NewPackerFolder(const log::LogScope& log, std::string_view folderPath,
                               std::string_view name, std::string_view author,
                               std::string_view version, bool overwrite);

// Reads the folder's pack.json and returns a packer for it.
Result<Packer> NewPackerFromFolder(const log::LogScope& log, std::string_view folderPath);

}  // namespace brimlow::pack
