#include "pkg/inspect/run.h"

#include <cstdio>

#include "internal/packfolder/pack_folder.h"
#include "internal/packfolder/pack_name.h"
#include "internal/platform/console.h"
#include "internal/platform/file.h"
#include "internal/platform/fs.h"
#include "internal/structures/cut_short.h"
#include "internal/structures/source.h"
#include "internal/structures/source_opener.h"
#include "internal/utils/closing.h"
#include "internal/utils/progress.h"
#include "pkg/inspect/check.h"
#include "pkg/inspect/check_folder.h"
#include "pkg/inspect/compare.h"
#include "pkg/inspect/compare_packs.h"
#include "pkg/inspect/listing.h"
#include "pkg/inspect/output.h"
#include "pkg/inspect/pack_input.h"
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
  const Result<fs::FileStat> st = fs::Stat(settings.packFile);
  if ((settings.check || settings.html) && settings.compare.empty() && !st.err &&
      st.value.kind == fs::Kind::Directory) {
    return settings.html ? PageFolder(settings) : CheckFolder(settings);
  }
  if (!settings.compare.empty()) {
    // Another pack in place of the folder: what an update changed.
    const Result<fs::FileStat> old = fs::Stat(settings.compare);
    if (!old.err && old.value.kind == fs::Kind::Regular) return ComparePackFiles(settings);
  }
  PackInput pack;
  if (pack.Open(settings.root, settings.log, settings.packFile, settings.packName)) return 1;
  structures::ByteSource& source = pack.source();
  Listing& listing = pack.listing;

  int status = 0;
  if (!settings.compare.empty()) {
    status = compare(settings, source, listing);
  } else if (settings.html) {
    status = PagePack(settings, source, listing);
  } else if (settings.check) {
    const CheckResult result = Check(settings.log, source, listing);
    if (result.errors > 0) status = 1;
    if (!result.letterCase[0].empty() && console::IsTerminal(stderr)) {
      console::Write(
          stderr, progress::WindowsCannotUnpack(result.letterCase[0], result.letterCase[1]) + "\n");
    }
    WriteCheckCount(settings, listing.files.size() - (listing.hasMetadata ? 1 : 0));
  } else {
    ReadMetadata(source, listing);
    const Sink out = [](std::string_view piece) { console::Write(stdout, piece); };
    if (settings.json) {
      FormatJSON(listing, out);
    } else {
      FormatText(listing, out);
    }
    // The listing says a pack is cut short; it is not whole.
    if (structures::FindCutShort(listing.files, listing.fileSize)) status = 1;
  }
  return status;
}

}  // namespace brimlow::inspect
