// The Windows side of path text: the conversion to the system's wide
// strings and the system's own reading of a path a user typed.

#include <windows.h>

#include <limits>
#include <string>
#include <system_error>

#include "internal/platform/fs.h"
#include "internal/base/path.h"

namespace brimlow::fs {

namespace {

// Paths in these forms go to the system as they are.
bool isDeviceForm(std::string_view p) {
  return p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\") || p.starts_with("\\??\\");
}

// `text` in UTF-16; errors name the path `p` it was made from.
Result<std::wstring> utf16(std::string_view op, std::string_view p, std::string_view text) {
  if (p.find('\0') != std::string_view::npos) {
    return {L"", PathError(op, p, std::make_error_code(std::errc::invalid_argument))};
  }
  std::wstring wide;
  if (text.empty()) return {std::move(wide), Error()};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {L"", PathError(op, p, std::make_error_code(std::errc::filename_too_long))};
  }
  const int len = static_cast<int>(text.size());
  const int wlen =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, nullptr, 0);
  if (wlen > 0) {
    wide.resize(static_cast<std::size_t>(wlen));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), len, wide.data(),
                              wlen) == wlen) {
      return {std::move(wide), Error()};
    }
  }
  return {L"", PathError(op, p, std::make_error_code(std::errc::illegal_byte_sequence))};
}

}  // namespace

Result<std::wstring> ToWide(std::string_view op, std::string_view p) {
  return utf16(op, p, LongPathForm(p));
}

std::string FromWide(std::wstring_view w) {
  if (w.empty() || w.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::string();
  }
  const int len = static_cast<int>(w.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

Result<std::string> FullPathName(std::string_view p) {
  if (isDeviceForm(p)) return {std::string(p), Error()};
  if (p.empty()) p = ".";
  // The plain path text: the long form would take every element literally.
  const Result<std::wstring> wide = utf16("abs", p, p);
  if (wide.err) return {"", wide.err};
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetFullPathNameW(wide.value.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      const std::error_code ec(static_cast<int>(::GetLastError()), std::system_category());
      return {"", PathError("abs", p, ec)};
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // too small: n counts the terminating NUL
  }
  std::string out = FromWide(full);
  // A device ("CON" became \\.\CON) is the system's answer as it is.
  if (isDeviceForm(out) && !out.starts_with("\\\\?\\")) return {std::move(out), Error()};
  // The current folder may be in its long form; the programs show the
  // plain one.
  if (out.starts_with("\\\\?\\UNC\\")) {
    out.erase(2, 6);
  } else if (out.starts_with("\\\\?\\") && out.size() >= 6 && out[5] == ':') {
    out.erase(0, 4);
  }
  return {path::Clean(out), Error()};
}

}  // namespace brimlow::fs
