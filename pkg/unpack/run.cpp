#include "pkg/unpack/run.h"

#include <exception>
#include <string>

#include "internal/base/path.h"
#include "internal/platform/file.h"
#include "pkg/unpack/closing.h"
#include "pkg/unpack/unpacker.h"

namespace brimlow::unpack {

int Run(const RunSettings& settings) {
  Unpacker unpacker = NewUnpacker(settings.log, settings.packName);
  unpacker.Overwrite = settings.overwrite;
  unpacker.RipTextures = settings.ripTextures;
  unpacker.Progress = settings.meter;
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
    settings.log.withError(err).fatal("failed to extract package");
    return 1;
  }
  (void)pack.value.Close();  // only read: nothing of the run can be lost
  if (settings.meter != nullptr) {
    const progress::Snapshot& done = settings.meter->snapshot();
    settings.meter->Finish(
        progress::Done("unpacked", done.filesDone, done.bytesDone,
                       path::Join(settings.shownOutPath, settings.packName),
                       settings.meter->Elapsed()) +
        (settings.overwrite ? Replaced(settings.meter->replaced()) : std::string()));
  }
  return 0;
}

}  // namespace brimlow::unpack
