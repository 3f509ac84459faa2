#pragma once

// The copies of pack.json a pack carries (the metadata copy
// res://packs/<id>.json and res://packs/<id>/pack.json) and what the
// host reads from them.

#include <string>
#include <string_view>

#include "internal/structures/layout.h"

namespace brimlow::structures {

// Whether the stored path is res://packs/<id>/pack.json (trailing NUL
// bytes ignored).
bool IsPackJSONCopy(std::string_view storedPath);

// Why a copy of pack.json lacks what the packer writes (the string members
// name, id, version and author), or "" when it holds them all. A copy that
// is not JSON gives "": that is reported where it is parsed.
std::string PackJSONMembersMissing(std::string_view text);

}  // namespace brimlow::structures
