#pragma once

// The closing line, on a terminal, for an input that is no pack at all.

#include <string>

#include "internal/structures/source.h"

namespace brimlow::inspect {

// "not a pack (it starts like a PNG image)", or "not a pack" when its
// first bytes are of no known kind; "" when `r` holds a pack (plain or at
// the end of an executable) or cannot be read. Moves `r`.
std::string NotAPack(structures::ByteSource& r);

}  // namespace brimlow::inspect
