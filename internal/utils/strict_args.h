#pragma once

// A command line read strictly: a program that takes a fixed number of
// positional arguments refuses one more, and an option written after them,
// instead of leaving it unread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/utils/flags.h"

namespace brimlow::flags {

// The usage error for the first positional argument beyond the `wanted`
// ones, or "" when there is none: for an argument that spells an option of
// `flags` (or -h, -help), "<option> must come before <last>" ("-check must
// come before the pack"); for any other, "an argument too many: "<arg>"".
// The argument is shown as the log shows names (log::ShowControls).
std::string ExtraArgumentError(const FlagSet& flags, const std::vector<std::string>& positional,
                               std::size_t wanted, std::string_view last);

}  // namespace brimlow::flags
