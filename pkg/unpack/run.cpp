#include "pkg/unpack/run.h"

#include "internal/utils/file.h"
#include "pkg/unpack/source.h"
#include "pkg/unpack/unpacker.h"

namespace brimlow::unpack {

void Run(const RunSettings& settings) {
  Unpacker unpacker = NewUnpacker(settings.log, settings.packName);
  unpacker.Overwrite = settings.overwrite;
  unpacker.RipTextures = settings.ripTextures;

  Result<File> pack = File::Open(settings.packFile, File::Mode::Read);
  if (pack.err) {
    settings.root.with("path", settings.packFile)
        .withError(pack.err)
        .fatal("could not open file for reading.");
  }
  FileSource source(pack.value);
  if (Error err = unpacker.ExtractPackage(source, settings.outPath)) {
    settings.log.withError(err).fatal("failed to extract package");
  }
  (void)pack.value.Close();
}

}  // namespace brimlow::unpack
