#pragma once

// What -genpack and -editpack tell on a terminal about the pack.json they
// wrote: its name, version and id, and what the maps that use the pack
// lose with a new id.

#include <optional>
#include <string>
#include <string_view>

#include "internal/structures/package.h"
#include "pkg/pack/run.h"

namespace brimlow::pack {

// The pack.json of `folder` before it is replaced, when there is one that
// parses; nullopt otherwise (nothing to compare with).
std::optional<structures::Package> ReadOldPackJSON(std::string_view folder);

// The closing lines (without a final newline) for a run that wrote a new
// pack.json with id `id`: "wrote in/pack.json: Stone 1.0.0, id Fs9zQRG2"
// with -genpack, then, when it replaced `old`, the new id and the old one,
// and an author that was there and is now empty.
std::string PackJSONChanges(const RunSettings& s, std::string_view id,
                            const std::optional<structures::Package>& old);

}  // namespace brimlow::pack
