// brimlow-inspect -compare OLD NEW: both packs opened and read, their
// changes written.

#include <cstdio>

#include "internal/platform/console.h"
#include "internal/utils/entry.h"
#include "pkg/inspect/compare_packs.h"
#include "pkg/inspect/pack_input.h"

namespace brimlow::inspect {

namespace {

// As cmp and diff end: the packs could not be compared.
constexpr int kTrouble = 2;

}  // namespace

// Gives 0 when nothing changed, 1 when the packs differ and 2 when either can not be opened or
// compared. PackInput::Open logs its own failures, so the early returns add no line.
int ComparePackFiles(const RunSettings& settings) {
  const entry::PackFile old = entry::ResolvePackFile(settings.compare);
  PackInput oldPack;
  // The scope carries the old file's name, so a failure line shows which of the two packs it is
  // about.
  if (oldPack.Open(settings.root, settings.root.with("filename", old.fileName), old.path,
                   old.name)) {
    return kTrouble;
  }
  PackInput newPack;
  if (newPack.Open(settings.root, settings.log, settings.packFile, settings.packName)) {
    return kTrouble;
  }
  // Open only marks where a metadata copy lies, so both are read before the comparison. An
  // unreadable copy does not end the run: its reason stays in listing.metadata.err.
  ReadMetadata(oldPack.source(), oldPack.listing);
  ReadMetadata(newPack.source(), newPack.listing);
  const PackComparison result =
      ComparePacks(oldPack.source(), oldPack.listing, newPack.source(), newPack.listing);
  if (result.err) {
    settings.log.withError(result.err).fatal("failed to compare package");
    return kTrouble;
  }
  const Sink out = [](std::string_view piece) { console::Write(stdout, piece); };
  if (settings.json) {
    FormatChangesJSON(result, oldPack.listing, newPack.listing, out);
  } else {
    FormatChangesText(result, oldPack.listing, newPack.listing, out);
  }
  return result.changes.empty() ? 0 : 1;
}

}  // namespace brimlow::inspect
