#pragma once

// Pack records (PCK layout, format version 1) and their little-endian byte
// encoding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace brimlow::structures {

// "GDPC": the first four bytes of a pack, and the last four of an executable
// that carries one.
inline constexpr std::array<std::uint8_t, 4> kMagicBytes = {'G', 'D', 'P', 'C'};
inline constexpr std::uint32_t kMagic = 0x43504447;  // kMagicBytes read as a uint32
// The pack format version written, and the highest one read.
inline constexpr std::uint32_t kFormatVersion = 1;
// Every file table entry: the int32 path length, the path, the fixed tail
// (FileInfoBytes).
inline constexpr std::size_t kPathLengthSize = 4;
// The trailer of an executable that carries a pack: the int64 pack size,
// then kMagicBytes.
inline constexpr std::size_t kTrailerSize = 12;

// The digest slot of a table entry as read from a pack: 16 raw bytes, or
// nothing (the packer computes no digest). Printed as 32 lower-case
// hexadecimal characters, or as nothing.
class Md5Digest {
 public:
  Md5Digest() = default;
  explicit Md5Digest(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes), present_(true) {}

  bool empty() const { return !present_; }
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
  std::string Hex() const;

  bool operator==(const Md5Digest&) const = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
  bool present_ = false;
};

// One file of a pack as its log text shows it (ToLogText): the stored path,
// the data's offset and size, the digest, and a resource path with its
// length, which a table read from a pack leaves empty. The packer holds its
// files in a PackFileList (pack_files.h) and the reader in a FileTable
// (file_table.h); their entries are logged through this record.
struct FileInfo {
  std::string Path;
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  Md5Digest Md5;
  std::int32_t ResPathSize = 0;
  std::string ResPath;
};

// The fixed tail of a file table entry.
struct FileInfoBytes {
  static constexpr std::size_t SizeOf = 32;
  std::uint64_t Offset = 0;
  std::uint64_t Size = 0;
  std::array<std::uint8_t, 16> Md5{};
};

// Whether `size` bytes from `offset` lie inside an input of `inputSize`
// bytes. Offsets and sizes read from a pack may be anything, negative or
// near the int64 limits: checked without overflow.
constexpr bool InsideInput(std::int64_t offset, std::int64_t size, std::int64_t inputSize) {
  return offset >= 0 && size >= 0 && offset <= inputSize && size <= inputSize - offset;
}

// The bytes of one file table entry with a path of `pathLength` bytes.
constexpr std::int64_t TableEntrySize(std::int64_t pathLength) {
  return static_cast<std::int64_t>(kPathLengthSize) + pathLength +
         static_cast<std::int64_t>(FileInfoBytes::SizeOf);
}

// The pack's one header (the plural is the name the format gives it).
struct PackageHeadersBytes {
  static constexpr std::size_t SizeOf = 88;
  std::uint32_t Magic = 0;
  std::uint32_t PackFormatVersion = 0;
  std::uint32_t VersionMajor = 0;
  std::uint32_t VersionMinor = 0;
  std::uint32_t VersionPatch = 0;
  std::array<std::uint32_t, 16> Reserved{};
  std::uint32_t FileCount = 0;
};

// GDPC, format 1, engine 3.1.0, no entries.
PackageHeadersBytes DefaultPackageHeaderBytes();

std::array<std::uint8_t, PackageHeadersBytes::SizeOf> Encode(const PackageHeadersBytes& h);
std::array<std::uint8_t, FileInfoBytes::SizeOf> Encode(const FileInfoBytes& b);
PackageHeadersBytes DecodePackageHeadersBytes(const std::uint8_t* p);  // 88 bytes
FileInfoBytes DecodeFileInfoBytes(const std::uint8_t* p);              // 32 bytes

// The int32 path length that starts every file table entry.
std::array<std::uint8_t, kPathLengthSize> EncodeInt32(std::int32_t v);
std::int32_t DecodeInt32(const std::uint8_t* p);  // 4 bytes
// The int64 pack size of a trailer.
std::int64_t DecodeInt64(const std::uint8_t* p);  // 8 bytes

// 16 bytes as 32 lower-case hexadecimal characters.
std::string HexMd5(const std::array<std::uint8_t, 16>& md5);

// Log text of the records: "{" field values separated by blanks "}".
std::string ToLogText(const FileInfo& v);
std::string ToLogText(const PackageHeadersBytes& v);

}  // namespace brimlow::structures
