#pragma once

// The runs that write the page (page.h) of a pack or of a pack folder, to
// standard output or to a file beside what was dropped.

#include <string>

#include "internal/structures/source.h"
#include "pkg/inspect/listing.h"
#include "pkg/inspect/page.h"
#include "pkg/inspect/run.h"

namespace brimlow::inspect {

// Checks the pack as -check does and writes its page. REQUIRES: the root
// logger of `settings` tells settings.findings of its lines. The status of
// -check; 1 also when the page could not be written whole.
int PagePack(const RunSettings& settings, structures::ByteSource& source, Listing& listing);

// The same for a pack folder, as -check FOLDER checks it.
int PageFolder(const RunSettings& settings);

// Writes the page of `input` where settings.pageFile says (standard output
// when empty); `status` is that of the check. Returns it, or 1 when a file
// could not be read or the page could not be written.
int WritePageOut(const RunSettings& settings, const PageHead& head, PageInput& input, int status);

// The page of what was dropped on the program: checks it as -check does,
// writes the page beside it as `<name>.html` (asking before it replaces
// one), has `viewer` show it and says where it is.
int DropPage(const RunSettings& settings, PageViewer& viewer);

// The file DropPage writes for `dropped` (absolute): the pack file's path
// less its extension, or the folder's, with ".html".
std::string DroppedPagePath(const std::string& dropped, bool folder);

}  // namespace brimlow::inspect
