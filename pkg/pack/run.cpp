#include "pkg/pack/run.h"

#include <string_view>

#include "internal/base/path.h"
#include "internal/platform/fs.h"
#include "internal/platform/interrupt.h"
#include "pkg/pack/closing.h"
#include "pkg/pack/packer.h"

namespace brimlow::pack {

namespace {

// Packs the folder `p` was made for, as the settings say; the run's status.
int packFolder(const RunSettings& s, Packer& p) {
  const log::LogScope& log = s.log;
  if (path::kNative != path::Style::Windows) {
    WarnWindowsPackName(p);  // on Windows packing refuses such a name
  }
  p.Overwrite = s.overwrite;
  p.Progress = s.meter;
  // A pack.json replaced by this run goes back when the run fails (a
  // failure to put it back logs its own Error line).
  const auto fail = [&p, &log](std::string_view message) {
    (void)p.RestorePackJSON();
    log.fatal(message);
    return 1;
  };
  const std::string shownPack = path::Join(s.shownOutput, p.name() + ".brimlow_pack");
  if (s.meter != nullptr) {
    const bool existed = !fs::Lstat(path::Join(s.output, p.name() + ".brimlow_pack")).err;
    interrupt::SetClosingLine(InterruptedPack(shownPack, existed));
  }
  if (p.BuildFileList()) return fail("could not build file list");
  if (p.PackPackage(s.output)) return fail("packing failure");
  if (s.meter != nullptr) {
    const progress::Snapshot& done = s.meter->snapshot();
    s.meter->Finish(
        progress::Done("packed", done.filesDone, done.bytesDone, shownPack, s.meter->Elapsed()) +
        packfolder::LeftOutLines(p.LeftOut));
  }
  return 0;
}

}  // namespace

int Run(const RunSettings& s) {
  const log::LogScope& log = s.log;
  Result<Packer> packer;
  if (!s.name.empty() || !s.author.empty() || !s.version.empty() || s.genpack) {
    if (s.name.empty() || s.version.empty()) {
      log.fatal(
          "if a package name, author, or version are specified, or genpack is set; then package "
          "name and version can not be blank ");
      return 1;
    }
    // A name the pack file can not have is refused before pack.json is
    // written, as packing would refuse it.
    if (Error err = CheckPackFileName(s.name)) {
      log.with("name", s.name).withError(err).error("invalid pack name");
      log.fatal("packing failure");
      return 1;
    }
    packer = NewPackerFolder(log, s.input, s.name, s.author, s.version, s.editpack);
    if (s.genpack) {
      if (packer.err) {
        log.fatal("could not build Packer");
        return 1;
      }
      WarnWindowsPackName(packer.value);
      log.info("pack.json created");
      return 0;
    }
  } else {
    packer = NewPackerFromFolder(log, s.input);
  }
  if (packer.err) {
    log.fatal("could not build Packer");
    return 1;
  }

  return packFolder(s, packer.value);
}

}  // namespace brimlow::pack
