#include "pkg/pack/run.h"

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/path.h"
#include "internal/packfolder/json_error.h"
#include "internal/packfolder/pack_name.h"
#include "internal/platform/fs.h"
#include "internal/platform/interrupt.h"
#include "internal/utils/closing.h"
#include "pkg/pack/closing.h"
#include "pkg/pack/pack_json_changes.h"
#include "pkg/pack/packer.h"
#include "pkg/pack/will_not_load.h"

namespace brimlow::pack {

namespace {

// Packs the folder `p` was made for, as the settings say; the run's status.
// `changes` are the closing lines about a pack.json this run wrote.
int packFolder(const RunSettings& s, Packer& p, const std::string& changes) {
  const log::LogScope& log = s.log;
  if (path::kNative != path::Style::Windows) {
    packfolder::WarnWindowsPackName(p);  // on Windows packing refuses such a name
  }
  p.Overwrite = s.overwrite;
  p.Progress = s.meter;
  if (s.meter != nullptr) s.meter->MetadataCopyFirst();
  // On a terminal the closing lines name the files that will not load.
  WillNotLoad willNotLoad;
  if (s.meter != nullptr) p.Look = &willNotLoad;
  // A pack.json replaced by this run goes back when the run fails (a
  // failure to put it back logs its own Error line).
  const auto fail = [&p, &log](std::string_view message) {
    (void)p.RestorePackJSON();
    log.fatal(message);
    return 1;
  };
  const std::string packFile = p.name() + ".brimlow_pack";
  const std::string shownPack = path::Join(s.shownOutput, packFile);
  const bool existed = !fs::Lstat(path::Join(s.output, packFile)).err;
  if (s.meter != nullptr) interrupt::SetClosingLine(InterruptedPack(shownPack, existed));
  if (s.askReplace && !p.Overwrite && existed) {
    // No is an answer, not a failure: the pack stays, and the run ends
    // with nothing written.
    if (!progress::AskUntimed(s.meter, [&s, &packFile] { return s.askReplace(packFile); })) {
      progress::CloseWith(s.meter, progress::Kept(log::ShowControls(packFile)));
      return 0;
    }
    p.Overwrite = true;
  }
  p.PassOverKeptPackJSON();
  if (p.BuildFileList()) return fail("could not build file list");
  if (const Error err = p.PackPackage(s.output)) {
    if (err.IsDiskFull() && s.meter != nullptr) s.meter->DiskFull();
    return fail("packing failure");
  }
  p.KeepPackJSON();
  if (s.meter != nullptr) {
    const progress::Snapshot& done = s.meter->snapshot();
    // The meter leaves out the copy of pack.json the packer adds.
    std::string windows;
    if (!p.LetterCase[0].empty()) {
      windows += '\n';
      windows += progress::WindowsCannotUnpack(p.LetterCase[0], p.LetterCase[1]);
    }
    s.meter->Finish(
        progress::PackDone(done.filesDone, done.bytesDone, shownPack, s.meter->Elapsed()) +
        packfolder::LeftOutLines(p.LeftOut) + HiddenLines(p.FileList) + windows +
        WillNotLoadLines(willNotLoad) + (changes.empty() ? "" : "\n" + changes));
  }
  return 0;
}

}  // namespace

int Run(const RunSettings& s) {
  const log::LogScope& log = s.log;
  Result<Packer> packer;
  std::string changes;  // the closing lines about a new pack.json
  std::string refusal;  // the closing line after a failure, if any
  const auto failed = [&s, &log, &refusal] {
    log.fatal("could not build Packer");
    if (!refusal.empty()) s.meter->Finish(refusal);
    return 1;
  };
  if (!s.name.empty() || !s.author.empty() || !s.version.empty() || s.genpack) {
    if (s.name.empty() || s.version.empty()) {
      log.fatal(
          "if a package name, author, or version are specified, or genpack is set; then package "
          "name and version can not be blank ");
      return 1;
    }
    // A name the pack file can not have is refused before pack.json is
    // written, as packing would refuse it.
    if (Error err = packfolder::CheckPackFileName(s.name, "choose another -name")) {
      log.with("name", s.name).withError(err).error("invalid pack name");
      log.fatal("packing failure");
      return 1;
    }
    // On a terminal, what the new pack.json changed is said at the end.
    const std::optional<structures::Package> old =
        s.meter != nullptr ? ReadOldPackJSON(s.input) : std::nullopt;
    packer = NewPackerFolder(log, s.input, s.name, s.author, s.version, s.editpack);
    if (!packer.err) changes = PackJSONChanges(s, packer.value.id(), old);
    // On a terminal, after the Fatal line: the error speaks of an
    // overwrite option, and the option is -editpack.
    if (packer.err && s.meter != nullptr && !s.editpack &&
        !fs::Lstat(path::Join(s.input, "pack.json")).err) {
      refusal = progress::PackJSONThere(path::Join(s.shownInput, "pack.json"));
    }
    if (s.genpack) {
      if (packer.err) return failed();
      packer.value.KeepPackJSON();
      packfolder::WarnWindowsPackName(packer.value);
      log.info("pack.json created");
      if (s.meter != nullptr) s.meter->Finish(changes);
      return 0;
    }
  } else {
    packer = NewPackerFromFolder(log, s.input);
    // On a terminal, after the Fatal line: what to do about a pack.json
    // that is refused for a slip of the hand.
    if (packer.err && s.meter != nullptr) {
      const Result<std::string> text = packfolder::ReadPackJSON(path::Join(s.input, "pack.json"));
      if (!text.err) refusal = log::ShowControls(packfolder::PackJSONPlainWords(text.value));
    }
  }
  if (packer.err) return failed();
  return packFolder(s, packer.value, changes);
}

}  // namespace brimlow::pack
