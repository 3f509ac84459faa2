#pragma once

// The listing as text for people and as one JSON document for scripts.

#include <functional>
#include <string>
#include <string_view>

#include "pkg/inspect/listing.h"

namespace brimlow::inspect {

// Text safe to print on one line: well-formed UTF-8 passes unchanged except
// "\" (as "\\"), NUL (as "\0"), other control characters (\n, \r, \t, \xNN)
// and bytes that are not UTF-8 (\xNN).
std::string Printable(std::string_view s);

// Lines of the listing: the pack name, metadata and format, one line per
// entry ("<size>  <path>"), "<n> entries, <bytes> bytes", and for a pack
// cut short the line that says so.
std::string FormatText(const Listing& listing);

// Takes the output piece by piece, so that a long listing is never held whole.
using Sink = std::function<void(std::string_view)>;
void FormatText(const Listing& listing, const Sink& sink);

// A JSON string: well-formed UTF-8 as it is, each byte that is not UTF-8
// as the escape \udcNN (the lone surrogate U+DC00 + byte, as Python's
// "surrogateescape" reads it back).
std::string JSONString(std::string_view s);

// The listing as one JSON document, ending in a newline; "cutShort" is
// null, or the sizes of a pack cut short.
std::string FormatJSON(const Listing& listing);
void FormatJSON(const Listing& listing, const Sink& sink);

}  // namespace brimlow::inspect
