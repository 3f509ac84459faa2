// Reading a pack folder's pack.json.

#include "internal/packfolder/pack_folder.h"

#include <cstdint>
#include <utility>

#include "internal/base/path.h"
#include "internal/packfolder/json_error.h"
#include "internal/structures/layout.h"
#include "internal/structures/package.h"
#include "internal/utils/utils.h"

namespace brimlow::packfolder {

namespace {

// pack.json holds four short strings; anything near this size is not one.
constexpr std::uint64_t kMaxPackJSONSize = 16 * 1024 * 1024;

// An id brimlow-unpack does not recognise in the resource paths packs
// without a word, then unpacks badly.
void warnUnrecognisedID(const log::LogScope& l, std::string_view id) {
  // This only warns: whatever the layout, opening the folder goes on.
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

// Fills the fields that have no public setter, which is why it is a friend of PackFolder. FileList
// stays empty until BuildFileList runs, so a caller can still change ValidExts before the walk.
PackFolder NewPackFolder(const log::LogScope& log, std::string name, std::string id,
                         std::string path) {
  PackFolder f;
  f.log_ = log;
  f.name_ = std::move(name);
  f.id_ = std::move(id);
  f.path_ = std::move(path);
  f.ValidExts = structures::DefaultValidExt();
  return f;
}

// Logs its own failures, so a caller passes the error on without logging it again.
Result<std::string> ExistingFolder(const log::LogScope& log, std::string_view folderPath) {
  Result<std::string> folder = fs::Abs(folderPath);
  if (folder.err) {
    log.withError(folder.err).error("can't get absolute path of pack folder");
    return folder;
  }
  if (utils::DirExists(folder.value)) return folder;
  Error err("directory does not exists");
  log.withError(err).with("path", folder.value).error("can't package a non existent folder");
  return {"", err};
}

// The size limit holds for the bytes actually read, whatever the file
// claims: a FIFO or a device would hang the read or never end it.
Result<std::string> ReadPackJSON(const std::string& packJSONPath) {
  Result<File> opened = File::OpenRegular(packJSONPath, File::Links::Follow);
  if (opened.err) return {"", opened.err};
  File& f = opened.value;
  Result<std::string> data = f.ReadUpTo(kMaxPackJSONSize);
  if (data.err) return {"", data.err};
  // A text of exactly 16777216 bytes is still accepted; one byte more is refused.
  if (data.value.size() > kMaxPackJSONSize) {
    return {"", Error("pack.json is too large (more than " + std::to_string(kMaxPackJSONSize) +
                      " bytes)")};
  }
  // A failed close fails the whole read, and the bytes already read are not returned.
  if (Error err = f.Close()) return {"", err};
  return data;
}

// Goes from the folder to pack.json, its text, the decoded package and then its fields, stopping
// at the first failure. Each failure is logged once on the way, here or in ExistingFolder, and
// comes back with an empty PackFolder that must not be used.
Result<PackFolder> OpenPackFolder(const log::LogScope& log, std::string_view folderPath) {
  const Result<std::string> folder = ExistingFolder(log, folderPath);
  if (folder.err) return {PackFolder(), folder.err};

  const std::string packJSONPath = path::Join(folder.value, "pack.json");
  // Tested before reading so that a missing file gets the advice to generate one instead of a
  // plain read error.
  if (!utils::FileExists(packJSONPath)) {
    Error err("no pack.json in directory, generate one first.");
    log.withError(err).with("path", folder.value).error("can't package without a pack.json");
    return {PackFolder(), err};
  }
  // For failures only: it also names the pack.json path, which the scope of the returned folder
  // leaves out.
  const log::LogScope l = log.with("path", folder.value).with("packJSONPath", packJSONPath);

  // ReadPackJSON does not log, so its error is logged here.
  const Result<std::string> text = ReadPackJSON(packJSONPath);
  if (text.err) {
    l.withError(text.err).error("can't read pack.json");
    return {PackFolder(), text.err};
  }
  const Result<structures::Package> pkg = structures::DecodePackage(text.value);
  if (pkg.err) {
    // The decoder's error is replaced by one with line and column when the JSON itself is broken.
    const Error err = PackJSONError(text.value, pkg.err);
    l.withError(err).error("can't parse pack.json");
    return {PackFolder(), err};
  }

  // The name is checked first, so a pack.json with both fields empty is refused for its name. An
  // empty id is caught before IsValidPackID and so gets its own message.
  Error invalid;
  if (pkg.value.Name.empty()) {
    invalid = Error("pack.json's name field can not be empty");
  } else if (pkg.value.ID.empty()) {
    invalid = Error("pack.json's id field can not be empty");
  } else if (!structures::IsValidPackID(pkg.value.ID)) {
    // The id is the folder of every resource path of the pack.
    Error err("pack.json's id field can not be used in resource paths");
    // Returns on its own rather than through `invalid`, because this log line also carries the id.
    l.withError(err).with("id", pkg.value.ID).error("invalid pack.json");
    return {PackFolder(), err};
  }
  if (invalid) {
    l.withError(invalid).error("invalid pack.json");
    return {PackFolder(), invalid};
  }
  // Comes after the checks, so an id that is refused gets its error and not this warning as well.
  warnUnrecognisedID(l, pkg.value.ID);
  // Built from `log` and not from `l`; the folder keeps this scope, so the lines its walk logs
  // later name the path, id and name.
  const log::LogScope scope =
      log.with("path", folder.value).with("id", pkg.value.ID).with("name", pkg.value.Name);
  return {NewPackFolder(scope, pkg.value.Name, pkg.value.ID, folder.value), Error()};
}

}  // namespace brimlow::packfolder
