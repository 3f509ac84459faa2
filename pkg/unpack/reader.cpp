// Recognising a pack and reading its header and file table.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal/structures/structures.h"
#include "internal/utils/utils.h"
#include "pkg/unpack/unpacker.h"

namespace brimlow::unpack {

namespace {

using structures::FileInfo;
using structures::FileInfoBytes;
using structures::PackageHeadersBytes;

using structures::kMagicBytes;

// The smallest table entry: the path length and the fixed tail.
constexpr std::int64_t kMinEntrySize = structures::TableEntrySize(0);
constexpr std::int64_t kTrailerSize = static_cast<std::int64_t>(structures::kTrailerSize);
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

std::vector<std::uint8_t> ToBytes(const std::array<std::uint8_t, kMagicBytes.size()>& a,
                                  std::size_t n) {
  return std::vector<std::uint8_t>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

Unpacker NewUnpacker(log::LogScope log, std::string name) {
  Unpacker u;
  u.log_ = std::move(log);
  u.name_ = std::move(name);
  return u;
}

Result<bool> Unpacker::isValidPackage(ByteSource& r) const {
  if (const auto s = r.Seek(0, Whence::Start); !utils::CheckErrorSeek(log_, s.err)) {
    return {false, s.err};
  }
  std::array<std::uint8_t, kMagicBytes.size()> magic{};
  auto got = ReadUpTo(r, magic.data(), magic.size());
  if (!utils::CheckErrorRead(log_, got.err, static_cast<std::int64_t>(got.value), kMagicSize)) {
    return {false, got.err};
  }
  if (magic == kMagicBytes) {
    log_.debug("looks like a pck archive");
    if (const auto s = r.Seek(0, Whence::Start); !utils::CheckErrorSeek(log_, s.err)) {
      return {false, s.err};
    }
    return {true, Error()};
  }
  if (log_.enabled(log::Level::Debug)) {
    log_.with("magic", ToBytes(magic, got.value))
        .with("expectedMagic", ToBytes(kMagicBytes, kMagicBytes.size()))
        .debug("Failed to read GDPC pck Magic");
  }

  if (const auto s = r.Seek(-kMagicSize, Whence::End); !utils::CheckErrorSeek(log_, s.err)) {
    return {false, s.err};
  }
  got = ReadUpTo(r, magic.data(), magic.size());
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

  if (const auto s = r.Seek(-kTrailerSize, Whence::End); !utils::CheckErrorSeek(log_, s.err)) {
    return {false, s.err};
  }
  std::array<std::uint8_t, kTrailerSize - kMagicSize> raw{};
  if (Error err = ReadFull(r, raw.data(), raw.size())) {
    log_.withError(err).error("Could not read main offset of data in self-contained exe");
    return {false, err};
  }
  const std::int64_t mainOffset = structures::DecodeInt64(raw.data());
  const auto cur = r.Seek(0, Whence::Current);
  if (!utils::CheckErrorSeek(log_, cur.err)) return {false, cur.err};
  // The pack must fit between the start of the file and the trailer.
  const std::int64_t trailerStart = cur.value - static_cast<std::int64_t>(raw.size());
  if (mainOffset < 0 || mainOffset > trailerStart) {
    Error err("main offset of data in self-contained exe is out of range");
    log_.withError(err)
        .with("mainOffset", mainOffset)
        .with("trailerOffset", trailerStart)
        .error("Could not read main offset of data in self-contained exe");
    return {false, err};
  }
  if (const auto s = r.Seek(trailerStart - mainOffset, Whence::Start);
      !utils::CheckErrorSeek(log_, s.err)) {
    return {false, s.err};
  }
  return {true, Error()};
}

Result<std::vector<FileInfo>> Unpacker::getFileList(ByteSource& r) const {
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
  Result<std::vector<FileInfo>> files;
  try {
    files = readTable(table, start.value, size.value);
  } catch (const std::bad_alloc&) {
    // The entries are bounded by the bytes of the input; an input larger
    // than the memory this process may use still ends here.
    files.value = {};
    files.err = Error("file table too large to hold in memory");
    log_.withError(files.err).error("could not read file table");
    return files;
  }
  if (const auto s = table.Seek(0, Whence::Current); !files.err && s.err) {
    utils::CheckErrorSeek(log_, s.err);
    files.err = s.err;
  }
  return files;
}

// Reads the header and the table from `r`, which stands at offset `start`
// of an input of `size` bytes.
Result<std::vector<FileInfo>> Unpacker::readTable(ByteSource& r, std::int64_t start,
                                                  std::int64_t size) const {
  std::vector<FileInfo> list;
  std::array<std::uint8_t, PackageHeadersBytes::SizeOf> headerRaw{};
  if (Error err = ReadFull(r, headerRaw.data(), headerRaw.size())) {
    log_.withError(err).error("Could not read package headers");
    return {std::move(list), err};
  }
  const PackageHeadersBytes headers = structures::DecodePackageHeadersBytes(headerRaw.data());
  if (log_.enabled(log::Level::Debug)) {
    log_.withText("headers", structures::ToLogText(headers)).debug("info");
  }
  if (headers.PackFormatVersion > structures::kFormatVersion) {
    log_.with("version", headers.PackFormatVersion)
        .with("expectedVersion", structures::kFormatVersion)
        .error("unsupported pack format version");
    return {list, Error("unsupported pack format version")};
  }

  // Position in the input, to weigh every length against what is left.
  std::int64_t pos = start + static_cast<std::int64_t>(PackageHeadersBytes::SizeOf);
  const auto remaining = [&] { return size - pos; };
  if (headers.FileCount > kShortTable &&
      static_cast<std::int64_t>(headers.FileCount) > remaining() / kMinEntrySize) {
    Error err("file table does not fit in the package");
    log_.withError(err)
        .with("FileCount", headers.FileCount)
        .with("remainingBytes", remaining())
        .error("could not read file table");
    return {std::move(list), err};
  }
  // Entries are only reserved for as far as the input can hold them.
  list.reserve(static_cast<std::size_t>(
      std::clamp<std::int64_t>(remaining() / kMinEntrySize, 0, headers.FileCount)));

  for (std::uint32_t fileNum = 1; fileNum <= headers.FileCount && fileNum != 0; ++fileNum) {
    std::array<std::uint8_t, structures::kPathLengthSize> lengthRaw{};
    if (Error err = ReadFull(r, lengthRaw.data(), lengthRaw.size())) {
      log_.withError(err).with("FileNum", fileNum).error("could not read file path length");
      return {std::move(list), err};
    }
    pos += static_cast<std::int64_t>(lengthRaw.size());
    const std::int32_t filePathLength = structures::DecodeInt32(lengthRaw.data());
    if (filePathLength < 0) {
      Error err("negative file path length");
      log_.withError(err)
          .with("filePathLength", filePathLength)
          .with("FileNum", fileNum)
          .error("could not read file path");
      return {std::move(list), err};
    }
    if (filePathLength > remaining()) {
      Error err("file path length exceeds the package size");
      log_.withError(err)
          .with("filePathLength", filePathLength)
          .with("remainingBytes", remaining())
          .with("FileNum", fileNum)
          .error("could not read file path");
      return {std::move(list), err};
    }

    if (filePathLength > kMaxPathLength) {
      Error err("file path length exceeds the longest path a file system takes");
      log_.withError(err)
          .with("filePathLength", filePathLength)
          .with("FileNum", fileNum)
          .error("could not read file path");
      return {std::move(list), err};
    }
    FileInfo info;
    info.Path.resize(static_cast<std::size_t>(filePathLength));
    if (Error err = ReadFull(r, info.Path.data(), info.Path.size())) {
      log_.withError(err)
          .with("filePathLength", filePathLength)
          .with("FileNum", fileNum)
          .error("could not read file path");
      return {std::move(list), err};
    }
    pos += filePathLength;

    std::array<std::uint8_t, FileInfoBytes::SizeOf> tailRaw{};
    if (Error err = ReadFull(r, tailRaw.data(), tailRaw.size())) {
      log_.withError(err).with("FileNum", fileNum).error("could not read file info");
      return {std::move(list), err};
    }
    pos += static_cast<std::int64_t>(FileInfoBytes::SizeOf);

    const FileInfoBytes tail = structures::DecodeFileInfoBytes(tailRaw.data());
    info.Offset = static_cast<std::int64_t>(tail.Offset);
    info.Size = static_cast<std::int64_t>(tail.Size);
    info.Md5 = structures::Md5Digest(tail.Md5);
    if (log_.enabled(log::Level::Info)) {
      log_.withText("info", structures::ToLogText(info))
          .info("File [" + std::to_string(fileNum) + "/" + std::to_string(headers.FileCount) + "]");
    }
    list.push_back(std::move(info));
  }
  return {std::move(list), Error()};
}

Result<std::vector<FileInfo>> Unpacker::ReadPackageFilelist(ByteSource& r) const {
  if (const Result<bool> valid = isValidPackage(r); !valid.value) {
    return {{}, Error("not a valid package")};
  }
  Result<std::vector<FileInfo>> files = getFileList(r);
  if (log_.enabled(log::Level::Debug)) {
    log_.withText("fileList", structures::ToLogText(files.value)).debug("file list");
  }
  return files;
}

}  // namespace brimlow::unpack
