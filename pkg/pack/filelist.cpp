// Collection of the files that go into a pack.

#include <algorithm>
#include <string>

#include "internal/utils/fs.h"
#include "internal/utils/path.h"
#include "internal/utils/utils.h"
#include "pkg/pack/packer.h"

namespace brimlow::pack {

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

}  // namespace

Error Packer::BuildFileList() {
  log_.debug("beginning directory traversal to collect file list");
  if (Error err = walk()) {
    log_.withError(err).error("failed to walk directory");
    return err;
  }

  const std::string packJSONPath = path::Join(path_, "pack.json");
  const Result<std::string> rel = path::Rel(path_, path::Join(path_, id_ + ".json"));
  if (rel.err) {
    log_.error("can not get path relative to package root");
    return rel.err;
  }
  const std::string resPath = forwardSlashes("res://" + path::Join("packs", rel.value));

  const Result<fs::FileStat> st = fs::Stat(packJSONPath);
  if (st.err) {
    log_.withError(st.err).error("can't stat pack.json");
    return st.err;
  }
  structures::FileInfo guidJSONInfo;
  guidJSONInfo.Path = packJSONPath;
  guidJSONInfo.Size = static_cast<std::int64_t>(st.value.size);
  guidJSONInfo.ResPath = resPath;
  FileList.insert(FileList.begin(), std::move(guidJSONInfo));
  return Error();
}

// Visits the root, then each folder's entries in byte order, depth first.
// The root itself is followed when it is a symbolic link; nothing below it
// is.
Error Packer::walk() {
  const Result<fs::FileStat> root = fs::Stat(path_);
  if (root.err) return fileListWalkFunc(path_, nullptr, root.err);
  if (Error err = fileListWalkFunc(path_, &root.value, Error())) return err;
  if (root.value.kind != fs::Kind::Directory) return Error();
  return walkFolder(path_);
}

Error Packer::walkFolder(const std::string& dir) {
  const Result<std::vector<std::string>> names = fs::ReadDirNames(dir);
  if (names.err) {
    const fs::FileStat folder{fs::Kind::Directory, 0};
    return fileListWalkFunc(dir, &folder, names.err);
  }
  for (const std::string& name : names.value) {
    const std::string entry = path::Join(dir, name);
    const Result<fs::FileStat> st = fs::Lstat(entry);
    if (st.err) {
      if (Error err = fileListWalkFunc(entry, nullptr, st.err)) return err;
      continue;
    }
    if (Error err = fileListWalkFunc(entry, &st.value, Error())) return err;
    if (st.value.kind == fs::Kind::Directory) {
      if (Error err = walkFolder(entry)) return err;
    }
  }
  return Error();
}

Error Packer::fileListWalkFunc(const std::string& path, const fs::FileStat* info,
                               const Error& err) {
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
    if (log_.enabled(log::Level::Debug)) {
      l().with("ext", ext).with("validExts", ValidExts).debug("Invalid file ext, not including.");
    }
    return Error();
  }
  // Links, devices, pipes and sockets are left out without a word.
  if (info->kind != fs::Kind::Regular) return Error();

  Result<std::string> resPath = makeResPath(log_, path);
  if (resPath.err) return resPath.err;
  if (log_.enabled(log::Level::Info)) l().info("including");

  structures::FileInfo fileInfo;
  fileInfo.Path = path;
  fileInfo.Size = static_cast<std::int64_t>(info->size);
  fileInfo.ResPath = std::move(resPath.value);
  FileList.push_back(std::move(fileInfo));
  return Error();
}

// `l` is the scope the visitor logs on; the file's path is added to it only
// when there is something to report.
Result<std::string> Packer::makeResPath(const log::LogScope& l, const std::string& path) const {
  const Result<std::string> rel = path::Rel(path_, path);
  if (rel.err) {
    l.with("filePath", path).error("can not get path relative to package root");
    return {"", rel.err};
  }
  return {forwardSlashes("res://" + path::Join("packs", id_, rel.value)), Error()};
}

}  // namespace brimlow::pack
