#pragma once

// A problem of the check in plain words: what is wrong and what to do.

#include <string>

#include "pkg/inspect/page.h"

namespace brimlow::inspect {

struct PlainWords {
  std::string what;   // "will not load in brimlow: not a PNG: ..."
  std::string todo;   // "export it as PNG"; may be empty
  std::string badge;  // the few words beside the file: "will not load"
};

// `f` in plain words; `other` is the other file it names, as shown.
PlainWords Plain(const Finding& f, std::string_view other);

}  // namespace brimlow::inspect
