#include "internal/structures/pathmap.h"

#include <cstddef>
#include <utility>

#include "internal/base/filename.h"
#include "internal/structures/layout.h"

namespace brimlow::structures {

namespace {

// [\w\-. ] with \w limited to ASCII.
bool IsNameChar(char c) { return structures::IsLayoutNameChar(c); }

// [\\/] — both separators, whatever the platform.
bool IsSlash(char c) { return c == '/' || c == '\\'; }

// The end of the run of name characters starting at `from`.
std::size_t NameRunEnd(std::string_view s, std::size_t from) {
  while (from < s.size() && IsNameChar(s[from])) ++from;
  return from;
}

std::string_view TrimSpace(std::string_view v) {
  const auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
  while (!v.empty() && isSpace(v.back())) v.remove_suffix(1);
  return v;
}

}  // namespace

// The pattern is matched without a regular-expression engine, so hostile
// paths of any length cost linear time. Its shape makes backtracking
// predictable: name characters never include a separator, so the first
// element is the whole run up to the first non-name character, and the id
// group can only end right before a separator or five bytes before the end
// (".json" consists of name characters).
PackPathMatch MatchPackPath(std::string_view s) { return MatchPackPath(s, 0, 0); }

PackPathMatch MatchPackPath(std::string_view s, std::size_t nameAt, std::size_t nameEnd) {
  constexpr std::string_view kPacks = "packs";
  std::size_t first = NameRunEnd(s, 0);
  // The pack name counts as name characters, whatever it holds.
  if (nameEnd > nameAt && first >= nameAt) first = NameRunEnd(s, nameEnd);
  if (first == 0 || first >= s.size() || !IsSlash(s[first])) return {};
  const std::size_t packsAt = first + 1;
  if (s.substr(packsAt, kPacks.size()) != kPacks) return {};
  const std::size_t slashAt = packsAt + kPacks.size();
  if (slashAt >= s.size() || !IsSlash(s[slashAt])) return {};
  const std::size_t idStart = slashAt + 1;
  const std::size_t idEnd = NameRunEnd(s, idStart);
  if (idEnd == idStart) return {};
  // Greedy: the longest id is tried first, and at its end only a
  // separator can follow (the next character is not a name character).
  if (idEnd < s.size()) {
    if (!IsSlash(s[idEnd])) return {};
    return {true, s.substr(idStart, idEnd - idStart), s.substr(idEnd, 1), s.substr(0, first)};
  }
  // The run reaches the end: backtrack to ".json" at the very end, keeping
  // at least one character in the id.
  constexpr std::string_view kJson = ".json";
  if (s.size() - idStart > kJson.size() && s.ends_with(kJson)) {
    const std::size_t jsonAt = s.size() - kJson.size();
    return {true, s.substr(idStart, jsonAt - idStart), s.substr(jsonAt), s.substr(0, first)};
  }
  return {};
}

Error CheckUnpackFolderName(std::string_view packName, path::Style style) {
  if (packName.empty() || packName == "." || packName == "..") {
    return Error("invalid pack name");
  }
  for (char c : packName) {
    if (c == '\0' || path::IsSeparator(c, style)) return Error("invalid pack name");
  }
  // On Windows also no device name, stream name or name losing its end.
  if (base::CheckFileName(packName, style)) return Error("invalid pack name");
  return Error();
}

Result<MappedPath> MapPath(std::string_view packName, std::string_view dest,
                           std::string_view storedPath, path::Style style) {
  Result<PathMapper> mapper = PathMapper::New(packName, dest, style);
  if (mapper.err) return {MappedPath{}, mapper.err};
  return mapper.value.Map(storedPath);
}

Result<PathMapper> PathMapper::New(std::string_view packName, std::string_view dest,
                                   path::Style style) {
  if (Error err = CheckUnpackFolderName(packName, style)) return {PathMapper{}, err};
  PathMapper m;
  m.style_ = style;
  m.resReplacement_ = std::string(packName) + path::Separator(style);
  m.root_ = path::Clean(dest, style);
  m.packRoot_ = path::JoinList({m.root_, packName}, style);
  m.rootPrefix_ = m.root_;
  if (!path::IsSeparator(m.rootPrefix_.back(), style)) {
    m.rootPrefix_.push_back(path::Separator(style));
  }
  return {std::move(m), Error()};
}

// The folder of a stored path `s` (after "res://" was replaced): the
// destination joined with its folder part, less the packs/<id> level when
// the pattern matched, and whether that and every element it creates are
// usable.
void PathMapper::mapFolder(std::string_view s, const PackPathMatch& m, std::string_view guid,
                           folder& out) const {
  out = folder{};
  out.known = true;
  out.matched = m.matched;
  out.guid = std::string(guid);
  out.targetFolder = path::JoinList({root_, path::Dir(s, style_)}, style_);
  if (m.matched) {
    // Drop the packs/<id> level, the one after the first element: neither
    // the destination's text nor the first element (the pack name, which
    // may end in "packs") is looked into. A first element that cleaning
    // changed ("." or "..") leads outside the pack's folder either way.
    const std::string needle = path::JoinList({"packs", guid}, style_);
    if (out.targetFolder.starts_with(rootPrefix_)) {
      std::size_t from = rootPrefix_.size();
      if (out.targetFolder.compare(from, m.head.size(), m.head) == 0) from += m.head.size();
      const std::size_t at = out.targetFolder.find(needle, from);
      if (at != std::string::npos) {
        out.targetFolder.erase(at, needle.size());
        out.targetFolder = path::Clean(out.targetFolder, style_);
      }
    }
  }
  if (out.targetFolder != packRoot_ &&
      !path::IsStrictlyWithin(packRoot_, out.targetFolder, style_)) {
    out.outside = Error("file path leads outside the destination folder");
    return;
  }
  // Every folder the entry creates must be an ordinary name: on Windows
  // "CON" or "aux.png" would reach a device instead.
  const Result<std::string> created = path::Rel(root_, out.targetFolder, style_);
  if (created.err) {
    out.badName = Error("file path leads outside the destination folder");
    return;
  }
  std::string_view rest = created.value;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !path::IsSeparator(rest[end], style_)) ++end;
    if (const Error err = base::CheckFileName(rest.substr(0, end), style_)) {
      out.badName = Error("file path contains an unusable name: " + err.message());
      return;
    }
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
}

// The folder depends only on the text up to the last separator and on the
// match; a path that starts with a volume name (\\host\share on
// Windows) may take the file name into its folder, and is mapped afresh
// into `fresh`.
const PathMapper::folder& PathMapper::folderOf(std::string_view s, const PackPathMatch& m,
                                               std::string_view guid, folder& fresh) {
  std::size_t split = s.size();
  while (split > 0 && !path::IsSeparator(s[split - 1], style_)) --split;
  const std::string_view dirPart = s.substr(0, split);
  const bool reusable = path::VolumeName(s, style_).empty();
  folder* f = reusable ? &last_ : &fresh;
  if (!reusable || !last_.known || last_.dirPart != dirPart || last_.matched != m.matched ||
      last_.guid != guid) {
    mapFolder(s, m, guid, *f);
    f->dirPart = std::string(dirPart);
  }
  return *f;
}

// The file's place in folder `f`: its name is the last element of the
// stored path less trailing NULs, and must be a plain, usable name.
Error PathMapper::placeFile(std::string_view storedPath, const folder& f, MappedPath& out) const {
  std::string_view unpadded = storedPath;
  while (!unpadded.empty() && unpadded.back() == '\0') unpadded.remove_suffix(1);
  if (unpadded.find('\0') != std::string_view::npos) {
    return Error("file path contains a NUL byte");
  }

  out.skip = false;
  out.fileNameFull.assign(path::BaseView(storedPath, style_));
  std::string_view fileName = out.fileNameFull;
  while (!fileName.empty() && fileName.back() == '\0') fileName.remove_suffix(1);
  if (fileName.empty() || fileName == "." || fileName == ".." ||
      (fileName.size() == 1 && path::IsSeparator(fileName[0], style_))) {
    return Error("file name leads outside its folder");
  }
  if (f.badName) return f.badName;
  if (const Error err = base::CheckFileName(fileName, style_)) {
    return Error("file path contains an unusable name: " + err.message());
  }
  // A plain name below a clean folder that lies inside the pack's folder:
  // joining needs no cleaning and stays inside.
  out.targetFolder.assign(f.targetFolder);
  out.filePath.assign(f.targetFolder);
  if (!path::IsSeparator(out.filePath.back(), style_)) {
    out.filePath.push_back(path::Separator(style_));
  }
  out.filePath.append(fileName);
  return Error();
}

Result<MappedPath> PathMapper::Map(std::string_view storedPath) {
  MappedPath out;
  Error err = MapInto(storedPath, out);
  if (err) return {MappedPath{}, std::move(err)};
  return {std::move(out), Error()};
}

Error PathMapper::MapInto(std::string_view storedPath, MappedPath& out) {
  std::string& s = scratch_;
  s.assign(storedPath);
  std::size_t nameAt = 0;
  std::size_t nameEnd = 0;
  if (const std::size_t at = s.find("res://"); at != std::string::npos) {
    s.replace(at, 6, resReplacement_);
    nameAt = at;
    nameEnd = at + resReplacement_.size() - 1;
  }
  // On Windows a colon inside a path names a drive or a file stream.
  if (style_ == path::Style::Windows && s.find(':') != std::string::npos) {
    return Error("file path contains a drive or stream name");
  }
  // The pack name is the unpacker's own prefix: whatever its characters,
  // the layout is recognised from the resource path alone.
  const PackPathMatch m = MatchPackPath(s, nameAt, nameEnd);
  if (m.matched && TrimSpace(m.ending) == ".json") {
    out.skip = true;
    out.targetFolder.clear();
    out.fileNameFull.clear();
    out.filePath.clear();
    return Error();
  }
  const std::string_view guid = m.matched ? TrimSpace(m.guid) : std::string_view();
  folder fresh;
  const folder& f = folderOf(s, m, guid, fresh);
  if (f.outside) return f.outside;
  return placeFile(storedPath, f, out);
}

}  // namespace brimlow::structures
