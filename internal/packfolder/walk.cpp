// The walk of a pack folder: the files that go into the pack, their resource
// paths, and the checks of names and clashes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/casefold.h"
#include "internal/base/filename.h"
#include "internal/base/path.h"
#include "internal/packfolder/pack_folder.h"
#include "internal/platform/dir_chain.h"
#include "internal/platform/fs.h"
#include "internal/utils/utils.h"

namespace brimlow::packfolder {

namespace {

std::string forwardSlashes(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::string lowerASCII(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A name from a folder listing that joins to its folder as one element.
bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return path::IsSeparator(c); });
}

// Whether a separator and a plain name appended to `dir` give exactly what
// path::Join(dir, name) gives: `dir` is clean and not a root, "." or a
// bare volume.
bool joinsPlainly(const std::string& dir) {
  if (dir.empty() || dir == "." || path::IsSeparator(dir.back()) || dir.back() == ':') {
    return false;
  }
  return path::Clean(dir) == dir;
}

// FNV-1a over the keys of the text in the letter case Windows compares
// names in: texts that are EqualFold hash alike.
std::uint64_t foldedHash(std::string_view s) {
  std::uint64_t h = 14695981039346656037ULL;
  for (std::size_t i = 0; i < s.size();) h = (h ^ base::FoldKeyNext(s, i)) * 1099511628211ULL;
  return h;
}

bool equalFolded(std::string_view a, std::string_view b) { return base::EqualFold(a, b); }

// Two files under one resource path cannot both be in a pack (on Linux
// "a\\b.png" and "a/b.png" make the same path): that is an error. Paths
// that differ only in letter case name one file on Windows: each such pair
// is warned about, with the file met later in walk order first; the first
// pair's resource paths are kept in `letterCase` (earlier, later).
Error checkResPaths(const log::LogScope& log, const structures::PackFileList& files,
                    std::string (&letterCase)[2]) {
  std::string a;
  std::string b;
  std::vector<std::pair<std::uint64_t, std::size_t>> keys;
  keys.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    keys.emplace_back(foldedHash(files.ResPath(i, a)), i);
  std::sort(keys.begin(), keys.end());

  // (later, earlier) index pairs of paths equal but for letter case.
  std::vector<std::pair<std::size_t, std::size_t>> clashes;
  for (std::size_t run = 0; run < keys.size();) {
    std::size_t end = run + 1;
    while (end < keys.size() && keys[end].first == keys[run].first) ++end;
    for (std::size_t k = run + 1; k < end; ++k) {
      files.ResPath(keys[k].second, a);
      for (std::size_t m = run; m < k; ++m) {
        if (equalFolded(a, files.ResPath(keys[m].second, b))) {
          clashes.emplace_back(keys[k].second, keys[m].second);
          break;
        }
      }
    }
    run = end;
  }
  std::vector<std::pair<std::uint64_t, std::size_t>>().swap(keys);
  std::sort(clashes.begin(), clashes.end());

  for (const auto& [later, earlier] : clashes) {
    const std::string resA = files.ResPath(earlier);
    const std::string resB = files.ResPath(later);
    const log::LogScope l = log.with("filePath", files.SourcePath(later))
                                .with("otherFilePath", files.SourcePath(earlier));
    if (resA == resB) {
      Error err("duplicate resource path " + resA);
      l.withError(err).error("two files have the same resource path");
      return err;
    }
    if (letterCase[0].empty()) {
      letterCase[0] = resA;
      letterCase[1] = resB;
    }
    l.with("resPath", resB)
        .with("otherResPath", resA)
        .warn("resource paths differ only in letter case, Windows keeps one file");
  }
  return Error();
}

// The copy of pack.json under res://packs/<id>.json.
Error packJSONRecord(const PackFolder& p, structures::PackFileList& files) {
  const std::string packJSONPath = path::Join(p.path(), "pack.json");
  const Result<std::string> rel = path::Rel(p.path(), path::Join(p.path(), p.id() + ".json"));
  if (rel.err) {
    p.log().error("can not get path relative to package root");
    return rel.err;
  }
  const Result<fs::FileStat> st = fs::Stat(packJSONPath);
  if (st.err) {
    p.log().withError(st.err).error("can't stat pack.json");
    return st.err;
  }
  std::string source = packJSONPath;
  // The writer follows no symbolic link: a pack.json that is one is copied
  // from its target.
  if (const Result<fs::FileStat> link = fs::Lstat(packJSONPath);
      !link.err && link.value.kind == fs::Kind::Symlink) {
    const Result<std::string> target = fs::EvalSymlinks(packJSONPath);
    if (target.err) {
      p.log().withError(target.err).error("can't stat pack.json");
      return target.err;
    }
    source = target.value;
  }
  files.Set(0, std::move(source), forwardSlashes("res://" + path::Join("packs", rel.value)),
            static_cast<std::int64_t>(st.value.size));
  return Error();
}

}  // namespace

Error PackFolder::BuildFileList() {
  log_.debug("beginning directory traversal to collect file list");
  // The copy of pack.json goes first: its place is kept from the start,
  // rather than moving every record found when it is inserted.
  FileList.Add("", "", 0);
  const Error walked = walk();
  if (walked) {
    FileList.EraseFront();
    log_.withError(walked).error("failed to walk directory");
    return walked;
  }

  if (Error err = packJSONRecord(*this, FileList)) {
    FileList.EraseFront();
    return err;
  }
  LetterCase[0].clear();
  LetterCase[1].clear();
  return checkResPaths(log_, FileList, LetterCase);
}

// Visits the root, then each folder's entries in byte order, depth first.
// The root itself is followed when it is a symbolic link; nothing below it
// is: every folder is opened from the one above it, never through a link.
Error PackFolder::walk() {
  // With an ordinary id, the resource path of a file is a fixed prefix and
  // its path below the folder; an id with "." or ".." elements changes what
  // cleaning the joined path gives.
  const std::string packsID = path::Join("packs", id_);
  resPrefix_.clear();
  if (packsID == "packs" || packsID.starts_with(std::string("packs") + path::Separator())) {
    resPrefix_ = forwardSlashes("res://" + packsID + "/");
  }
  // Paths below the folder are joined to it cleaned: so are the files'.
  FileList.SetRoot(path::Clean(path_), resPrefix_);

  const Result<fs::FileStat> root = fs::Stat(path_);
  if (root.err) return fileListWalkFunc(path_, nullptr, root.err);
  if (Error err = fileListWalkFunc(path_, &root.value, Error())) return err;
  if (root.value.kind != fs::Kind::Directory) return Error();
  Result<fs::DirChain> chain = fs::DirChain::Open(FileList.Root());
  if (chain.err) {
    const fs::FileStat folder{fs::Kind::Directory, 0};
    return fileListWalkFunc(path_, &folder, chain.err);
  }
  return walkTree(chain.value);
}

// One folder being walked: its entries, the next one to visit, its path
// and its path below the pack folder.
struct PackFolder::Folder {
  std::vector<fs::ListedEntry> entries;
  std::size_t next = 0;
  std::string dir;
  std::string rel;
  bool relKnown = false;
  bool plainDir = false;
};

// Lists the folder the chain stands in last and puts it on the stack.
Error PackFolder::enterFolder(fs::DirChain& chain, std::vector<Folder>& stack, std::string dir,
                              std::string rel, bool relKnown) {
  Result<std::vector<fs::ListedEntry>> entries = chain.List();
  if (entries.err) {
    const fs::FileStat folder{fs::Kind::Directory, 0};
    return fileListWalkFunc(dir, &folder, entries.err);
  }
  Folder f;
  f.entries = std::move(entries.value);
  f.plainDir = joinsPlainly(dir);
  f.dir = std::move(dir);
  f.rel = std::move(rel);
  f.relKnown = relKnown;
  stack.push_back(std::move(f));
  return Error();
}

// The kind the listing gave is enough for what is not packed; a file that
// is packed, and an entry of unknown kind, are looked up.
Result<fs::FileStat> PackFolder::lookUp(fs::DirChain& chain, const fs::ListedEntry& listed,
                                        const std::string& entry) const {
  Result<fs::FileStat> st{fs::FileStat{listed.kind, 0}, fs::DirChain::Nameable(entry)};
  const bool needed = !listed.known || (listed.kind == fs::Kind::Regular && takes(entry));
  if (!st.err && needed) st = chain.Lstat(listed.name, entry);
  return st;
}

// Visits the next entry of the folder on top of the stack: looks it up,
// hands it to fileListWalkFunc, and enters it when it is a folder.
Error PackFolder::visitNext(fs::DirChain& chain, std::vector<Folder>& stack) {
  Folder& top = stack.back();
  const fs::ListedEntry& listed = top.entries[top.next++];
  const std::string& name = listed.name;
  const bool plain = isPlainName(name);
  std::string entry =
      top.plainDir && plain ? top.dir + path::Separator() + name : path::Join(top.dir, name);
  std::string entryRel;
  const bool relKnown = top.relKnown && plain;
  if (relKnown) entryRel = top.rel.empty() ? name : top.rel + '/' + name;
  const std::string* childRel = relKnown ? &entryRel : nullptr;
  if (relKnown && !passOver_.empty() && entryRel == passOver_) return Error();

  const Result<fs::FileStat> st = lookUp(chain, listed, entry);
  if (st.err) {
    // On Windows a name it forbids (listed through Wine, or made by
    // another system) can not even be looked up: say what is wrong with it.
    if (path::kNative == path::Style::Windows) {
      if (Error err = checkWindowsName(entry, name)) return err;
    }
    return fileListWalkFunc(entry, nullptr, st.err, childRel);
  }
  const std::size_t kept = FileList.size();
  if (Error err = fileListWalkFunc(entry, &st.value, Error(), childRel)) return err;
  // The names the pack holds: its folders and the files it takes.
  const bool folder = st.value.kind == fs::Kind::Directory;
  if (folder || FileList.size() > kept) {
    if (Error err = checkWindowsName(entry, name)) return err;
  }
  if (!folder) return Error();
  // `top` and `listed` are not used past this point: entering moves the
  // stack.
  if (Error err = chain.Push(name)) {
    const fs::FileStat info{fs::Kind::Directory, 0};
    return fileListWalkFunc(entry, &info, err);
  }
  return enterFolder(chain, stack, std::move(entry), std::move(entryRel), relKnown);
}

// The folders being walked are a stack, not a recursion: the depth of the
// tree sets how much memory the walk takes, not how deep its calls go. The
// chain holds the same folders open, the root at level 0.
Error PackFolder::walkTree(fs::DirChain& chain) {
  std::vector<Folder> stack;
  if (Error err = enterFolder(chain, stack, path_, "", true)) return err;
  while (!stack.empty()) {
    const Folder& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      chain.Truncate(stack.empty() ? 0 : stack.size() - 1);
      continue;
    }
    if (Error err = visitNext(chain, stack)) return err;
  }
  return Error();
}

bool PackFolder::takes(const std::string& path) const {
  return utils::StringInSlice(lowerASCII(path::Ext(path)), ValidExts);
}

Error PackFolder::fileListWalkFunc(const std::string& path, const fs::FileStat* info,
                                   const Error& err, const std::string* rel) {
  // Per-file lines are frequent: their scope is only built when printed.
  const auto l = [&] { return log_.with("filePath", path); };

  if (err || info == nullptr) {
    const Error failure = err ? err : Error("no file information for " + path);
    l().withError(failure).error("can't access file");
    return failure;
  }
  if (info->kind == fs::Kind::Directory) {
    if (log_.enabled(log::Level::Debug)) l().debug("is directory, decending into...");
    return Error();
  }

  const std::string ext = lowerASCII(path::Ext(path));
  if (!utils::StringInSlice(ext, ValidExts)) {
    LeftOut.Add(rel != nullptr ? *rel : path, ext);
    if (log_.enabled(log::Level::Debug)) {
      l().with("ext", ext).with("validExts", ValidExts).debug("Invalid file ext, not including.");
    }
    return Error();
  }
  // Links, devices, pipes and sockets are left out without a word.
  if (info->kind != fs::Kind::Regular) return Error();

  const auto size = static_cast<std::int64_t>(info->size);
  if (rel != nullptr && !rel->empty() && !resPrefix_.empty()) {
    // Joining plain names below "packs/<id>" and cleaning changes nothing:
    // the record is the path below the folder.
    if (log_.enabled(log::Level::Info)) l().info("including");
    FileList.AddBelow(path, *rel, size);
    return Error();
  }
  Result<std::string> resPath = makeResPath(log_, path);
  if (resPath.err) return resPath.err;
  if (log_.enabled(log::Level::Info)) l().info("including");
  FileList.Add(path, std::move(resPath.value), size);
  return Error();
}

Error PackFolder::checkWindowsName(const std::string& path, std::string_view name) const {
  Error why = base::CheckFileName(name, path::Style::Windows);
  if (!why) return Error();
  if (path::kNative == path::Style::Windows) {
    log_.with("filePath", path).withError(why).error("name can not be used on Windows");
    return why;
  }
  log_.with("filePath", path).with("reason", why.message()).warn("name can not be used on Windows");
  return Error();
}

// The resource path of a file the walk does not know the path below the
// folder of, or whose id calls for the general form. `l` is the scope the
// visitor logs on; the file's path is added to it only when there is
// something to report.
Result<std::string> PackFolder::makeResPath(const log::LogScope& l, const std::string& path) const {
  const Result<std::string> relPath = path::Rel(path_, path);
  if (relPath.err) {
    l.with("filePath", path).error("can not get path relative to package root");
    return {"", relPath.err};
  }
  return {forwardSlashes("res://" + path::Join("packs", id_, relPath.value)), Error()};
}

}  // namespace brimlow::packfolder
