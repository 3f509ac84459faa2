// Extraction of a pack's entries to files below <destination>/<pack name>/.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/structures/structures.h"
#include "internal/utils/file.h"
#include "internal/utils/fs.h"
#include "internal/utils/path.h"
#include "internal/utils/riptex.h"
#include "internal/utils/utils.h"
#include "pkg/unpack/pathmap.h"
#include "pkg/unpack/unpacker.h"

namespace brimlow::unpack {

namespace {

using structures::FileInfo;

// Entry data is copied through one buffer of this size, reused for every
// entry. On virtual machines that hand freed memory back to the host,
// writes of 256 KiB and more into new files fill the page cache markedly
// more slowly at times.
constexpr std::size_t kCopyChunk = std::size_t{128} << 10;
// Entries shorter than this are moved inside the system (CopyInKernel): one
// call instead of a read and a write. Longer ones went no faster that way,
// and files of a few MiB went slower.
constexpr std::int64_t kKernelCopyMaxSize = std::int64_t{64} << 10;
// Attempts at a free name for the temporary file of a replaced file.
constexpr int kTempNameAttempts = 100;

// The scope of one entry, built only when a line is actually logged.
class EntryLog {
 public:
  EntryLog(const log::LogScope& base, const FileInfo& file) : base_(base), file_(file) {}
  log::LogScope operator()() const {
    return base_.with("packedPath", file_.Path).with("offset", file_.Offset);
  }

 private:
  const log::LogScope& base_;
  const FileInfo& file_;
};

// Fills dst[0, n) from the input. `before` bytes of the entry of `size`
// bytes were read earlier. Input that ends early is reported the way a
// single read of the whole entry would report it: "read error" when no byte
// of the entry came, "wrong number of bytes read" otherwise.
Error readEntryPart(ByteSource& r, std::uint8_t* dst, std::size_t n, std::int64_t before,
                    std::int64_t size, const EntryLog& l) {
  std::size_t got = 0;
  const Error err = ReadFull(r, dst, n, &got);
  if (!err) return Error();
  const std::int64_t readBytes = before + static_cast<std::int64_t>(got);
  const bool endedEarly = err.message() == "EOF" || err.message() == "unexpected EOF";
  if (!endedEarly || readBytes == 0) {
    utils::CheckErrorRead(l(), err, readBytes, size);
    return err;
  }
  utils::CheckErrorRead(l(), Error(), readBytes, size);
  return Error("unexpected EOF");
}

// The output of one entry: the file itself when it is new, or a temporary
// file beside it that replaces it once complete.
struct Output {
  File file;
  std::string writePath;
  bool replacing = false;
};

// The temporary file beside `filePath` that replaces it once complete.
Result<Output> openReplacement(const std::string& filePath) {
  Output out;
  out.replacing = true;
  for (int k = 0; k < kTempNameAttempts; ++k) {
    const std::string candidate = filePath + ".tmp" + std::to_string(k);
    if (!fs::Lstat(candidate).err) continue;  // taken
    Result<File> f = File::Open(candidate, File::Mode::ReadWriteExclusive, 0666);
    if (f.err) return {std::move(out), f.err};
    out.file = std::move(f.value);
    out.writePath = candidate;
    return {std::move(out), Error()};
  }
  return {std::move(out), Error("no free name for a temporary file beside " + filePath)};
}

// Drops what was written of a failed entry.
void discardOutput(Output& out) {
  if (out.file.IsOpen()) (void)out.file.Close();
  (void)fs::Remove(out.writePath);
}

}  // namespace

Error Unpacker::ExtractPackage(ByteSource& r, std::string_view outDir) const {
  const Result<std::vector<FileInfo>> files = ReadPackageFilelist(r);
  if (files.err) return files.err;
  return ExtractFilelist(r, files.value, outDir);
}

Error Unpacker::ExtractFilelist(ByteSource& r, const std::vector<FileInfo>& fileList,
                                std::string_view outDir) const {
  const Result<std::string> absOut = fs::Abs(outDir);
  if (absOut.err) return absOut.err;
  if (utils::FileExists(absOut.value)) return Error("out folder already exists as a file");
  Result<PathMapper> mapper = PathMapper::New(name, absOut.value);
  if (mapper.err) {
    log.withError(mapper.err).with("name", name).error("can not extract package");
    return mapper.err;
  }
  if (!utils::DirExists(absOut.value)) {
    if (Error err = fs::MkdirAll(absOut.value)) return err;
  }
  if (!isValidPackage(r).value) return Error("not a valid package");
  const Result<std::int64_t> packSize = r.Size();
  if (packSize.err) {
    log.withError(packSize.err).error("can not get package size");
    return packSize.err;
  }

  std::vector<std::uint8_t> chunk;  // reused by every entry
  // Entries come grouped by folder: the last folder made needs no second
  // look. The input's position is known after a seek that succeeded and
  // the reads that followed it; an entry that starts there needs no seek.
  std::string madeFolder;
  std::int64_t at = -1;  // not known
  bool inKernel = true;  // CopyInKernel still worth trying
  for (const FileInfo& packedFile : fileList) {
    const EntryLog l(log, packedFile);
    const Result<MappedPath> mapped = mapper.value.Map(packedFile.Path);
    if (mapped.err) {
      l().withError(mapped.err).error("refusing to extract file");
      return mapped.err;
    }
    if (mapped.value.skip) continue;
    const MappedPath& where = mapped.value;
    const std::string fileExt = path::Ext(where.fileNameFull);

    // The entry must lie inside the input before anything is made for it.
    if (packedFile.Offset < 0 || packedFile.Size < 0 || packedFile.Offset > packSize.value ||
        packedFile.Size > packSize.value - packedFile.Offset) {
      Error err("file data lies outside the package");
      l().withError(err)
          .with("size", packedFile.Size)
          .with("packageSize", packSize.value)
          .error("can not read file data");
      return err;
    }

    if (where.targetFolder != madeFolder) {
      if (Error err = fs::MkdirAll(where.targetFolder)) {
        l().with("unpackedFile", where.targetFolder)
            .withError(err)
            .error("can not make target directory");
        return err;
      }
      madeFolder = where.targetFolder;
    }
    if (at != packedFile.Offset) {
      if (const auto s = r.Seek(packedFile.Offset, Whence::Start); s.err) {
        l().withError(s.err).error("can not seek to offset for file data");
        at = -1;
      } else {
        at = s.value;
      }
    }

    // A texture to convert is needed whole; everything else is copied in
    // chunks once the output file is open.
    std::string filePath = where.filePath;
    std::vector<std::uint8_t> whole;
    std::span<const std::uint8_t> data;
    const bool loadWhole = RipTextures && fileExt == ".tex";
    if (loadWhole) {
      if (static_cast<std::uint64_t>(packedFile.Size) > std::numeric_limits<std::size_t>::max()) {
        Error err("file data too large to hold in memory");
        l().withError(err).error("read error");
        return err;
      }
      whole.resize(static_cast<std::size_t>(packedFile.Size));
      if (Error err = readEntryPart(r, whole.data(), whole.size(), 0, packedFile.Size, l))
        return err;
      data = whole;
      const utils::RippedTexture ripped = utils::RipTexture(whole);
      if (!ripped.err) {
        const std::string fileName =
            where.fileNameFull.substr(0, where.fileNameFull.size() - fileExt.size());
        filePath = path::Join(where.targetFolder, fileName + ripped.fileExt);
        data = ripped.fileData;
      }
    }

    if (log.enabled(log::Level::Info)) l().with("unpackedFile", filePath).info("writing file");
    // A new file is the common case: try to create it first, and only when
    // that fails look at what is in the way.
    Output out;
    Result<File> created = File::Open(filePath, File::Mode::ReadWriteExclusive, 0666);
    if (!created.err) {
      out.file = std::move(created.value);
      out.writePath = filePath;
    } else if (!utils::FileExists(filePath)) {
      l().withError(created.err).error("can not open file for writing");
      return created.err;
    } else {
      if (!Overwrite) {
        Error err("file exists");
        l().withError(err).error("file already exists at destination and Overwrite not enabled");
        return err;
      }
      l().warn("overwriting file");
      Result<Output> opened = openReplacement(filePath);
      if (opened.err) {
        l().withError(opened.err).error("can not open file for writing");
        return opened.err;
      }
      out = std::move(opened.value);
    }

    if (loadWhole) {
      if (Error err = out.file.WriteAll(data.data(), data.size())) {
        l().withError(err).error("failed to write file");
        discardOutput(out);
        return err;
      }
    } else {
      std::int64_t done = 0;
      if (File* in = r.file(); in != nullptr && inKernel && packedFile.Size > 0 &&
                               packedFile.Size < kKernelCopyMaxSize) {
        done = CopyInKernel(*in, out.file, packedFile.Size);
        // The system could not copy between these files; it will not for
        // the next ones either.
        if (done == 0) inKernel = false;
      }
      if (chunk.empty() && done < packedFile.Size) chunk.resize(kCopyChunk);
      while (done < packedFile.Size) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(chunk.size()), packedFile.Size - done));
        if (Error err = readEntryPart(r, chunk.data(), n, done, packedFile.Size, l)) {
          discardOutput(out);
          return err;
        }
        if (Error err = out.file.WriteAll(chunk.data(), n)) {
          l().withError(err).error("failed to write file");
          discardOutput(out);
          return err;
        }
        done += static_cast<std::int64_t>(n);
      }
    }
    if (at >= 0) at = packedFile.Offset + packedFile.Size;
    if (Error err = out.file.Close()) {
      l().withError(err).error("failed to close file");
      discardOutput(out);
      return err;
    }
    if (out.replacing) {
      if (Error err = fs::Rename(out.writePath, filePath)) {
        l().withError(err).error("can not replace file");
        discardOutput(out);
        return err;
      }
    }
  }
  log.info("unpacking complete");
  return Error();
}

}  // namespace brimlow::unpack
