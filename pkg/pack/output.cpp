// Writing of the pack file.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/path.h"
#include "internal/packfolder/pack_name.h"
#include "internal/platform/fs.h"
#include "internal/platform/pending_file.h"
#include "internal/structures/structures.h"
#include "internal/structures/writer.h"
#include "internal/utils/utils.h"
#include "pkg/pack/packer.h"

namespace brimlow::pack {

namespace {

constexpr unsigned kPackFilePerm = 0666;
constexpr std::string_view kPackFileExt = ".brimlow_pack";

// Anything but a folder at the pack file's path counts as an existing pack,
// a dangling symbolic link included.
bool packFileExists(const std::string& packPath) {
  return !fs::Lstat(packPath).err && !utils::DirExists(packPath);
}

Error writeList(const log::LogScope& l, File& out, const structures::PackageHeadersBytes& header,
                structures::FileInfoList& list) {
  l.debug("writing package headers...");
  const auto headerBytes = structures::Encode(header);
  Error err = out.WriteAll(headerBytes.data(), headerBytes.size());
  if (!utils::CheckErrorWrite(l, err)) return err;

  const auto written =
      list.Write(l, out, static_cast<std::int64_t>(structures::PackageHeadersBytes::SizeOf));
  if (written.err) {
    // A source that could not be read is no failed write.
    if (written.sourceFailed) {
      utils::CheckErrorRead(l, written.err, 0, 0);
    } else {
      utils::CheckErrorWrite(l, written.err);
    }
  }
  return written.err;
}

// The destination folder as an absolute path, made when it is missing; a
// file in its place is an error.
Result<std::string> destinationFolder(const log::LogScope& log, std::string_view outDir) {
  Result<std::string> dir = fs::AbsDestination(outDir);
  if (dir.err) {
    log.withError(dir.err).error("can't get absolute path of destination folder");
    return dir;
  }
  if (utils::FileExists(dir.value)) {
    Error err("out folder already exists as a file");
    log.withError(err).with("outPackagePath", dir.value).error("can't use destination folder");
    return {"", err};
  }
  if (!utils::DirExists(dir.value)) {
    if (Error err = fs::MkdirAll(dir.value)) {
      log.withError(err).with("outPackagePath", dir.value).error("can't create destination folder");
      return {"", err};
    }
  }
  return dir;
}

// An existing pack file is replaced only with `overwrite`.
Error checkExisting(const log::LogScope& l, const std::string& packPath, bool overwrite) {
  if (!packFileExists(packPath)) return Error();
  if (!overwrite) {
    Error err("file exists");
    l.withError(err).error("package file already exists at destination and Overwrite not enabled");
    return err;
  }
  l.warn("overwriting file");
  return Error();
}

}  // namespace

Error Packer::PackPackage(std::string_view outDir) {
  if (Error err = packfolder::CheckPackFileName(name_)) {
    log_.withError(err).error("invalid pack name");
    return err;
  }
  const Result<std::string> dir = destinationFolder(log_, outDir);
  if (dir.err) return dir.err;

  const std::string packPath = path::Join(dir.value, name_ + std::string(kPackFileExt));
  const log::LogScope l = log_.with("outPackagePath", packPath);
  if (Error err = checkExisting(l, packPath, Overwrite)) return err;
  l.debug("writing package");
  if (Error err = writeReplacing(l, packPath)) return err;
  l.info("packing complete");
  return Error();
}

// The new pack goes to a temporary file that replaces the old one only
// when complete; a failure on the way leaves an existing pack as it was.
Error Packer::writeReplacing(const log::LogScope& l, const std::string& packPath) {
  Result<fs::PendingFile> pending;
  if (utils::DirExists(packPath)) {
    pending.err = Error("open " + packPath + ": is a directory");
  } else {
    pending = fs::PendingFile::Create(packPath, kPackFilePerm);
  }
  if (pending.err) {
    l.withError(pending.err).error("can not open package file for writing");
    return pending.err;
  }
  if (Error err = write(l, pending.value.file())) {
    l.withError(err).error("failed to write package file");
    return err;
  }
  if (Error err = pending.value.file().Close()) {
    l.withError(err).error("failed to close package file");
    return err;
  }
  // A run whose log could not be written ends with a failure, and a run
  // that fails leaves the destination as it was.
  if (Error err = l.flush()) {
    l.withError(err).error("package file not written");
    return err;
  }
  if (Error err = pending.value.CommitResult()) {
    l.withError(err).error("failed to write package file");
    return err;
  }
  return Error();
}

Error Packer::write(const log::LogScope& l, File& out) {
  if (FileList.size() > std::numeric_limits<std::uint32_t>::max()) {
    return Error("too many files for one pack: " + std::to_string(FileList.size()));
  }
  structures::PackageHeadersBytes header = structures::DefaultPackageHeaderBytes();
  header.FileCount = static_cast<std::uint32_t>(FileList.size());

  // The writer borrows the records rather than copying them; it changes
  // none of them.
  structures::FileInfoList list = structures::NewFileInfoList(std::move(FileList));
  list.BeforeFiles = BeforeCopy;
  list.Progress = Progress;
  list.Look = Look;
  const Error err = writeList(l, out, header, list);
  FileList = std::move(list.FileList);
  return err;
}

}  // namespace brimlow::pack
