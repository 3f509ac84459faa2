// The pack writer: lays out the file table after the header, writes it, then
// streams every source file into the data region in table order.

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
// file of a pack.
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;

struct CopyResult {
  std::int64_t written = 0;  // bytes that reached `out`
  Error readErr;
  Error writeErr;
};

// Copies `src` from its current position to its end into `out`.
CopyResult copyFileData(File& src, File& out, std::span<std::uint8_t> buffer) {
  CopyResult r;
  for (;;) {
    Result<std::size_t> got = src.Read(buffer.data(), buffer.size());
    if (got.value > 0) {
      std::size_t n = 0;
      r.writeErr = out.WriteAll(buffer.data(), got.value, &n);
      r.written += static_cast<std::int64_t>(n);
      if (r.writeErr) return r;
    }
    if (got.err) {
      if (got.err.message() != "EOF") r.readErr = got.err;
      return r;
    }
    if (got.value == 0) return r;
  }
}

Error writeFile(const log::LogScope& log, File& out, const FileInfo& info,
                std::span<std::uint8_t> buffer) {
  if (log.enabled(log::Level::Debug)) log.debug("writing");

  Result<File> src = File::Open(info.Path, File::Mode::Read);
  if (src.err) {
    log.withError(src.err).error("error reading file");
    return src.err;
  }
  CopyResult copied = copyFileData(src.value, out, buffer);
  if (copied.readErr) {
    log.withError(copied.readErr).error("error reading file");
    return copied.readErr;
  }
  if (!utils::CheckErrorWrite(log, copied.writeErr)) return copied.writeErr;

  if (copied.written != info.Size) {
    Error err("write of wrong size");
    log.with("expectedWriteSize", info.Size)
        .with("writeSize", copied.written)
        .withError(err)
        .error("failed to write file");
    return err;
  }
  return Error();
}

}  // namespace

FileInfoList NewFileInfoList(const std::vector<FileInfo>& fileList) {
  FileInfoList list;
  list.FileList.reserve(fileList.size());
  for (const FileInfo& f : fileList) {
    FileInfoPair pair;
    pair.Info = f;
    pair.Info.ResPathSize = static_cast<std::int32_t>(f.ResPath.size());
    pair.InfoBytes.Offset = static_cast<std::uint64_t>(pair.Info.Offset);
    pair.InfoBytes.Size = static_cast<std::uint64_t>(pair.Info.Size);
    list.Size += 4 + static_cast<std::int64_t>(pair.Info.ResPathSize) +
                 static_cast<std::int64_t>(FileInfoBytes::SizeOf);
    list.FileList.push_back(std::move(pair));
  }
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
  return WriteFiles(log, out);
}

Error FileInfoList::WriteHeaders(const log::LogScope& log, File& out) {
  if (log.enabled(log::Level::Debug)) log.debug("writing file headers");
  if (FileList.empty()) return Error();

  // Each entry is its path length, its path and its fixed tail; the whole
  // table goes out in one write.
  std::vector<std::uint8_t> table;
  table.reserve(static_cast<std::size_t>(Size));
  for (const FileInfoPair& pair : FileList) {
    const auto length = EncodeInt32(pair.Info.ResPathSize);
    table.insert(table.end(), length.begin(), length.end());
    table.insert(table.end(), pair.Info.ResPath.begin(), pair.Info.ResPath.end());
    const auto tail = Encode(pair.InfoBytes);
    table.insert(table.end(), tail.begin(), tail.end());
  }
  Error err = out.WriteAll(table.data(), table.size());
  if (!utils::CheckErrorWrite(log, err)) return err;
  return Error();
}

Error FileInfoList::WriteFiles(const log::LogScope& log, File& out) {
  if (log.enabled(log::Level::Debug)) log.debug("writing file data");
  if (FileList.empty()) return Error();

  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBufferSize);
  const std::span<std::uint8_t> view(buffer.get(), kCopyBufferSize);
  for (const FileInfoPair& pair : FileList) {
    if (Error err = writeFile(log.with("file", pair.Info.Path), out, pair.Info, view)) return err;
  }
  return Error();
}

}  // namespace brimlow::structures
