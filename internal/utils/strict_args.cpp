/*
 * Builds the error text for the first surplus positional argument, telling a misplaced option from
 * a stray word.
 */
#include "internal/utils/strict_args.h"

#include "internal/utils/log.h"

namespace brimlow::flags {

std::string ExtraArgumentError(const FlagSet& flags, const std::vector<std::string>& positional,
                               std::size_t wanted, std::string_view last) {
  if (positional.size() <= wanted) return "";
  const std::string& arg = positional[wanted];
  std::string_view name = arg;
  if (name.starts_with('-')) {
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    name = name.substr(0, name.find('='));
  }
  // "--check=1" is looked up as "check". A lone "-" leaves an empty name, and a plain "help" lost
  // no dash, so neither counts as an option.
  const bool option = !name.empty() && name.size() < arg.size() &&
                      (flags.Defines(name) || name == "h" || name == "help");
  if (option) return log::ShowControls(arg) + " must come before " + std::string(last);
  return "an argument too many: " + log::Quote(arg);
}

}  // namespace brimlow::flags
