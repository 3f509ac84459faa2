/*
 * Passes the path as UTF-16 to the shell's "open" verb and turns the number that comes back into
 * an Error, empty when a program was started.
 */
#include <windows.h>
//
#include <shellapi.h>

#include "internal/platform/browser.h"
#include "internal/platform/system_error.h"
#include "internal/platform/utf16.h"

namespace brimlow::fs {

Error OpenInBrowser(const std::string& path) {
  const std::wstring wide = utf16::Widen(path);
  // Values above 32 mean the program was started.
  const auto started = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (started > 32) return Error();
  // A path that does not exist also ends here, with 2.
  return Error("the system found no program to open it with (" + std::to_string(started) + ")");
}

}  // namespace brimlow::fs
