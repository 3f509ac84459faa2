#pragma once

// UTF-8 text and the UTF-16 of the Windows wide calls, both ways: the one
// pair of conversions behind paths, console text and the interrupt note.
// Defined in utf16_windows.cpp; only Windows code calls them.

#include <optional>
#include <string>
#include <string_view>

namespace brimlow::utf16 {

// For text shown to a person: bytes that are not UTF-8 become U+FFFD, so
// one bad byte costs one character and not the whole text.
std::wstring Widen(std::string_view text);

// For text that names something (a path): nothing when `text` is not
// well-formed UTF-8 or too long for the system call, since a replaced
// character would name something else.
std::optional<std::wstring> WidenExact(std::string_view text);

// UTF-16 from the system as UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view wide);

}  // namespace brimlow::utf16
