#include "pkg/unpack/run.h"

#include <exception>
#include <string>

#include "internal/base/path.h"
#include "internal/platform/console.h"
#include "internal/platform/file.h"
#include "internal/structures/cut_short.h"
#include "internal/utils/closing.h"
#include "pkg/unpack/closing.h"
#include "pkg/unpack/unpacker.h"

namespace brimlow::unpack {

namespace {

// On a terminal, after a failure: a pack cut short (a download that
// stopped) is said once, in its sizes. The table is read again, quietly.
void noteCutShort(const RunSettings& settings, ByteSource& source) {
  const Unpacker quiet = NewUnpacker(log::LogScope(), settings.packName);
  const Result<structures::FileTable> table = quiet.ReadPackageFilelist(source);
  const Result<std::int64_t> size = source.Size();
  if (table.err || size.err) return;
  if (const auto cut = structures::FindCutShort(table.value, size.value)) {
    console::Write(stderr,
                   progress::CutShort(static_cast<std::uint64_t>(size.value), cut->dataEnd) + "\n");
  }
}

}  // namespace

int Run(const RunSettings& settings) {
  Unpacker unpacker = NewUnpacker(settings.log, settings.packName);
  unpacker.Overwrite = settings.overwrite;
  unpacker.RipTextures = settings.ripTextures;
  unpacker.Progress = settings.meter;
  std::string failedFile;
  unpacker.FailedFile = &failedFile;
  bool replacing = settings.overwrite;
  bool kept = false;  // the person chose to keep the files there
  const std::string shownFolder = path::Join(settings.shownOutPath, settings.packName);
  if (settings.askReplace) {
    unpacker.AskReplace = [&settings, &replacing, &kept, &shownFolder](std::uint64_t files) {
      replacing = progress::AskUntimed(settings.meter,
                                       [&] { return settings.askReplace(files, shownFolder); });
      kept = !replacing;
      return replacing;
    };
  }
  if (settings.meter != nullptr) settings.meter->CountOnInterrupt();

  // A FIFO, socket or device is refused at once instead of read forever.
  Result<File> pack = File::OpenRegular(settings.packFile, File::Links::Follow);
  if (pack.err) {
    settings.root.with("path", settings.packFile)
        .withError(pack.err)
        .fatal("could not open file for reading.");
    return 1;
  }
  FileSource source(pack.value);
  Error err;
  try {
    err = unpacker.ExtractPackage(source, settings.outPath);
  } catch (const std::exception& e) {
    // Nothing below is meant to throw; should something still do so (an
    // allocation the system refuses), the run ends the ordinary way.
    err = Error(std::string("unexpected failure: ") + e.what());
  }
  if (err) {
    if (err.IsDiskFull() && settings.meter != nullptr) settings.meter->DiskFull();
    settings.log.withError(err).fatal("failed to extract package");
    if (settings.meter != nullptr) {
      // The log names the entry by its path in the pack; a person looks
      // for the file.
      if (!failedFile.empty()) console::Write(stderr, OnDisk(failedFile) + "\n");
      noteCutShort(settings, source);
    }
    return 1;
  }
  (void)pack.value.Close();  // only read: nothing of the run can be lost
  if (kept) {
    progress::CloseWith(settings.meter, progress::Kept(log::ShowControls(shownFolder)));
    return 0;
  }
  if (settings.meter != nullptr) {
    const progress::Snapshot& done = settings.meter->snapshot();
    settings.meter->Finish(progress::Done("unpacked", done.filesDone, done.bytesDone, shownFolder,
                                          settings.meter->Elapsed()) +
                           (replacing ? Replaced(settings.meter->replaced()) : std::string()));
  }
  return 0;
}

}  // namespace brimlow::unpack
