#pragma once

// The pack name as the name of the pack file and of the unpacked folder.

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace brimlow::packfolder {

// Why the pack name can not name the pack file and the unpacked folder
// (not one plain file name, or a backslash in it; on Windows also a name
// Windows refuses); no error when it can. brimlow-pack refuses such a
// folder before it writes anything. The message ends in `fix`, what to
// change: pack.json's name, or the -name of a pack.json not yet written.
Error CheckPackFileName(const std::string& name,
                        std::string_view fix = "change \"name\" in pack.json");

class PackFolder;

// Packs are made for Windows users: logs one Warn line "name can not be
// used on Windows" when CheckPackFileName passes the pack name on this
// system but Windows can not use it (the pack file and the unpacked
// folder are named after it), with the folder's pack.json to change and
// the reason.
void WarnWindowsPackName(const PackFolder& folder);

}  // namespace brimlow::packfolder
