#include "pkg/inspect/run.h"

#include <cstdio>

#include "internal/packfolder/pack_folder.h"
#include "internal/packfolder/pack_name.h"
#include "internal/platform/console.h"
#include "internal/platform/file.h"
#include "internal/platform/fs.h"
#include "internal/structures/source.h"
#include "internal/structures/source_opener.h"
#include "internal/utils/closing.h"
#include "internal/utils/progress.h"
#include "pkg/inspect/check.h"
#include "pkg/inspect/check_folder.h"
#include "pkg/inspect/compare.h"
#include "pkg/inspect/listing.h"
#include "pkg/inspect/not_a_pack.h"
#include "pkg/inspect/output.h"
#include "pkg/inspect/page_run.h"

namespace brimlow::inspect {

namespace {

// Compares the pack with the folder as brimlow-pack would pack it; the
// differences and a closing count go to standard output. 1 when there is a
// difference, or after a Fatal line when the comparison could not be made.
int compare(const RunSettings& settings, structures::ByteSource& source, const Listing& listing) {
  Result<packfolder::PackFolder> packFolder =
      packfolder::OpenPackFolder(settings.log, settings.compare);
  if (!packFolder.err) packFolder.err = packFolder.value.BuildFileList();
  if (packFolder.err) {
    settings.log.withError(packFolder.err).fatal("failed to read pack folder");
    return 1;
  }
  if (settings.afterWalk) settings.afterWalk();
  const structures::PackFileList& files = packFolder.value.FileList;
  FolderSide folder;
  folder.files = &files;
  folder.id = packFolder.value.id();
  // The refusals of packing that come after the walk, before anything is
  // written.
  folder.refused = packfolder::CheckPackFileName(packFolder.value.name());
  // Each file is opened as brimlow-pack opens it to copy it.
  structures::SourceOpener opener(files.Root());
  folder.open = [&files, &opener](std::size_t i) {
    return opener.Open(files.SourcePath(i), nullptr);
  };
  std::string out;
  const CompareResult result = Compare(folder, source, listing, out);
  if (result.err) {
    settings.log.withError(result.err).fatal("failed to compare package");
    return 1;
  }
  if (result.differences == 0) {
    // The files of the folder: the copy of pack.json, first, is not one.
    out += "no differences (" + progress::Files(files.size() > 0 ? files.size() - 1 : 0) + ")\n";
  } else {
    out += std::to_string(result.differences) +
           (result.differences == 1 ? " difference\n" : " differences\n");
  }
  console::Write(stdout, out);
  return result.differences == 0 ? 0 : 1;
}

}  // namespace

int Run(const RunSettings& settings) {
  // Only a regular file: reading a FIFO or a device would never end. The
  // look-up gives the plain reason; the open checks the kind again on the
  // handle, so a path swapped in between cannot slip through.
  const Result<fs::FileStat> st = fs::Stat(settings.packFile);
  if ((settings.check || settings.html) && settings.compare.empty() && !st.err &&
      st.value.kind == fs::Kind::Directory) {
    return settings.html ? PageFolder(settings) : CheckFolder(settings);
  }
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
    return 1;
  }

  structures::FileSource source(pack.value);
  Result<Listing> listing = ReadListing(settings.log, source, settings.packName);
  if (listing.err) {
    settings.log.withError(listing.err).fatal("failed to read package");
    if (console::IsTerminal(stderr)) {
      if (const std::string line = NotAPack(source); !line.empty()) {
        console::Write(stderr, line + "\n");
      }
    }
    return 1;
  }

  int status = 0;
  if (!settings.compare.empty()) {
    status = compare(settings, source, listing.value);
  } else if (settings.html) {
    status = PagePack(settings, source, listing.value);
  } else if (settings.check) {
    const CheckResult result = Check(settings.log, source, listing.value);
    if (result.errors > 0) status = 1;
    if (result.errors == 0 && result.warnings == 0 && console::IsTerminal(stderr)) {
      const std::size_t files = listing.value.files.size() - (listing.value.hasMetadata ? 1 : 0);
      console::Write(stderr, progress::NoProblems(files) + "\n");
    }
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
