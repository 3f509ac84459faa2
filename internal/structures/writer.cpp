// The pack writer: lays out the file table after the header, writes it, then
// streams every source file into the data region in table order.

#include "internal/structures/writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/copier.h"
#include "internal/structures/layout.h"
#include "internal/structures/source_opener.h"
#include "internal/utils/utils.h"

namespace brimlow::structures {

namespace {

// The file table goes out in pieces of about this size.
constexpr std::size_t kTableChunk = std::size_t{64} << 10;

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

// Shows `look` the first and last bytes of a large file just copied; a
// read that fails or falls short shows nothing.
void lookAtEnds(FileLook& look, std::string_view resPath, File& src, std::int64_t size) {
  constexpr std::size_t n = FileLook::kEnds;
  std::uint8_t head[n];
  std::uint8_t tail[n];
  const Result<std::size_t> h = src.ReadAt(head, n, 0);
  if (h.err || h.value != n) return;
  const Result<std::size_t> t = src.ReadAt(tail, n, size - static_cast<std::int64_t>(n));
  if (t.err || t.value != n) return;
  const FileLook::ReadMore more = [&src, size](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= static_cast<std::uint64_t>(size)) return std::size_t{0};
    const Result<std::size_t> r =
        src.ReadAt(out.data(), out.size(), static_cast<std::int64_t>(offset));
    return r.err ? std::size_t{0} : r.value;
  };
  look.Look(resPath, size, head, tail, more);
}

// `base` is the writer's scope; the file's own scope adds "file" and is
// only built when a line is logged. Exactly `expected` bytes are copied:
// the table, written before, promises that many. A source that is now
// longer or shorter, no longer a regular file, or a symbolic link, or one
// reached through a folder that is now a link, is refused; `readFailed`
// tells a source that could not be read from an output that could not be
// written.
Error writeFile(const log::LogScope& base, File& out, const std::string& source,
                std::int64_t expected, SourceOpener& sources, Copier& how, bool& readFailed,
                FileLook* look, std::string_view resPath) {
  const auto log = [&] { return base.with("file", source); };
  if (base.enabled(log::Level::Debug)) log().debug("writing");

  std::int64_t size = 0;
  Result<File> src = sources.Open(source, &size);
  if (src.err) {
    readFailed = true;
    log().withError(src.err).error("error reading file");
    return src.err;
  }
  if (size != expected) return wrongSize(log, expected, size);

  FileCopySource from(src.value);
  const CopyResult copied = expected <= CopySizes::kGatherMax
                                ? how.Gather(from, out, expected)
                                : how.Copy(from, out, expected, Copier::End::Probe);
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
    return wrongSize(log, expected, now.err ? copied.seen : std::max(now.value, copied.seen));
  }
  if (copied.written != expected) return wrongSize(log, expected, copied.written);
  if (look != nullptr && look->Wants(resPath)) {
    if (expected <= CopySizes::kGatherMax) {
      look->Look(resPath, expected, how.LastGathered(), {}, {});
    } else if (expected >= static_cast<std::int64_t>(2 * FileLook::kEnds)) {
      lookAtEnds(*look, resPath, src.value, expected);
    }
  }
  return Error();
}

}  // namespace

FileInfoList NewFileInfoList(PackFileList&& fileList) {
  FileInfoList list;
  list.FileList = std::move(fileList);
  for (std::size_t i = 0; i < list.FileList.size(); ++i) {
    list.Size += TableEntrySize(static_cast<std::int64_t>(list.FileList.ResPathSize(i)));
  }
  return list;
}

FileInfoList::Outcome FileInfoList::Write(const log::LogScope& log, File& out,
                                          std::int64_t offset) {
  const bool debug = log.enabled(log::Level::Debug);
  // The offsets are worked out as the table is written (WriteHeaders): no
  // step of its own updates them any more, but the -vv output still holds
  // this line, where it always stood.
  if (debug) log.debug("updating offsets...");
  if (debug) log.debug("writing files...");
  if (Error err = WriteHeaders(log, out, offset + Size)) return {err, false};
  if (BeforeFiles) BeforeFiles();
  return WriteFiles(log, out);
}

Error FileInfoList::WriteHeaders(const log::LogScope& log, File& out, std::int64_t dataOffset) {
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
  FileInfoBytes fixed;
  fixed.Offset = static_cast<std::uint64_t>(dataOffset);
  std::string resPath;
  for (std::size_t i = 0; i < FileList.size(); ++i) {
    FileList.ResPath(i, resPath);
    const auto length = EncodeInt32(static_cast<std::int32_t>(resPath.size()));
    table.insert(table.end(), length.begin(), length.end());
    table.insert(table.end(), resPath.begin(), resPath.end());
    fixed.Size = static_cast<std::uint64_t>(FileList.FileSize(i));
    const auto tail = Encode(fixed);
    fixed.Offset += fixed.Size;
    table.insert(table.end(), tail.begin(), tail.end());
    if (table.size() >= kTableChunk) {
      if (Error err = flush(); !utils::CheckErrorWrite(log, err)) return err;
    }
  }
  if (Error err = flush(); !utils::CheckErrorWrite(log, err)) return err;
  return Error();
}

FileInfoList::Outcome FileInfoList::WriteFiles(const log::LogScope& log, File& out) {
  if (log.enabled(log::Level::Debug)) log.debug("writing file data");
  if (FileList.empty()) return {};

  Copier how(Progress);
  if (Progress) {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < FileList.size(); ++i) {
      bytes += static_cast<std::uint64_t>(FileList.FileSize(i));
    }
    Progress->Begin(FileList.size(), bytes);
  }
  // The meter keeps a view of the shown name, which lives in resPath.
  struct ForgetName {
    progress::Observer* p;
    ~ForgetName() {
      if (p) p->StartFile({});
    }
  } forget{Progress};
  SourceOpener sources(FileList.Root());
  std::string source;
  std::string resPath;
  for (std::size_t i = 0; i < FileList.size(); ++i) {
    if (Progress || Look) FileList.ResPath(i, resPath);
    if (Progress) Progress->StartFile(structures::ShownName(resPath));
    FileList.SourcePath(i, source);
    bool sourceFailed = false;
    if (Error err = writeFile(log, out, source, FileList.FileSize(i), sources, how, sourceFailed,
                              Look, resPath)) {
      // What the files before it gathered still goes out.
      (void)how.Flush(out);
      return {err, sourceFailed};
    }
    if (Progress) Progress->FinishFile();
  }
  if (Error err = how.Flush(out)) {
    utils::CheckErrorWrite(log.with("file", source), err);
    return {err, false};
  }
  return {};
}

}  // namespace brimlow::structures
