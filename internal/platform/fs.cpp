// File-system operations that are the same on every system: path text,
// messages and the walk of MkdirAll. The system calls are in fs_posix.cpp
// and fs_windows.cpp.

#include "internal/platform/fs.h"

#include <string>
#include <vector>

#include "internal/base/ascii.h"
#include "internal/base/filename.h"
#include "internal/base/path.h"
#include "internal/platform/file.h"
#include "internal/platform/fs_system.h"
#include "internal/platform/system_error.h"

namespace brimlow::fs {

std::string LongPathForm(std::string_view p) {
  constexpr path::Style kWin = path::Style::Windows;
  // Already a device path: the system takes it as it is.
  if (p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\") || p.starts_with("\\??\\")) {
    return std::string(p);
  }
  if (!path::IsAbs(p, kWin)) return std::string(p);
  const std::string clean = path::Clean(p, kWin);
  if (clean.size() >= 2 && clean[0] == '\\' && clean[1] == '\\') {
    return "\\\\?\\UNC" + clean.substr(1);  // \\server\share\x
  }
  return "\\\\?\\" + clean;
}

Error PathError(std::string_view op, std::string_view path, const std::error_code& ec) {
  std::string reason = SystemReason(ec);
  // System texts may end in a full stop and a line break (Windows).
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (!reason.empty()) reason[0] = base::LowerASCII(reason[0]);
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += reason;
  if (ec == std::errc::no_space_on_device) return Error::DiskFull(std::move(text));
  return Error(std::move(text));
}

Result<std::string> AbsDestination(std::string_view p) {
  Result<std::string> abs = Abs(p);
  if (abs.err) return abs;
  if (const Error why = base::CheckFolderPath(abs.value)) {
    return {"", Error("mkdir " + abs.value + ": " + why.message())};
  }
  return abs;
}

Result<FileStat> Stat(std::string_view p) { return detail::StatWith("stat", p, true); }

Result<FileStat> Lstat(std::string_view p) { return detail::StatWith("lstat", p, false); }

// Walks up from the path to the deepest folder that exists, then creates
// the missing ones downwards: one pass each way, in a single buffer, with
// no recursion whatever the depth.
Error MkdirAll(std::string_view p) {
  const Result<FileStat> st = Stat(p);
  if (!st.err) {
    if (st.value.kind == Kind::Directory) return Error();
    return PathError("mkdir", p, std::make_error_code(std::errc::not_a_directory));
  }
  std::string buf(p);
  // The root (volume and leading separators) is never created.
  std::size_t root = path::VolumeName(buf).size();
  while (root < buf.size() && path::IsSeparator(buf[root])) ++root;
  std::size_t end = buf.size();
  while (end > root && path::IsSeparator(buf[end - 1])) --end;
  if (end <= root)
    return PathError("mkdir", p, std::make_error_code(std::errc::no_such_file_or_directory));

  // Ends (in buf) of the folders to create, deepest first.
  std::vector<std::size_t> missing{end};
  for (;;) {
    std::size_t parent = end;
    while (parent > root && !path::IsSeparator(buf[parent - 1])) --parent;
    while (parent > root && path::IsSeparator(buf[parent - 1])) --parent;
    if (parent <= root) break;
    const Result<bool> exists = detail::ParentExists(buf, parent);
    if (exists.err) return exists.err;
    if (exists.value) break;
    missing.push_back(parent);
    end = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::size_t at = *it;
    const char saved = at < buf.size() ? buf[at] : '\0';
    if (at < buf.size()) buf[at] = '\0';
    const Error err = detail::MkdirOne(std::string_view(buf.data(), at), buf.c_str());
    if (at < buf.size()) buf[at] = saved;
    if (err) return err;
  }
  return Error();
}

Result<std::string> ReadFile(std::string_view p) {
  Result<File> opened = File::Open(p, File::Mode::Read);
  if (opened.err) return {"", opened.err};
  File& f = opened.value;
  Result<std::string> data = f.ReadUpTo(std::string().max_size());
  if (data.err) return {"", data.err};
  if (Error err = f.Close()) return {"", err};
  return data;
}

}  // namespace brimlow::fs
