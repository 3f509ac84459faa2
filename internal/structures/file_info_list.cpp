// The pack writer: lays out the file table after the header, writes it, then
// streams every source file into the data region in table order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "internal/structures/structures.h"
#include "internal/utils/utils.h"

namespace brimlow::structures {

namespace {

// Source files are copied through one buffer of this size, reused for every
// file of a pack. On virtual machines that hand freed memory back to the
// host, writes of 512 KiB and more can fill the page cache several times
// more slowly.
constexpr std::size_t kCopyBufferSize = std::size_t{256} << 10;
// Files at least this long are moved inside the system (CopyInKernel),
// which beats reads and writes on files of gigabytes; on files of a few
// MiB neither wins.
constexpr std::int64_t kKernelCopyMinSize = std::int64_t{8} << 20;
// With a progress line, a long file moved inside the system goes in pieces
// of this size, so that the line moves.
constexpr std::int64_t kKernelCopyPiece = std::int64_t{64} << 20;
// The file table goes out in pieces of about this size.
constexpr std::size_t kTableChunk = std::size_t{64} << 10;

struct CopyResult {
  std::int64_t written = 0;  // bytes that reached `out`
  std::int64_t seen = 0;     // bytes of the source seen, at least `written`
  bool longer = false;       // the source held more than the bytes asked for
  Error readErr;
  Error writeErr;
};

// How the data of the source files is moved into the pack.
struct copier {
  std::span<std::uint8_t> buffer;
  // Cleared once the system could not copy between two files: it will not
  // for the others either.
  bool inKernel = true;
  progress::Observer* progress = nullptr;
};

// Copies exactly `size` bytes of `src`, from its current position, into
// `out`, or fewer when `src` ends first; whether it holds more is found out
// on the way. A long file is moved inside the system first, and reads and
// writes go on from wherever that stopped.
CopyResult copyFileData(File& src, File& out, std::int64_t size, copier& how) {
  CopyResult r;
  if (how.inKernel && size >= kKernelCopyMinSize) {
    const std::int64_t piece = how.progress ? kKernelCopyPiece : size;
    for (std::int64_t moved = 1; moved > 0 && r.written < size;) {
      moved = CopyInKernel(src, out, std::min(piece, size - r.written));
      r.written += moved;
      if (how.progress) how.progress->Copied(static_cast<std::uint64_t>(moved));
    }
    r.seen = r.written;
    if (r.written == 0) how.inKernel = false;
  }
  const std::span<std::uint8_t> buffer = how.buffer;
  for (;;) {
    // Every read asks for a whole buffer, also for the last bytes, so that
    // a file longer than `size` shows it without a read of its own.
    Result<std::size_t> got = src.Read(buffer.data(), buffer.size());
    r.seen += static_cast<std::int64_t>(got.value);
    if (got.value > 0) {
      const std::int64_t wanted = size - r.written;
      const std::size_t n = wanted < static_cast<std::int64_t>(got.value)
                                ? static_cast<std::size_t>(wanted)
                                : got.value;
      std::size_t put = 0;
      r.writeErr = out.WriteAll(buffer.data(), n, &put);
      r.written += static_cast<std::int64_t>(put);
      if (how.progress) how.progress->Copied(put);
      if (r.writeErr) return r;
      if (got.value > n) {
        r.longer = true;
        return r;
      }
      // A regular file reads short only at its end: when that end is where
      // it should be, a further read would only confirm it.
      if (got.value < buffer.size() && r.written == size) return r;
    }
    if (got.err) {
      if (!got.err.IsEndOfInput()) r.readErr = got.err;
      return r;
    }
    if (got.value == 0) return r;
  }
}

// A source whose length is not the listed one: `actual` is its length as
// far as it was seen.
template <typename ScopeFn>
Error wrongSize(const ScopeFn& log, std::int64_t expected, std::int64_t actual) {
  Error err("write of wrong size");
  log()
      .with("expectedWriteSize", expected)
      .with("writeSize", actual)
      .withError(err)
      .error("failed to write file");
  return err;
}

// `base` is the writer's scope; the file's own scope adds "file" and is
// only built when a line is logged. Exactly info.Size bytes are copied:
// the table, written before, promises that many. A source that is now
// longer or shorter, no longer a regular file, or a symbolic link, is
// refused; `readFailed` tells a source that could not be read from an
// output that could not be written.
Error writeFile(const log::LogScope& base, File& out, const FileInfo& info, copier& how,
                bool& readFailed) {
  const auto log = [&] { return base.with("file", info.Path); };
  if (base.enabled(log::Level::Debug)) log().debug("writing");

  std::int64_t size = 0;
  Result<File> src = File::OpenRegular(info.Path, File::Links::NoFollow, &size);
  if (src.err) {
    readFailed = true;
    log().withError(src.err).error("error reading file");
    return src.err;
  }
  if (size != info.Size) return wrongSize(log, info.Size, size);

  const CopyResult copied = copyFileData(src.value, out, info.Size, how);
  if (copied.readErr) {
    readFailed = true;
    log().withError(copied.readErr).error("error reading file");
    return copied.readErr;
  }
  if (copied.writeErr) {
    utils::CheckErrorWrite(log(), copied.writeErr);
    return copied.writeErr;
  }
  if (copied.longer) {
    // It grew while being copied: its length now, or what was seen of it.
    const Result<std::int64_t> now = src.value.Size();
    return wrongSize(log, info.Size, now.err ? copied.seen : std::max(now.value, copied.seen));
  }
  if (copied.written != info.Size) return wrongSize(log, info.Size, copied.written);
  return Error();
}

void appendEntry(FileInfoList& list, FileInfo info) {
  FileInfoPair pair;
  pair.Info = std::move(info);
  pair.Info.ResPathSize = static_cast<std::int32_t>(pair.Info.ResPath.size());
  pair.InfoBytes.Offset = static_cast<std::uint64_t>(pair.Info.Offset);
  pair.InfoBytes.Size = static_cast<std::uint64_t>(pair.Info.Size);
  list.Size += 4 + static_cast<std::int64_t>(pair.Info.ResPathSize) +
               static_cast<std::int64_t>(FileInfoBytes::SizeOf);
  list.FileList.push_back(std::move(pair));
}

}  // namespace

FileInfoList NewFileInfoList(std::vector<FileInfo>&& fileList) {
  FileInfoList list;
  list.FileList.reserve(fileList.size());
  for (FileInfo& f : fileList) appendEntry(list, std::move(f));
  fileList.clear();
  fileList.shrink_to_fit();
  return list;
}

void FileInfoList::UpdateOffsets(std::int64_t offset) {
  for (FileInfoPair& pair : FileList) {
    pair.Info.Offset = offset;
    pair.InfoBytes.Offset = static_cast<std::uint64_t>(offset);
    pair.InfoBytes.Size = static_cast<std::uint64_t>(pair.Info.Size);
    offset += pair.Info.Size;
  }
}

Error FileInfoList::Write(const log::LogScope& log, File& out, std::int64_t offset) {
  const bool debug = log.enabled(log::Level::Debug);
  if (debug) log.debug("updating offsets...");
  UpdateOffsets(offset + Size);
  if (debug) log.debug("writing files...");
  if (Error err = WriteHeaders(log, out)) return err;
  if (BeforeFiles) BeforeFiles();
  return WriteFiles(log, out);
}

Error FileInfoList::WriteHeaders(const log::LogScope& log, File& out) {
  if (log.enabled(log::Level::Debug)) log.debug("writing file headers");
  if (FileList.empty()) return Error();

  // Each entry is its path length, its path and its fixed tail; the table
  // goes out in a few large writes.
  std::vector<std::uint8_t> table;
  table.reserve(static_cast<std::size_t>(std::min<std::int64_t>(Size, kTableChunk)));
  const auto flush = [&]() -> Error {
    Error err = out.WriteAll(table.data(), table.size());
    table.clear();
    return err;
  };
  for (const FileInfoPair& pair : FileList) {
    const auto length = EncodeInt32(pair.Info.ResPathSize);
    table.insert(table.end(), length.begin(), length.end());
    table.insert(table.end(), pair.Info.ResPath.begin(), pair.Info.ResPath.end());
    const auto tail = Encode(pair.InfoBytes);
    table.insert(table.end(), tail.begin(), tail.end());
    if (table.size() >= kTableChunk) {
      if (Error err = flush(); !utils::CheckErrorWrite(log, err)) return err;
    }
  }
  if (Error err = flush(); !utils::CheckErrorWrite(log, err)) return err;
  return Error();
}

Error FileInfoList::WriteFiles(const log::LogScope& log, File& out) {
  ReadFailed = false;
  if (log.enabled(log::Level::Debug)) log.debug("writing file data");
  if (FileList.empty()) return Error();

  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBufferSize);
  copier how{std::span<std::uint8_t>(buffer.get(), kCopyBufferSize)};
  how.progress = Progress;
  if (Progress) {
    std::uint64_t bytes = 0;
    for (const FileInfoPair& pair : FileList) bytes += static_cast<std::uint64_t>(pair.Info.Size);
    Progress->Begin(FileList.size(), bytes);
  }
  for (const FileInfoPair& pair : FileList) {
    if (Progress) Progress->StartFile(progress::ShownName(pair.Info.ResPath));
    if (Error err = writeFile(log, out, pair.Info, how, ReadFailed)) return err;
    if (Progress) Progress->FinishFile();
  }
  return Error();
}

}  // namespace brimlow::structures
