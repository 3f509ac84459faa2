/*
 * Each conversion calls the system twice, first without an output buffer to learn the length, then
 * to fill a string of that length. Both widening functions share one helper and differ in the flag
 * that makes malformed UTF-8 fail. Lengths are passed explicitly, so no terminating NUL is needed
 * or counted.
 */
#include <windows.h>

#include <climits>
#include <cstddef>

#include "internal/platform/utf16.h"

namespace brimlow::utf16 {

namespace {

std::optional<std::wstring> widenWith(std::string_view text, DWORD flags) {
  // The system call reports an input length of 0 as a failure, so empty text is answered here and
  // stays distinct from nullopt.
  if (text.empty()) return std::wstring();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int len = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, flags, text.data(), len, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, flags, text.data(), len, out.data(), n) != n) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::wstring Widen(std::string_view text) { return widenWith(text, 0).value_or(std::wstring()); }

std::optional<std::wstring> WidenExact(std::string_view text) {
  return widenWith(text, MB_ERR_INVALID_CHARS);
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return std::string();
  const int len = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace brimlow::utf16
