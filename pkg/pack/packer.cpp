#include "pkg/pack/packer.h"

#include <cstdint>
#include <utility>

#include "internal/base/filename.h"
#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/platform/pending_file.h"
#include "internal/platform/set_aside.h"
#include "internal/structures/layout.h"
#include "internal/structures/package.h"
#include "internal/utils/utils.h"

namespace brimlow::pack {

namespace {

constexpr unsigned kPackJSONPerm = 0644;
// pack.json holds four short strings; anything near this size is not one.
constexpr std::uint64_t kMaxPackJSONSize = 16 * 1024 * 1024;

// Checks that the folder exists; logs and returns the failure otherwise.
Error requireFolder(const log::LogScope& log, const std::string& folder) {
  if (utils::DirExists(folder)) return Error();
  Error err("directory does not exists");
  log.withError(err).with("path", folder).error("can't package a non existent folder");
  return err;
}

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

// pack.json may be a symbolic link to a regular file, but nothing else: a
// FIFO or a device would hang the read or never end it. The size limit
// holds for the bytes actually read, whatever the file claims.
Result<std::string> readPackJSON(const std::string& packJSONPath) {
  Result<File> opened = File::OpenRegular(packJSONPath, File::Links::Follow);
  if (opened.err) return {"", opened.err};
  File& f = opened.value;
  std::string data;
  char chunk[64 * 1024];
  for (;;) {
    const Result<std::size_t> got = f.Read(chunk, sizeof chunk);
    data.append(chunk, got.value);
    if (data.size() > kMaxPackJSONSize) {
      return {"", Error("pack.json is too large (more than " + std::to_string(kMaxPackJSONSize) +
                        " bytes)")};
    }
    if (got.err) {
      if (got.err.IsEndOfInput()) break;
      return {"", got.err};
    }
  }
  if (Error err = f.Close()) return {"", err};
  return {std::move(data), Error()};
}

// Makes the pack folder absolute; logs the failure (a current folder that
// was removed, for one).
Result<std::string> absFolder(const log::LogScope& log, std::string_view folderPath) {
  Result<std::string> folder = fs::Abs(folderPath);
  if (folder.err) {
    log.withError(folder.err).error("can't get absolute path of pack folder");
  }
  return folder;
}

Packer packerFor(const log::LogScope& log, const structures::Package& pkg, std::string folder) {
  const log::LogScope scope = log.with("path", folder).with("id", pkg.ID).with("name", pkg.Name);
  return NewPacker(scope, pkg.Name, pkg.ID, std::move(folder));
}

}  // namespace

Packer NewPacker(const log::LogScope& log, std::string name, std::string id, std::string path) {
  Packer p;
  p.log_ = log;
  p.name_ = std::move(name);
  p.id_ = std::move(id);
  p.path_ = std::move(path);
  p.ValidExts = structures::DefaultValidExt();
  return p;
}

Result<Packer> NewPackerFolder(const log::LogScope& log, std::string_view folderPath,
                               std::string_view name, std::string_view author,
                               std::string_view version, bool overwrite) {
  const Result<std::string> folder = absFolder(log, folderPath);
  if (folder.err) return {Packer(), folder.err};
  if (Error err = requireFolder(log, folder.value)) return {Packer(), err};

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

void Packer::KeepPackJSON() {
  if (!replacedPackJSON_.active()) return;
  const std::string kept = replacedPackJSON_.kept();
  if (Error err = replacedPackJSON_.Drop()) {
    log_.withError(err).with("kept", kept).warn("can't remove the old pack.json");
  }
}

namespace {

// An id brimlow-unpack does not recognise in the resource paths packs
// without a word, then unpacks badly.
void warnUnrecognisedID(const log::LogScope& l, std::string_view id) {
  switch (structures::LayoutOfID(id)) {
    case structures::IDLayout::Recognised: return;
    case structures::IDLayout::FolderKept:
      l.with("id", id).warn(
          "brimlow-unpack does not recognise the pack id: it keeps packs/<id>/ around the files");
      return;
    case structures::IDLayout::Unrecognised:
      l.with("id", id).warn(
          "brimlow-unpack does not recognise the pack id: it keeps packs/<id>/ around the files "
          "and writes the metadata copy as a file");
      return;
  }
}

}  // namespace

Result<Packer> NewPackerFromFolder(const log::LogScope& log, std::string_view folderPath) {
  const Result<std::string> folder = absFolder(log, folderPath);
  if (folder.err) return {Packer(), folder.err};
  if (Error err = requireFolder(log, folder.value)) return {Packer(), err};

  const std::string packJSONPath = path::Join(folder.value, "pack.json");
  if (!utils::FileExists(packJSONPath)) {
    Error err("no pack.json in directory, generate one first.");
    log.withError(err).with("path", folder.value).error("can't package without a pack.json");
    return {Packer(), err};
  }
  const log::LogScope l = log.with("path", folder.value).with("packJSONPath", packJSONPath);

  const Result<std::string> text = readPackJSON(packJSONPath);
  if (text.err) {
    l.withError(text.err).error("can't read pack.json");
    return {Packer(), text.err};
  }
  const Result<structures::Package> pkg = structures::DecodePackage(text.value);
  if (pkg.err) {
    l.withError(pkg.err).error("can't parse pack.json");
    return {Packer(), pkg.err};
  }

  Error invalid;
  if (pkg.value.Name.empty()) {
    invalid = Error("pack.json's name field can not be empty");
  } else if (pkg.value.ID.empty()) {
    invalid = Error("pack.json's id field can not be empty");
  } else if (!structures::IsValidPackID(pkg.value.ID)) {
    // The id is the folder of every resource path of the pack.
    Error err("pack.json's id field can not be used in resource paths");
    l.withError(err).with("id", pkg.value.ID).error("invalid pack.json");
    return {Packer(), err};
  }
  if (invalid) {
    l.withError(invalid).error("invalid pack.json");
    return {Packer(), invalid};
  }
  warnUnrecognisedID(l, pkg.value.ID);
  return {packerFor(log, pkg.value, folder.value), Error()};
}

void WarnWindowsPackName(const Packer& p) {
  // A name that is no file name on any system fails on its own.
  if (utils::CheckFileName(p.name(), path::Style::Posix)) return;
  const Error why = utils::CheckFileName(p.name(), path::Style::Windows);
  if (!why) return;
  p.log()
      .with("packJSONPath", path::Join(p.path(), "pack.json"))
      .with("reason", why.message())
      .warn("name can not be used on Windows");
}

}  // namespace brimlow::pack
