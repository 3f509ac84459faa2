#pragma once

// pack.json: the record that names a pack and gives it its id, its text
// form, and the generator of fresh pack ids.

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace brimlow::structures {

struct Package {
  std::string Name;
  std::string ID;
  std::string Version;
  std::string Author;
};

// The lower-case extensions of the files that go into a pack.
const std::vector<std::string>& DefaultValidExt();

// Eight characters from [a-zA-Z0-9], from a generator seeded with the
// current time in nanoseconds.
std::string GenPackID();

// Whether the id can be the one element that resource paths hold below
// res://packs/: not empty, "." or "..", and without "/", "\\", NUL or any
// other ASCII control character. Every id GenPackID makes is valid, and so
// is every id of letters, digits, "_", "-" and ".".
bool IsValidPackID(std::string_view id);

// pack.json as written: the four members in the order name, id, version,
// author, two-space indented, no newline after the closing brace. Strings
// are escaped HTML-safe (<, >, & as \u003c, \u003e, \u0026), U+2028 and
// U+2029 as escapes, and each byte that is not valid UTF-8 as \ufffd.
std::string EncodePackage(const Package& pkg);

// Reads any JSON object; the four keys match regardless of letter case,
// the last matching key wins, other keys are ignored and missing ones leave
// empty strings. A null member counts as missing; any other non-string
// value for a member, or text that is not one JSON object, is an error.
Result<Package> DecodePackage(std::string_view text);

}  // namespace brimlow::structures
