#include "pkg/pack/packer.h"

#include <utility>

#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/platform/interrupt.h"
#include "internal/platform/pending_file.h"
#include "internal/platform/set_aside.h"
#include "internal/structures/layout.h"
#include "internal/structures/package.h"
#include "internal/utils/utils.h"

namespace brimlow::pack {

namespace {

constexpr unsigned kPackJSONPerm = 0644;

// Writes the new pack.json as a temporary file beside it, to be given its
// name in one step: a failed write leaves the old file whole, and a
// symbolic link at the path is replaced rather than followed.
Result<fs::PendingFile> preparePackJSON(const std::string& packJSONPath, const std::string& text) {
  Result<fs::PendingFile> pending = fs::PendingFile::Create(packJSONPath, kPackJSONPerm);
  if (pending.err) return pending;
  File& out = pending.value.file();
  if (Error err = out.WriteAll(text.data(), text.size())) return {fs::PendingFile(), err};
  if (Error err = out.Close()) return {fs::PendingFile(), err};
  return pending;
}

// Puts the new pack.json in place of the old one, which is kept aside
// (`kept`) to go back should the run fail or be interrupted. A run whose
// log could not be written will fail: it replaces nothing.
Error replacePackJSON(const log::LogScope& log, const std::string& packJSONPath,
                      fs::PendingFile& pending, fs::SetAside& kept) {
  if (Error err = log.flush()) return err;
  const Result<fs::FileStat> old = fs::Lstat(packJSONPath);
  if (!old.err && old.value.kind != fs::Kind::Directory) {
    Result<fs::SetAside> aside = fs::SetAside::Keep(packJSONPath);
    if (aside.err) return aside.err;
    kept = std::move(aside.value);
  }
  if (Error err = pending.Commit()) {
    (void)kept.PutBack();
    return err;
  }
  return Error();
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

  structures::Package pkg{std::string(name), structures::GenPackID(), std::string(version),
                          std::string(author)};
  // The pack.json replaced here goes back if the run fails later on.
  fs::SetAside kept;
  Result<fs::PendingFile> pending = preparePackJSON(packJSONPath, structures::EncodePackage(pkg));
  if (!pending.err) pending.err = replacePackJSON(log, packJSONPath, pending.value, kept);
  if (pending.err) {
    log.withError(pending.err)
        .with("path", folder.value)
        .with("packJSONPath", packJSONPath)
        .error("can't write pack.json");
    return {Packer(), pending.err};
  }
  Packer p = packerFor(log, pkg, folder.value);
  p.replacedPackJSON_ = std::move(kept);
  return {std::move(p), Error()};
}

Error Packer::RestorePackJSON() {
  if (!replacedPackJSON_.active()) return Error();
  const std::string kept = replacedPackJSON_.kept();
  if (Error err = replacedPackJSON_.PutBack()) {
    log_.withError(err)
        .with("packJSONPath", path::Join(path_, "pack.json"))
        .with("kept", kept)
        .error("can't restore pack.json");
    return err;
  }
  return Error();
}

void Packer::PassOverKeptPackJSON() {
  if (replacedPackJSON_.active()) PassOver(path::Base(replacedPackJSON_.kept()));
}

void Packer::KeepPackJSON() {
  // The run stands from here: an interrupt that came before has put the
  // old pack.json back and ended the run; one that comes from now on, as
  // the old one goes, lets the run finish with the new one in place.
  interrupt::Hold hold;
  interrupt::RunSucceeded();
  if (!replacedPackJSON_.active()) return;
  const std::string kept = replacedPackJSON_.kept();
  if (Error err = replacedPackJSON_.Drop()) {
    log_.withError(err).with("kept", kept).warn("can't remove the old pack.json");
  }
}

Result<Packer> NewPackerFromFolder(const log::LogScope& log, std::string_view folderPath) {
  Result<packfolder::PackFolder> folder = packfolder::OpenPackFolder(log, folderPath);
  if (folder.err) return {Packer(), folder.err};
  return {Packer(std::move(folder.value)), Error()};
}

}  // namespace brimlow::pack
