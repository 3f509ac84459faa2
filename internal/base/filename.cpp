#include "internal/base/filename.h"

#include <array>
#include <string>

#include "internal/base/ascii.h"
#include "internal/base/hex.h"

namespace brimlow::base {

namespace {

// Windows opens a device for these names whatever the folder and whatever
// follows the first dot.
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kPlain{"con", "prn",    "aux",
                                                          "nul", "conin$", "conout$"};
  for (std::string_view device : kPlain) {
    if (EqualFoldASCII(stem, device)) return true;
  }
  if (stem.size() < 4) return false;
  const std::string_view head = stem.substr(0, 3);
  if (!EqualFoldASCII(head, "com") && !EqualFoldASCII(head, "lpt")) return false;
  const std::string_view number = stem.substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  // Superscript one, two and three in UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Printable characters Windows refuses in a name besides the separators
// and ':'.
constexpr std::string_view kForbidden = "<>\"|?*";

// The bytes that can make a name unusable in either style: the control
// characters and < > : " / \ | ? *. Every other byte is passed by one
// lookup.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = true;
  for (char c : std::string_view("<>:\"/\\|?*")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

Error Refuse(std::string_view name, std::string_view why) {
  std::string text = "\"";
  text += name;
  text += "\" ";
  text += why;
  return Error(std::move(text));
}

}  // namespace

Error CheckFileName(std::string_view name, path::Style style) {
  if (name.empty() || name == "." || name == "..") return Refuse(name, "is not a file name");
  const bool windows = style == path::Style::Windows;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (!kSpecial[u]) continue;
    if (c == '\0') return Refuse(name, "holds a NUL byte");
    if (path::IsSeparator(c, style)) return Refuse(name, "holds a path separator");
    if (!windows) continue;
    if (u < 0x20) {
      std::string why = "holds the control character 0x";
      hex::Append(why, u, 2, hex::Case::Upper);
      why += ", which Windows does not allow in names";
      return Refuse(name, why);
    }
    if (c == ':')
      return Refuse(name, "holds \":\", which Windows takes for a drive or stream name");
    if (kForbidden.find(c) != std::string_view::npos) {
      return Refuse(name,
                    std::string("holds \"") + c + "\", which Windows does not allow in names");
    }
  }
  if (!windows) return Error();
  if (IsDeviceName(name)) return Refuse(name, "is a reserved device name on Windows");
  if (name.back() == '.' || name.back() == ' ') {
    return Refuse(name, "ends in a dot or blank, which Windows drops");
  }
  return Error();
}

namespace {

// The elements of a path in a device form after its device: only "\\"
// separates them there, and the system takes each as it is named, so each
// must be one Windows can create and open again.
Error CheckDeviceFormPath(std::string_view p) {
  std::string_view rest = p.substr(4);
  const auto next = [&rest] {
    const std::size_t end = rest.find('\\');
    const std::string_view element = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return element;
  };
  const std::string_view device = next();
  if (EqualFoldASCII(device, "UNC")) {
    next();  // the server
    next();  // the share
  } else if (IsDeviceName(device)) {
    return Refuse(device, "is a reserved device name on Windows");
  }
  while (!rest.empty()) {
    const std::string_view element = next();
    if (element.empty()) continue;
    if (Error err = CheckFileName(element, path::Style::Windows)) return err;
  }
  return Error();
}

}  // namespace

Error CheckFolderPath(std::string_view p, path::Style style) {
  if (style == path::Style::Windows &&
      (p.starts_with("\\\\.\\") || p.starts_with("\\\\?\\") || p.starts_with("\\??\\"))) {
    return CheckDeviceFormPath(p);
  }
  std::string_view rest = p.substr(path::VolumeName(p, style).size());
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !path::IsSeparator(rest[end], style)) ++end;
    if (end > 0) {
      if (Error err = CheckFileName(rest.substr(0, end), style)) return err;
    }
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  return Error();
}

}  // namespace brimlow::base
