// Recognising a pack and reading its header and file table.

#include "internal/structures/reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/fs_limits.h"
#include "internal/structures/file_table.h"
#include "internal/structures/structures.h"
#include "internal/utils/utils.h"

namespace brimlow::structures {

namespace {

using structures::FileInfoBytes;
using structures::FileTable;
using structures::PackageHeadersBytes;

using structures::kMagicBytes;

// The smallest table entry: the path length and the fixed tail.
constexpr std::int64_t kMinEntrySize = structures::TableEntrySize(0);
constexpr std::int64_t kTrailerBytes = static_cast<std::int64_t>(structures::kTrailerSize);
constexpr std::int64_t kMagicSize = static_cast<std::int64_t>(kMagicBytes.size());
// The file table is read through a buffer of this size.
constexpr std::size_t kTableBuffer = std::size_t{64} << 10;
// A table of up to this many entries is read as far as it goes even when
// the input cannot hold all of them, so that the entry where it breaks is
// named. A longer one must fit in what is left of the input before any
// entry is read: a header claiming billions of entries over a run of
// zeros would otherwise be read as millions of empty entries.
constexpr std::uint32_t kShortTable = 1024;
// No file system takes a path near this long (Windows: 32767 UTF-16 units,
// Linux: 4096 bytes); a longer one is not read into memory.
constexpr std::int32_t kMaxPathLength = std::int32_t{1} << 20;
static_assert(static_cast<std::size_t>(kMaxPathLength) > 3 * fs::kWindowsMaxPath &&
              static_cast<std::size_t>(kMaxPathLength) > fs::kPosixPathMax);

std::vector<std::uint8_t> ToBytes(const std::array<std::uint8_t, kMagicBytes.size()>& a,
                                  std::size_t n) {
  return std::vector<std::uint8_t>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

PackReader::PackReader(log::LogScope log, std::string name)
    : log_(std::move(log)), name_(std::move(name)) {}

// A plain pack starts with the magic; `r` is then back at its first byte.
Result<PackReader::Start> PackReader::startsWithMagic(ByteSource& r) const {
  if (const auto s = r.Seek(0, Whence::Start); !utils::CheckErrorSeek(log_, s.err)) {
    return {Start::Short, s.err};
  }
  std::array<std::uint8_t, kMagicBytes.size()> magic{};
  const auto got = ReadUpTo(r, magic.data(), magic.size());
  if (!utils::CheckErrorRead(log_, got.err, static_cast<std::int64_t>(got.value), kMagicSize)) {
    // A short read has no error of its own; the input is still no pack.
    return {Start::Short, got.err};
  }
  if (magic != kMagicBytes) {
    if (log_.enabled(log::Level::Debug)) {
      log_.with("magic", ToBytes(magic, got.value))
          .with("expectedMagic", ToBytes(kMagicBytes, kMagicBytes.size()))
          .debug("Failed to read GDPC pck Magic");
    }
    return {Start::Other, Error()};
  }
  log_.debug("looks like a pck archive");
  if (const auto s = r.Seek(0, Whence::Start); !utils::CheckErrorSeek(log_, s.err)) {
    return {Start::Magic, s.err};
  }
  return {Start::Magic, Error()};
}

// An executable that carries a pack ends with the magic.
Result<bool> PackReader::endsWithMagic(ByteSource& r) const {
  if (const auto s = r.Seek(-kMagicSize, Whence::End); !utils::CheckErrorSeek(log_, s.err)) {
    return {false, s.err};
  }
  std::array<std::uint8_t, kMagicBytes.size()> magic{};
  const auto got = ReadUpTo(r, magic.data(), magic.size());
  if (!utils::CheckErrorRead(log_, got.err, static_cast<std::int64_t>(got.value), kMagicSize)) {
    return {false, got.err};
  }
  if (magic != kMagicBytes) {
    log_.with("magic", ToBytes(magic, got.value))
        .with("expectedMagic", ToBytes(kMagicBytes, kMagicBytes.size()))
        .error("Failed to read GDPC self-contained exe Magic");
    return {false, Error()};
  }
  log_.debug("looks like a self-contained exe" + log::ShowControls(name_));
  return {true, Error()};
}

// Reads the pack size from the executable's trailer and moves `r` to the
// first byte of the pack's header, which ends where the trailer starts.
Error PackReader::seekEmbeddedPack(ByteSource& r) const {
  if (const auto s = r.Seek(-kTrailerBytes, Whence::End); !utils::CheckErrorSeek(log_, s.err)) {
    return s.err;
  }
  std::array<std::uint8_t, kTrailerBytes - kMagicSize> raw{};
  if (Error err = ReadFull(r, raw.data(), raw.size())) {
    log_.withError(err).error("Could not read main offset of data in self-contained exe");
    return err;
  }
  const std::int64_t mainOffset = structures::DecodeInt64(raw.data());
  const auto cur = r.Seek(0, Whence::Current);
  if (!utils::CheckErrorSeek(log_, cur.err)) return cur.err;
  // The pack must fit between the start of the file and the trailer.
  const std::int64_t trailerStart = cur.value - static_cast<std::int64_t>(raw.size());
  if (mainOffset < 0 || mainOffset > trailerStart) {
    Error err("main offset of data in self-contained exe is out of range");
    log_.withError(err)
        .with("mainOffset", mainOffset)
        .with("trailerOffset", trailerStart)
        .error("Could not read main offset of data in self-contained exe");
    return err;
  }
  if (const auto s = r.Seek(trailerStart - mainOffset, Whence::Start);
      !utils::CheckErrorSeek(log_, s.err)) {
    return s.err;
  }
  return Error();
}

Result<bool> PackReader::isValidPackage(ByteSource& r) const {
  // Only four bytes other than the magic send the search to the trailer.
  const Result<Start> plain = startsWithMagic(r);
  if (plain.err || plain.value != Start::Other) {
    return {!plain.err && plain.value == Start::Magic, plain.err};
  }
  const Result<bool> embedded = endsWithMagic(r);
  if (embedded.err || !embedded.value) return embedded;
  if (Error err = seekEmbeddedPack(r)) return {false, err};
  return {true, Error()};
}

Result<FileTable> PackReader::getFileList(ByteSource& r, PackPlace* place) const {
  const auto start = r.Seek(0, Whence::Current);
  if (!utils::CheckErrorSeek(log_, start.err)) return {{}, start.err};
  const auto size = r.Size();
  if (size.err) {
    log_.withError(size.err).error("can not get package size");
    return {{}, size.err};
  }

  // The table is many small records: read it through a buffer, then leave
  // the input where reading record by record would have left it.
  BufferedSource table(r, kTableBuffer);
  Result<FileTable> files;
  try {
    files = readTable(table, start.value, size.value, place);
  } catch (const std::bad_alloc&) {
    // The entries are bounded by the bytes of the input; an input larger
    // than the memory this process may use still ends here.
    files.value = {};
    files.err = Error("file table too large to hold in memory");
    log_.withError(files.err).error("could not read file table");
    return files;
  }
  const auto s = table.Seek(0, Whence::Current);
  if (!files.err && s.err) {
    utils::CheckErrorSeek(log_, s.err);
    files.err = s.err;
  }
  if (place != nullptr) {
    place->fileSize = size.value;
    place->packStart = start.value;
    place->tableEnd = s.value;
  }
  return files;
}

// Reads the header, which must be of a format version this reader knows.
Result<PackageHeadersBytes> PackReader::readHeaders(ByteSource& r) const {
  std::array<std::uint8_t, PackageHeadersBytes::SizeOf> headerRaw{};
  if (Error err = ReadFull(r, headerRaw.data(), headerRaw.size())) {
    log_.withError(err).error("Could not read package headers");
    return {{}, err};
  }
  const PackageHeadersBytes headers = structures::DecodePackageHeadersBytes(headerRaw.data());
  if (log_.enabled(log::Level::Debug)) {
    log_.withText("headers", structures::ToLogText(headers)).debug("info");
  }
  if (headers.PackFormatVersion > structures::kFormatVersion) {
    log_.with("version", headers.PackFormatVersion)
        .with("expectedVersion", structures::kFormatVersion)
        .error("unsupported pack format version");
    return {headers, Error("unsupported pack format version")};
  }
  return {headers, Error()};
}

// A long table must fit in the `remaining` bytes of the input before any
// entry is read (see kShortTable).
Error PackReader::checkTableFits(std::uint32_t fileCount, std::int64_t remaining) const {
  if (fileCount <= kShortTable ||
      static_cast<std::int64_t>(fileCount) <= remaining / kMinEntrySize) {
    return Error();
  }
  Error err("file table does not fit in the package");
  log_.withError(err)
      .with("FileCount", fileCount)
      .with("remainingBytes", remaining)
      .error("could not read file table");
  return err;
}

// Reads an entry's path length, which must be one that the `remaining`
// bytes of the input and a file system can hold.
Result<std::int32_t> PackReader::readPathLength(ByteSource& r, std::uint32_t fileNum,
                                                std::int64_t remaining) const {
  std::array<std::uint8_t, structures::kPathLengthSize> lengthRaw{};
  if (Error err = ReadFull(r, lengthRaw.data(), lengthRaw.size())) {
    log_.withError(err).with("FileNum", fileNum).error("could not read file path length");
    return {0, err};
  }
  remaining -= static_cast<std::int64_t>(lengthRaw.size());
  const std::int32_t filePathLength = structures::DecodeInt32(lengthRaw.data());
  Error err;
  if (filePathLength < 0) {
    err = Error("negative file path length");
    log_.withError(err)
        .with("filePathLength", filePathLength)
        .with("FileNum", fileNum)
        .error("could not read file path");
  } else if (filePathLength > remaining) {
    err = Error("file path length exceeds the package size");
    log_.withError(err)
        .with("filePathLength", filePathLength)
        .with("remainingBytes", remaining)
        .with("FileNum", fileNum)
        .error("could not read file path");
  } else if (filePathLength > kMaxPathLength) {
    err = Error("file path length exceeds the longest path a file system takes");
    log_.withError(err)
        .with("filePathLength", filePathLength)
        .with("FileNum", fileNum)
        .error("could not read file path");
  }
  return {filePathLength, err};
}

// Reads entry `fileNum` of `fileCount` into `list`; `pos` is the entry's
// offset in an input of `size` bytes, and moves past it.
Error PackReader::readEntry(ByteSource& r, FileTable& list, std::uint32_t fileNum,
                            std::uint32_t fileCount, std::int64_t size, std::int64_t& pos) const {
  const Result<std::int32_t> filePathLength = readPathLength(r, fileNum, size - pos);
  if (filePathLength.err) return filePathLength.err;
  const auto pathSize = static_cast<std::size_t>(filePathLength.value);
  char* const pathAt = list.PathBuffer(pathSize);
  if (Error err = ReadFull(r, pathAt, pathSize)) {
    log_.withError(err)
        .with("filePathLength", filePathLength.value)
        .with("FileNum", fileNum)
        .error("could not read file path");
    return err;
  }
  std::array<std::uint8_t, FileInfoBytes::SizeOf> tailRaw{};
  if (Error err = ReadFull(r, tailRaw.data(), tailRaw.size())) {
    log_.withError(err).with("FileNum", fileNum).error("could not read file info");
    return err;
  }
  pos += structures::TableEntrySize(filePathLength.value);

  const FileInfoBytes tail = structures::DecodeFileInfoBytes(tailRaw.data());
  list.Add(static_cast<std::int64_t>(tail.Offset), static_cast<std::int64_t>(tail.Size), tail.Md5);
  if (log_.enabled(log::Level::Info)) {
    log_.withText("info", structures::ToLogText(list[list.size() - 1]))
        .info("File [" + std::to_string(fileNum) + "/" + std::to_string(fileCount) + "]");
  }
  return Error();
}

// Reads the header (into `place`, when given) and the table from `r`, which
// stands at offset `start` of an input of `size` bytes.
Result<FileTable> PackReader::readTable(ByteSource& r, std::int64_t start, std::int64_t size,
                                        PackPlace* place) const {
  FileTable list;
  const Result<PackageHeadersBytes> headers = readHeaders(r);
  if (headers.err) return {std::move(list), headers.err};
  if (place != nullptr) place->header = headers.value;
  const std::uint32_t fileCount = headers.value.FileCount;

  // Position in the input, to weigh every length against what is left.
  std::int64_t pos = start + static_cast<std::int64_t>(PackageHeadersBytes::SizeOf);
  if (Error err = checkTableFits(fileCount, size - pos)) return {std::move(list), err};
  // Entries are only reserved for as far as the input can hold them.
  list.reserve(static_cast<std::size_t>(
      std::clamp<std::int64_t>((size - pos) / kMinEntrySize, 0, fileCount)));

  // `fileNum != 0`: with a count of 2^32 - 1 every fileNum is <= the count,
  // and the last ++fileNum wraps to 0, which must end the loop.
  for (std::uint32_t fileNum = 1; fileNum <= fileCount && fileNum != 0; ++fileNum) {
    if (Error err = readEntry(r, list, fileNum, fileCount, size, pos)) {
      return {std::move(list), err};
    }
  }
  return {std::move(list), Error()};
}

Result<FileTable> PackReader::ReadPackageFilelist(ByteSource& r, PackPlace* place) const {
  // A read or seek that failed while recognising the pack was logged where
  // it happened (an Error line with its cause); what the run reports after
  // it is the one fixed text for every input that is not a pack.
  if (const Result<bool> valid = isValidPackage(r); valid.err || !valid.value) {
    return {{}, Error("not a valid package")};
  }
  Result<FileTable> files = getFileList(r, place);
  if (log_.enabled(log::Level::Debug)) {
    log_.withText("fileList", structures::ToLogText(files.value)).debug("file list");
  }
  return files;
}

}  // namespace brimlow::structures
