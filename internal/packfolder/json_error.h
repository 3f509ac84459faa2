#pragma once

// Why a pack.json could not be read, in the words brimlow-inspect -check
// uses for any JSON file it looks at.

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace brimlow::packfolder {

// `decoded` is the decoder's failure for `text`. A syntax error is named
// by its line and column ("JSON error at line 5, column 5: expected ','
// or '}'"); a document that is sound JSON but no pack.json (not an object,
// a field of the wrong type) keeps the decoder's reason.
Error PackJSONError(std::string_view text, Error decoded);

// What to do about a pack.json `text` that is refused, in plain words for a
// terminal: "pack.json has a comma after its last item (line 5, column 17):
// remove that comma", or that it is not saved as UTF-8 and how to save it
// so; "" for other faults.
std::string PackJSONPlainWords(std::string_view text);

}  // namespace brimlow::packfolder
