#pragma once

// Why a pack.json could not be read, in the words brimlow-inspect -check
// uses for any JSON file it looks at.

#include <string_view>

#include "internal/base/error.h"

namespace brimlow::packfolder {

// `decoded` is the decoder's failure for `text`. A syntax error is named
// by its line and column ("JSON error at line 5, column 5: expected ','
// or '}'"); a document that is sound JSON but no pack.json (not an object,
// a field of the wrong type) keeps the decoder's reason.
Error PackJSONError(std::string_view text, Error decoded);

}  // namespace brimlow::packfolder
