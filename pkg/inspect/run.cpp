#include "pkg/inspect/run.h"

#include <cstdio>

#include "internal/utils/console.h"
#include "internal/utils/file.h"
#include "internal/utils/fs.h"
#include "pkg/inspect/check.h"
#include "pkg/inspect/listing.h"
#include "pkg/inspect/output.h"
#include "pkg/unpack/source.h"

namespace brimlow::inspect {

int Run(const RunSettings& settings) {
  // Only a regular file: reading a FIFO or a device would never end. The
  // look-up gives the plain reason; the open checks the kind again on the
  // handle, so a path swapped in between cannot slip through.
  const Result<fs::FileStat> st = fs::Stat(settings.packFile);
  Error openErr = st.err;
  if (!openErr && st.value.kind != fs::Kind::Regular) openErr = Error("not a regular file");
  Result<File> pack;
  if (!openErr) {
    pack = File::OpenRegular(settings.packFile, File::Links::Follow);
    openErr = pack.err;
  }
  if (openErr) {
    settings.root.with("path", settings.packFile)
        .withError(openErr)
        .fatal("could not open file for reading.");
  }

  unpack::FileSource source(pack.value);
  Result<Listing> listing = ReadListing(settings.log, source, settings.packName);
  if (listing.err) settings.log.withError(listing.err).fatal("failed to read package");

  int status = 0;
  if (settings.check) {
    const CheckResult result = Check(settings.log, source, listing.value);
    if (result.errors > 0) status = 1;
  } else {
    ReadMetadata(source, listing.value);
    const Sink out = [](std::string_view piece) { console::Write(stdout, piece); };
    if (settings.json) {
      FormatJSON(listing.value, out);
    } else {
      FormatText(listing.value, out);
    }
  }
  (void)pack.value.Close();
  return status;
}

}  // namespace brimlow::inspect
