#include "pkg/pack/packer.h"

#include <optional>
#include <utility>

#include "internal/base/filename.h"
#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/platform/pending_file.h"
#include "internal/structures/layout.h"
#include "internal/structures/package.h"
#include "internal/utils/utils.h"

namespace brimlow::pack {

namespace {

constexpr unsigned kPackJSONPerm = 0644;

// Replaces (or creates) pack.json through a temporary file, so a failed
// write leaves the old file whole and a symbolic link at the path is
// replaced rather than followed.
Error writePackJSON(const std::string& packJSONPath, const std::string& text) {
  Result<fs::PendingFile> pending = fs::PendingFile::Create(packJSONPath, kPackJSONPerm);
  if (pending.err) return pending.err;
  File& out = pending.value.file();
  if (Error err = out.WriteAll(text.data(), text.size())) return err;
  if (Error err = out.Close()) return err;
  return pending.value.Commit();
}

Packer packerFor(const log::LogScope& log, const structures::Package& pkg, std::string folder) {
  const log::LogScope scope = log.with("path", folder).with("id", pkg.ID).with("name", pkg.Name);
  return NewPacker(scope, pkg.Name, pkg.ID, std::move(folder));
}

}  // namespace

Packer NewPacker(const log::LogScope& log, std::string name, std::string id, std::string path) {
  return Packer(packfolder::NewPackFolder(log, std::move(name), std::move(id), std::move(path)));
}

Result<Packer> NewPackerFolder(const log::LogScope& log, std::string_view folderPath,
                               std::string_view name, std::string_view author,
                               std::string_view version, bool overwrite) {
  const Result<std::string> folder = packfolder::ExistingFolder(log, folderPath);
  if (folder.err) return {Packer(), folder.err};

  const std::string packJSONPath = path::Join(folder.value, "pack.json");
  if (utils::FileExists(packJSONPath)) {
    if (!overwrite) {
      Error err("a pack.json already exists and overwrite is not enabled");
      log.withError(err).with("path", folder.value).error("a pack.json already exists");
      return {Packer(), err};
    }
    log.with("path", folder.value).warn("Overwriting pack.json");
  }

  Error invalid;
  if (name.empty()) {
    invalid = Error("name field can not be empty");
  } else if (version.empty()) {
    invalid = Error("version field can not be empty");
  }
  if (invalid) {
    log.withError(invalid).error("invalid pack info");
    return {Packer(), invalid};
  }

  // The pack.json replaced here goes back if the run fails later on. One
  // that can not be read as pack.json (not a regular file, too large) is
  // replaced without a copy, as before.
  std::optional<std::string> replaced;
  if (utils::FileExists(packJSONPath)) {
    Result<std::string> old = packfolder::ReadPackJSON(packJSONPath);
    if (!old.err) replaced = std::move(old.value);
  }

  structures::Package pkg{std::string(name), structures::GenPackID(), std::string(version),
                          std::string(author)};
  if (Error err = writePackJSON(packJSONPath, structures::EncodePackage(pkg))) {
    log.withError(err)
        .with("path", folder.value)
        .with("packJSONPath", packJSONPath)
        .error("can't write pack.json");
    return {Packer(), err};
  }
  Packer p = packerFor(log, pkg, folder.value);
  p.replacedPackJSON_ = std::move(replaced);
  return {std::move(p), Error()};
}

Error Packer::RestorePackJSON() const {
  if (!replacedPackJSON_) return Error();
  const std::string packJSONPath = path::Join(path_, "pack.json");
  if (Error err = writePackJSON(packJSONPath, *replacedPackJSON_)) {
    log_.withError(err).with("packJSONPath", packJSONPath).error("can't restore pack.json");
    return err;
  }
  return Error();
}

Result<Packer> NewPackerFromFolder(const log::LogScope& log, std::string_view folderPath) {
  Result<packfolder::PackFolder> folder = packfolder::OpenPackFolder(log, folderPath);
  if (folder.err) return {Packer(), folder.err};
  return {Packer(std::move(folder.value)), Error()};
}

void WarnWindowsPackName(const Packer& p) {
  // A name that is no file name on any system fails on its own.
  if (base::CheckFileName(p.name(), path::Style::Posix)) return;
  const Error why = base::CheckFileName(p.name(), path::Style::Windows);
  if (!why) return;
  p.log()
      .with("packJSONPath", path::Join(p.path(), "pack.json"))
      .with("reason", why.message())
      .warn("name can not be used on Windows");
}

}  // namespace brimlow::pack
