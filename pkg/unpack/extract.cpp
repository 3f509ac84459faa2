// Extraction of a pack's entries to files below <destination>/<pack name>/.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/path.h"
#include "internal/platform/copier.h"
#include "internal/platform/dir.h"
#include "internal/platform/file.h"
#include "internal/platform/fs.h"
#include "internal/platform/interrupt.h"
#include "internal/platform/pending_file.h"
#include "internal/structures/file_table.h"
#include "internal/structures/layout.h"
#include "internal/structures/pathmap.h"
#include "internal/structures/riptex.h"
#include "internal/utils/utils.h"
#include "pkg/unpack/already_there.h"
#include "pkg/unpack/place_clash.h"
#include "pkg/unpack/read_ahead.h"
#include "pkg/unpack/unpacker.h"

namespace brimlow::unpack {

namespace {

using structures::FileRef;
using structures::FileTable;
using structures::MappedPath;
using structures::PathMapper;

// A texture is read twice when converted: once to find the image it
// carries, once to copy that image. The engine's largest texture is
// 16384 x 16384 pixels, and the PNG, WebP or JPEG image a texture carries
// stays far below this size; a larger ".tex" entry is no texture worth
// converting and is written unchanged, read once.
constexpr std::int64_t kMaxTextureSize = std::int64_t{256} << 20;
// The piece of a texture looked at at a time.
constexpr std::size_t kScanPiece = std::size_t{128} << 10;

// The scope of one entry, built only when a line is actually logged.
class EntryLog {
 public:
  EntryLog(const log::LogScope& base, const FileRef& file) : base_(base), file_(file) {}
  log::LogScope operator()() const {
    return base_.with("packedPath", file_.Path).with("offset", file_.Offset);
  }

 private:
  const log::LogScope& base_;
  const FileRef& file_;
};

// Reports a read of an entry of `size` bytes that failed (`err`) or ended
// early (no error) after `readBytes` bytes, the way a single read of the
// whole entry would report it: "read error" when no byte of the entry came,
// "wrong number of bytes read" otherwise.
Error readFailure(Error err, std::int64_t readBytes, std::int64_t size, const EntryLog& l) {
  if (!err) err = readBytes == 0 ? Error::EndOfInput() : Error::UnexpectedEndOfInput();
  const bool endedEarly = err.IsEndOfInput() || err.IsUnexpectedEndOfInput();
  if (!endedEarly || readBytes == 0) {
    utils::CheckErrorRead(l(), err, readBytes, size);
    return err;
  }
  utils::CheckErrorRead(l(), Error(), readBytes, size);
  return Error::UnexpectedEndOfInput();
}

// The last element of a path that ends in a plain name.
std::string_view lastElement(std::string_view p) {
  std::size_t at = p.size();
  while (at > 0 && !path::IsSeparator(p[at - 1])) --at;
  return p.substr(at);
}

// Where one entry's bytes go: the file itself when it is new, or a
// temporary file beside it that replaces it once complete.
struct Output {
  File direct;
  interrupt::Watch watch;  // an interrupt removes a new file until it is done
  std::optional<fs::PendingFile> pending;
  File& file() { return pending ? pending->file() : direct; }
};

// The part of an entry that is written instead of all of it: the image a
// texture carries, or the whole texture when it carries none.
struct Cut {
  std::int64_t offset = 0;  // from the entry's start
  std::int64_t size = 0;
};

// One extraction: the input, where the entries go, and what carries over
// from one entry to the next. Each entry passes the steps of `entry` in
// order; the first failure ends the extraction.
class extraction {
 public:
  extraction(const log::LogScope& log, ByteSource& r, PathMapper mapper, std::string packRoot,
             std::int64_t packSize, bool overwrite, bool ripTextures)
      : log_(log),
        r_(r),
        mapper_(std::move(mapper)),
        packRoot_(std::move(packRoot)),
        packSize_(packSize),
        overwrite_(overwrite),
        ripTextures_(ripTextures) {}

  void setProgress(progress::Observer* progress) {
    progress_ = progress;
    copier_ = Copier(progress);
  }

  // Where the entry at hand goes on disk; "" before its place is known.
  const std::string& onDisk() const { return mapped_ ? where_.filePath : kNone; }

  Error entry(const FileRef& packedFile) {
    const EntryLog l(log_, packedFile);
    mapped_ = false;
    if (Error err = map(packedFile, l)) return err;
    mapped_ = true;
    MappedPath& where = where_;
    if (where.skip) {
      if (progress_)
        progress_->Skip(packedFile.Size > 0 ? static_cast<std::uint64_t>(packedFile.Size) : 0);
      return Error();
    }
    if (Error err = checkRange(packedFile, l)) return err;
    if (Error err = openFolder(where.targetFolder, l)) return err;
    if (Error err = seek(packedFile, l)) return err;

    if (progress_) progress_->StartFile(structures::ShownName(packedFile.Path));
    std::string& filePath = where.filePath;  // a converted texture renames it
    std::optional<Cut> cut;
    if (ripTextures_ && path::Ext(where.fileNameFull) == ".tex") {
      Result<std::optional<Cut>> ripped = rip(packedFile, where, filePath, l);
      if (ripped.err) return ripped.err;
      cut = ripped.value;
    }

    if (log_.enabled(log::Level::Info)) l().with("unpackedFile", filePath).info("writing file");
    Result<Output> out = open(lastElement(filePath), filePath, l);
    if (out.err) return out.err;
    const Error copied =
        cut ? copyCut(packedFile, *cut, out.value, l) : copy(packedFile, out.value, l);
    if (copied) return copied;
    if (Error err = close(out.value, l)) return err;
    if (Error err = rename(out.value, l)) return err;
    if (progress_) progress_->FinishFile();
    return Error();
  }

 private:
  // The entry's place below the pack's folder; refused when it would not
  // lie there or would make an unusable name.
  Error map(const FileRef& packedFile, const EntryLog& l) {
    Error err = mapper_.MapInto(packedFile.Path, where_);
    if (err) l().withError(err).error("refusing to extract file");
    return err;
  }

  // The entry's data must lie inside the input before anything is made for it.
  Error checkRange(const FileRef& packedFile, const EntryLog& l) const {
    if (structures::InsideInput(packedFile.Offset, packedFile.Size, packSize_)) return Error();
    Error err("file data lies outside the package");
    l().withError(err)
        .with("size", packedFile.Size)
        .with("packageSize", packSize_)
        .error("can not read file data");
    return err;
  }

  // Makes and opens the entry's folder, element by element from the pack's
  // folder, crossing no symbolic link. Entries come grouped by folder: the
  // folder of the last entry is kept open.
  Error openFolder(const std::string& targetFolder, const EntryLog& l) {
    if (folder_.IsOpen() && targetFolder == folderPath_) return Error();
    folder_ = fs::Dir();
    Error err;
    if (!root_.IsOpen()) {
      // The destination and the pack's folder may be links the user made.
      err = fs::MkdirAll(packRoot_);
      if (!err) {
        Result<fs::Dir> opened = fs::Dir::Open(packRoot_);
        err = opened.err;
        root_ = std::move(opened.value);
      }
    }
    if (!err) {
      std::string_view rel;
      if (targetFolder != packRoot_) {
        // The mapping keeps every folder strictly below the pack's folder.
        rel = std::string_view(targetFolder).substr(packRoot_.size());
        while (!rel.empty() && path::IsSeparator(rel.front())) rel.remove_prefix(1);
      }
      Result<fs::Dir> made = root_.MakeBelow(rel);
      err = made.err;
      folder_ = std::move(made.value);
    }
    if (err) {
      l().with("unpackedFile", targetFolder).withError(err).error("can not make target directory");
      return err;
    }
    folderPath_ = targetFolder;
    return Error();
  }

  // The input's position is known after a seek that succeeded and the
  // reads that followed it; an entry that starts there needs no seek. A
  // failed seek ends the extraction before anything is made for the entry:
  // data read from wherever the input stands would be another entry's.
  // An entry that starts in what was read ahead needs none either: the
  // input stands where that ends, and the entry goes on from there. An
  // empty entry reads nothing.
  Error seek(const FileRef& packedFile, const EntryLog& l) {
    if (at_ == packedFile.Offset || packedFile.Size == 0) return Error();
    if (!ahead_.Has(packedFile.Offset, packedFile.Size).empty()) return Error();
    ahead_.Drop();
    const Result<std::int64_t> s = r_.Seek(packedFile.Offset, Whence::Start);
    if (s.err) {
      l().withError(s.err).error("can not seek to offset for file data");
      at_ = -1;
      return s.err;
    }
    at_ = s.value;
    return Error();
  }

  // Reads a ".tex" entry through and finds the image it carries, keeping
  // only a piece of it in memory at a time; when there is one, `filePath`
  // becomes the image's name and the cut is the image, otherwise the whole
  // entry. An entry too large for any texture is left to the plain copy
  // (no cut).
  Result<std::optional<Cut>> rip(const FileRef& packedFile, const MappedPath& where,
                                 std::string& filePath, const EntryLog& l) {
    if (packedFile.Size > kMaxTextureSize) {
      l().with("size", packedFile.Size)
          .with("maxSize", kMaxTextureSize)
          .warn("texture too large to convert, writing it unchanged");
      return {std::nullopt, Error()};
    }
    structures::TextureScanner scanner;
    const std::span<const std::uint8_t> have = ahead_.Has(packedFile.Offset, packedFile.Size);
    scanner.Feed(have);
    const auto rest = static_cast<std::size_t>(packedFile.Size) - have.size();
    if (rest > 0) {
      ahead_.Drop();
      if (!scan_) scan_ = std::make_unique<std::uint8_t[]>(kScanPiece);
      for (std::size_t done = 0; done < rest;) {
        const std::size_t n = std::min(kScanPiece, rest - done);
        std::size_t got = 0;
        if (const Error err = ReadFull(r_, scan_.get(), n, &got)) {
          at_ = -1;
          return {std::nullopt, readFailure(err, static_cast<std::int64_t>(done + got),
                                            static_cast<std::int64_t>(rest), l)};
        }
        scanner.Feed({scan_.get(), n});
        done += n;
      }
      if (at_ >= 0) at_ += static_cast<std::int64_t>(rest);
    }
    const structures::TextureCut found = scanner.Cut();
    if (found.err) return {Cut{0, packedFile.Size}, Error()};
    const std::string fileExt = path::Ext(where.fileNameFull);
    const std::string fileName =
        where.fileNameFull.substr(0, where.fileNameFull.size() - fileExt.size());
    filePath = path::Join(where.targetFolder, fileName + found.fileExt);
    return {Cut{static_cast<std::int64_t>(found.offset), static_cast<std::int64_t>(found.size)},
            Error()};
  }

  // Creates the file. A new file is the common case: creating it is tried
  // first, and only when that fails is what stands in the way looked at. A
  // file is replaced (with -overwrite) through a temporary file beside it;
  // a link, a folder or anything else is never written through or replaced.
  Result<Output> open(std::string_view name, const std::string& filePath, const EntryLog& l) {
    Output out;
    Result<File> created;
    {
      interrupt::Hold hold;  // the file is ours only if this made it
      created = folder_.OpenFile(name, File::Mode::ReadWriteExclusive, 0666);
      if (!created.err) out.watch.StartIn(folder_, name, filePath);
    }
    if (!created.err) {
      out.direct = std::move(created.value);
      return {std::move(out), Error()};
    }
    const Result<fs::FileStat> there = folder_.Lstat(name);
    if (there.err || there.value.kind != fs::Kind::Regular) {
      Error err = created.err;
      if (!there.err && there.value.kind == fs::Kind::Symlink) {
        err = Error("open " + filePath + ": file is a symbolic link");
      }
      l().withError(err).error("can not open file for writing");
      return {std::move(out), err};
    }
    if (!overwrite_) {
      Error err("file exists");
      l().withError(err).error("file already exists at destination and Overwrite not enabled");
      return {std::move(out), err};
    }
    l().warn("overwriting file");
    if (progress_) progress_->Replacing();
    Result<fs::PendingFile> pending = fs::PendingFile::CreateIn(folder_, name, 0666);
    if (pending.err) {
      l().withError(pending.err).error("can not open file for writing");
      return {std::move(out), pending.err};
    }
    out.pending = std::move(pending.value);
    return {std::move(out), Error()};
  }

  // Writes the cut of a texture that rip found: from what was read ahead
  // when the whole entry is there, else copied from the input once more.
  Error copyCut(const FileRef& packedFile, const Cut& cut, Output& out, const EntryLog& l) {
    const std::int64_t from = packedFile.Offset + cut.offset;
    const std::span<const std::uint8_t> have = ahead_.Has(from, cut.size);
    const bool fromInput = static_cast<std::int64_t>(have.size()) < cut.size;
    if (cut.size > 0 && !fromInput) {
      if (Error err = out.file().WriteAll(have.data(), have.size())) {
        l().withError(err).error("failed to write file");
        discard(out);
        return err;
      }
    } else if (fromInput) {
      ahead_.Drop();
      if (at_ != from) {
        const Result<std::int64_t> s = r_.Seek(from, Whence::Start);
        if (s.err) {
          l().withError(s.err).error("can not seek to offset for file data");
          at_ = -1;
          discard(out);
          return s.err;
        }
      }
      at_ = -1;
      const CopyResult copied = copier_.Copy(r_, out.file(), cut.size, Copier::End::Exact);
      if (copied.writeErr) {
        l().withError(copied.writeErr).error("failed to write file");
        discard(out);
        return copied.writeErr;
      }
      if (copied.readErr || copied.written < cut.size) {
        discard(out);
        return readFailure(copied.readErr, copied.seen, cut.size, l);
      }
      at_ = from + cut.size;
    }
    // The copier told the progress line of what it copied; the rest of the
    // entry was read too.
    const std::int64_t told = fromInput ? cut.size : 0;
    if (progress_) progress_->Copied(static_cast<std::uint64_t>(packedFile.Size - told));
    return Error();
  }

  // Writes the entry's bytes, copied from the input.
  Error copy(const FileRef& packedFile, Output& out, const EntryLog& l) {
    // The first bytes, or all of a small entry, from what was read ahead.
    std::span<const std::uint8_t> have = ahead_.Has(packedFile.Offset, packedFile.Size);
    if (have.empty() && packedFile.Size > 0 && packedFile.Size <= ReadAhead::kSmall) {
      const Result<std::size_t> got = ahead_.Fill(r_, packedFile.Offset);
      at_ = packedFile.Offset + static_cast<std::int64_t>(got.value);
      have = ahead_.Has(packedFile.Offset, packedFile.Size);
      if (got.err) {
        // What came before the failure may still serve this entry; the
        // input's position is not known any more.
        ahead_.Drop();
        at_ = -1;
      }
      if (static_cast<std::int64_t>(have.size()) < packedFile.Size) {
        discard(out);
        return readFailure(got.err, static_cast<std::int64_t>(have.size()), packedFile.Size, l);
      }
    }
    if (!have.empty()) {
      if (Error err = out.file().WriteAll(have.data(), have.size())) {
        l().withError(err).error("failed to write file");
        discard(out);
        return err;
      }
      if (progress_) progress_->Copied(have.size());
    }
    const auto done = static_cast<std::int64_t>(have.size());
    if (done == packedFile.Size) return Error();

    // The rest from where the input stands.
    ahead_.Drop();
    const std::int64_t rest = packedFile.Size - done;
    const CopyResult copied = copier_.Copy(r_, out.file(), rest, Copier::End::Exact);
    if (copied.writeErr) {
      l().withError(copied.writeErr).error("failed to write file");
      discard(out);
      return copied.writeErr;
    }
    if (copied.readErr || copied.written < rest) {
      discard(out);
      return readFailure(copied.readErr, done + copied.seen, packedFile.Size, l);
    }
    if (at_ >= 0) at_ = packedFile.Offset + packedFile.Size;
    return Error();
  }

  Error close(Output& out, const EntryLog& l) {
    if (Error err = out.file().Close()) {
      l().withError(err).error("failed to close file");
      discard(out);
      return err;
    }
    return Error();
  }

  // Moves a replacement over the file it replaces.
  Error rename(Output& out, const EntryLog& l) {
    if (!out.pending) return Error();
    // A run whose log could not be written ends with a failure, and a run
    // that fails replaces nothing.
    if (Error err = log_.flush()) {
      l().withError(err).error("can not replace file");
      return err;
    }
    if (Error err = out.pending->Commit()) {
      l().withError(err).error("can not replace file");
      return err;
    }
    return Error();
  }

  // Drops what was written of a failed entry: a new file goes, a replaced
  // one stays as it was.
  void discard(Output& out) {
    if (out.pending) {
      out.pending.reset();
      return;
    }
    const std::string name = out.direct.Name();
    if (out.direct.IsOpen()) (void)out.direct.Close();
    (void)folder_.Remove(lastElement(name));
  }

  const log::LogScope& log_;
  ByteSource& r_;
  PathMapper mapper_;
  MappedPath where_;     // the place of the entry at hand, its room reused by the next
  bool mapped_ = false;  // where_ holds the place of the entry at hand
  inline static const std::string kNone;
  const std::string packRoot_;
  const std::int64_t packSize_;
  const bool overwrite_;
  const bool ripTextures_;

  fs::Dir root_;                            // <destination>/<pack name>, once made
  fs::Dir folder_;                          // the folder of the last entry
  std::string folderPath_;                  // its path
  std::int64_t at_ = -1;                    // the input's position, -1 when not known
  progress::Observer* progress_ = nullptr;  // told of every file and chunk; may be null
  Copier copier_;                           // reused by every entry
  std::unique_ptr<std::uint8_t[]> scan_;    // a piece of a texture being looked through
  // Read ahead for small entries; while it holds bytes, the input stands
  // right after them.
  ReadAhead ahead_;
};

}  // namespace

Error Unpacker::ExtractPackage(ByteSource& r, std::string_view outDir) const {
  const Result<FileTable> files = ReadPackageFilelist(r);
  if (files.err) return files.err;
  return ExtractFilelist(r, files.value, outDir);
}

Error Unpacker::ExtractFilelist(ByteSource& r, const FileTable& fileList,
                                std::string_view outDir) const {
  const Result<std::string> absOut = fs::AbsDestination(outDir);
  if (absOut.err) {
    log_.withError(absOut.err).error("can not make target directory");
    return absOut.err;
  }
  if (utils::FileExists(absOut.value)) return Error("out folder already exists as a file");
  Result<PathMapper> mapper = PathMapper::New(name_, absOut.value);
  if (mapper.err) {
    log_.withError(mapper.err).with("name", name_).error("can not extract package");
    return mapper.err;
  }
  // A pack Windows could take only in part: refused before anything is made.
  const std::string packRoot = path::Join(absOut.value, name_);
  if (Error err = RefusePlaceClash(log_, fileList, mapper.value, packRoot)) return err;
  bool overwrite = Overwrite;
  if (!overwrite && AskReplace) {
    if (const std::uint64_t there = CountAlreadyThere(fileList, mapper.value); there > 0) {
      // No keeps them all: the run ends here, before anything is written.
      if (!AskReplace(there)) return Error();
      overwrite = true;
    }
  }
  if (!utils::DirExists(absOut.value)) {
    if (Error err = fs::MkdirAll(absOut.value)) return err;
  }
  // ExtractPackage has recognised the pack already, but ExtractFilelist also
  // takes a table read elsewhere: the input it reads the data from must be
  // a pack too. Its lines ("looks like a pck archive" ...) show a second
  // time in the -vv output, which is part of that output.
  if (!isValidPackage(r).value) return Error("not a valid package");
  const Result<std::int64_t> packSize = r.Size();
  if (packSize.err) {
    log_.withError(packSize.err).error("can not get package size");
    return packSize.err;
  }
  if (Progress) {
    std::uint64_t bytes = 0;
    for (const FileRef f : fileList) bytes += f.Size > 0 ? static_cast<std::uint64_t>(f.Size) : 0;
    Progress->Begin(fileList.size(), bytes);
  }

  extraction run(log_, r, std::move(mapper.value), packRoot, packSize.value, overwrite,
                 RipTextures);
  run.setProgress(Progress);
  for (const FileRef packedFile : fileList) {
    if (Error err = run.entry(packedFile)) {
      if (FailedFile != nullptr) *FailedFile = run.onDisk();
      return err;
    }
  }
  log_.info("unpacking complete");
  return Error();
}

}  // namespace brimlow::unpack
