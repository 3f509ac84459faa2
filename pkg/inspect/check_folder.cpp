#include "pkg/inspect/check_folder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/path.h"
#include "internal/content/content.h"
#include "internal/packfolder/json_error.h"
#include "internal/packfolder/pack_folder.h"
#include "internal/packfolder/pack_name.h"
#include "internal/platform/console.h"
#include "internal/structures/layout.h"
#include "internal/structures/pack_json.h"
#include "internal/structures/source_opener.h"
#include "internal/utils/closing.h"
#include "internal/utils/progress.h"
#include "pkg/inspect/check.h"

namespace brimlow::inspect {

namespace {

constexpr std::size_t kReadChunk = std::size_t{64} << 10;
// More than any pack.json: larger copies are not kept to look for members.
constexpr std::int64_t kMaxPackJSON = std::int64_t{1} << 20;
// The id of a folder whose pack.json is refused: as long as a generated one.
constexpr const char* kPlaceholderID = "00000000";

// Every file left out, as the walk meets it.
void reportLeftOut(const log::LogScope& log, std::string_view path, std::string_view ext) {
  const std::string_view hint = packfolder::LeftOutHint(ext);
  if (!hint.empty()) {
    log.with("filePath", path)
        .with("reason",
              "brimlow-pack does not pack " + std::string(ext) + " files: " + std::string(hint))
        .warn("file is left out of the pack");
    return;
  }
  if (!log.enabled(log::Level::Info)) return;
  log.with("filePath", path).with("ext", ext).info("file is left out of the pack");
}

// A file whose length is not the one listed: the packer's words, since
// packing it would fail on them. `seen` is its length as far as it was read.
void wrongSize(const log::LogScope& l, std::int64_t listed, std::int64_t seen) {
  l.with("expectedWriteSize", listed)
      .with("writeSize", seen)
      .withError(Error("write of wrong size"))
      .error("failed to write file");
}

// Streams file `i` of the list through the checks of its kind; a copy of
// pack.json must also hold the members the packer writes. The file is
// opened as the packer opens it, and must hold exactly the bytes listed,
// as the packer copies exactly those: a look that stops early is followed
// by a read of the last byte listed and of the first one past it.
void checkFile(const log::LogScope& log, const structures::PackFileList& files, std::size_t i,
               structures::SourceOpener& opener, std::vector<std::uint8_t>& chunk) {
  const std::string resPath = files.ResPath(i);
  const std::int64_t size = files.FileSize(i);
  std::unique_ptr<content::ContentCheck> check =
      content::NewContentCheck(resPath, static_cast<std::uint64_t>(size));
  const bool keep =
      (i == 0 || structures::IsPackJSONCopy(resPath)) && size >= 0 && size <= kMaxPackJSON;

  const std::string source = files.SourcePath(i);
  const auto l = [&] { return log.with("filePath", source).with("packedPath", resPath); };
  std::int64_t opened = 0;
  Result<File> f = opener.Open(source, &opened);
  if (f.err) {
    l().withError(f.err).error("error reading file");
    return;
  }
  if (opened != size) return wrongSize(l(), size, opened);
  if (chunk.empty()) chunk.resize(kReadChunk);
  bool looking = check != nullptr;
  bool ended = false;
  std::int64_t seen = 0;
  std::string kept;
  while (looking || keep) {
    const Result<std::size_t> n = f.value.Read(chunk.data(), chunk.size());
    if (n.err && !n.err.IsEndOfInput()) {
      l().withError(n.err).error("error reading file");
      return;
    }
    if (n.value == 0) {
      ended = true;
      break;
    }
    seen += static_cast<std::int64_t>(n.value);
    if (seen > size) break;  // the packer stops here too
    if (looking) looking = check->Feed({chunk.data(), n.value});
    if (keep) kept.append(reinterpret_cast<const char*>(chunk.data()), n.value);
  }
  if (seen > size || (ended && seen < size)) return wrongSize(l(), size, seen);
  if (!ended) {
    std::uint8_t probe[1];
    for (const std::int64_t at : {size - 1, size}) {
      if (at < seen) continue;
      const Result<std::size_t> n = f.value.ReadAt(probe, 1, at);
      if (n.err && !n.err.IsEndOfInput()) {
        l().withError(n.err).error("error reading file");
        return;
      }
      if ((n.value == 0) != (at == size)) return wrongSize(l(), size, at == size ? size + 1 : seen);
    }
  }
  std::string reason = check ? check->Finish() : "";
  const std::string note = reason.empty() && check ? check->Note() : "";
  if (reason.empty() && keep) reason = structures::PackJSONMembersMissing(kept);
  if (!reason.empty()) l().with("reason", reason).warn("file will not load");
  if (!note.empty()) l().with("reason", note).warn(kLoadsOtherwise);
}

}  // namespace

void WriteCheckCount(const RunSettings& settings, std::size_t files) {
  if (!console::IsTerminal(stderr)) return;
  if (settings.lines == nullptr || settings.lines->kinds.empty()) {
    if (settings.lines != nullptr) console::Write(stderr, progress::NoProblems(files) + "\n");
    return;
  }
  console::Write(stderr, progress::Problems(settings.lines->kinds) + "\n");
}

Result<packfolder::PackFolder> CheckFolderFiles(const RunSettings& settings) {
  const Result<std::string> path = packfolder::ExistingFolder(settings.root, settings.packFile);
  Result<packfolder::PackFolder> folder;
  if (path.err) {
    folder.err = path.err;
  } else {
    folder = packfolder::OpenPackFolder(settings.root, path.value);
  }
  // A pack.json that is there but that packing refuses has had its Error
  // line: the rest of the folder is checked as if it held a generated one,
  // whose id has the same length as this one.
  const bool packJSONRefused =
      folder.err && !path.err && !packfolder::ReadPackJSON(path::Join(path.value, "pack.json")).err;
  if (packJSONRefused) {
    folder = {packfolder::NewPackFolder(settings.root.with("path", path.value), "", kPlaceholderID,
                                        path.value),
              Error()};
  }
  if (!folder.err) {
    const log::LogScope& log = folder.value.log();
    folder.value.LeftOut.each = [&log](std::string_view p, std::string_view ext) {
      reportLeftOut(log, p, ext);
    };
    folder.err = folder.value.BuildFileList();
  }
  if (folder.err) {
    settings.root.withError(folder.err).fatal("failed to read pack folder");
    return folder;
  }
  const packfolder::PackFolder& f = folder.value;
  if (!packJSONRefused) {
    if (Error err = packfolder::CheckPackFileName(f.name())) {
      f.log().withError(err).error("invalid pack name");
    } else {
      packfolder::WarnWindowsPackName(f);
    }
  }
  structures::SourceOpener opener(f.FileList.Root());
  std::vector<std::uint8_t> chunk;
  // A refused pack.json has been reported: its copy, first, and the file
  // itself as a file of the folder are not looked at again.
  const std::string packJSON = path::Join(f.path(), "pack.json");
  for (std::size_t i = packJSONRefused ? 1 : 0; i < f.FileList.size(); ++i) {
    if (packJSONRefused && f.FileList.SourcePath(i) == packJSON) continue;
    checkFile(f.log(), f.FileList, i, opener, chunk);
  }
  f.log()
      .with("errors",
            static_cast<std::uint64_t>(settings.lines != nullptr ? settings.lines->errors : 0))
      .with("warnings",
            static_cast<std::uint64_t>(settings.lines != nullptr ? settings.lines->warnings : 0))
      .info("check complete");
  folder.value.LeftOut.each = nullptr;  // it refers to the folder where it was
  return folder;
}

int CheckFolder(const RunSettings& settings) {
  const std::size_t errorsBefore = settings.lines != nullptr ? settings.lines->errors : 0;
  const Result<packfolder::PackFolder> folder = CheckFolderFiles(settings);
  if (folder.err) return 1;
  const packfolder::PackFolder& f = folder.value;
  if (f.name().empty() && console::IsTerminal(stderr)) {
    // pack.json was refused: what to do about it, when it is a slip of
    // the hand.
    const Result<std::string> text = packfolder::ReadPackJSON(path::Join(f.path(), "pack.json"));
    const std::string words = text.err ? "" : packfolder::PackJSONPlainWords(text.value);
    if (!words.empty()) console::Write(stderr, log::ShowControls(words) + "\n");
  }

  if (!f.LetterCase[0].empty() && console::IsTerminal(stderr)) {
    console::Write(stderr, progress::WindowsCannotUnpack(f.LetterCase[0], f.LetterCase[1]) + "\n");
  }
  // The files of the folder: the copy of pack.json, first, is not one.
  WriteCheckCount(settings, f.FileList.size() > 0 ? f.FileList.size() - 1 : 0);
  return settings.lines != nullptr && settings.lines->errors > errorsBefore ? 1 : 0;
}

}  // namespace brimlow::inspect
