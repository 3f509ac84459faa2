/*
 * Converts pack records between structs and little-endian bytes, and renders them as log text.
 * Encode and the matching Decode functions use the same fixed offsets, so a layout change must be
 * made on both sides. The decoders check neither length nor content: callers supply enough bytes
 * and judge the values. Table entries are printed by way of FileInfo, which gives them the same
 * form as other file records.
 */
#include "internal/structures/structures.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "internal/base/coding.h"
#include "internal/base/hex.h"
#include "internal/structures/file_table.h"
#include "internal/utils/log.h"

namespace brimlow::structures {

PackageHeadersBytes DefaultPackageHeaderBytes() {
  PackageHeadersBytes h;
  h.Magic = kMagic;
  h.PackFormatVersion = kFormatVersion;
  h.VersionMajor = 3;
  h.VersionMinor = 1;
  h.VersionPatch = 0;
  h.FileCount = 0;
  return h;
}

std::array<std::uint8_t, PackageHeadersBytes::SizeOf> Encode(const PackageHeadersBytes& h) {
  std::array<std::uint8_t, PackageHeadersBytes::SizeOf> out{};
  std::uint8_t* p = out.data();
  base::EncodeFixed32(p + 0, h.Magic);
  base::EncodeFixed32(p + 4, h.PackFormatVersion);
  base::EncodeFixed32(p + 8, h.VersionMajor);
  base::EncodeFixed32(p + 12, h.VersionMinor);
  base::EncodeFixed32(p + 16, h.VersionPatch);
  // The 16 reserved words fill offsets 20 to 83, which puts FileCount at 84 and the end at 88.
  for (std::size_t i = 0; i < h.Reserved.size(); ++i)
    base::EncodeFixed32(p + 20 + 4 * i, h.Reserved[i]);
  base::EncodeFixed32(p + 84, h.FileCount);
  return out;
}

std::array<std::uint8_t, FileInfoBytes::SizeOf> Encode(const FileInfoBytes& b) {
  std::array<std::uint8_t, FileInfoBytes::SizeOf> out{};
  std::uint8_t* p = out.data();
  base::EncodeFixed64(p + 0, b.Offset);
  base::EncodeFixed64(p + 8, b.Size);
  // The digest is copied byte by byte, with no byte order applied, into offsets 16 to 31.
  for (std::size_t i = 0; i < b.Md5.size(); ++i) p[16 + i] = b.Md5[i];
  return out;
}

PackageHeadersBytes DecodePackageHeadersBytes(const std::uint8_t* p) {
  PackageHeadersBytes h;
  h.Magic = base::DecodeFixed32(p + 0);
  h.PackFormatVersion = base::DecodeFixed32(p + 4);
  h.VersionMajor = base::DecodeFixed32(p + 8);
  h.VersionMinor = base::DecodeFixed32(p + 12);
  h.VersionPatch = base::DecodeFixed32(p + 16);
  for (std::size_t i = 0; i < h.Reserved.size(); ++i)
    h.Reserved[i] = base::DecodeFixed32(p + 20 + 4 * i);
  h.FileCount = base::DecodeFixed32(p + 84);
  return h;
}

FileInfoBytes DecodeFileInfoBytes(const std::uint8_t* p) {
  FileInfoBytes b;
  b.Offset = base::DecodeFixed64(p + 0);
  b.Size = base::DecodeFixed64(p + 8);
  for (std::size_t i = 0; i < b.Md5.size(); ++i) b.Md5[i] = p[16 + i];
  return b;
}

std::array<std::uint8_t, kPathLengthSize> EncodeInt32(std::int32_t v) {
  std::array<std::uint8_t, kPathLengthSize> out{};
  base::EncodeFixed32(out.data(), static_cast<std::uint32_t>(v));
  return out;
}

std::int32_t DecodeInt32(const std::uint8_t* p) {
  // The result may be negative: FF FF FF FF gives -1, so test it before using it as a size.
  return static_cast<std::int32_t>(base::DecodeFixed32(p));
}

std::int64_t DecodeInt64(const std::uint8_t* p) {
  return static_cast<std::int64_t>(base::DecodeFixed64(p));
}

std::string HexMd5(const std::array<std::uint8_t, 16>& md5) { return hex::Bytes(md5); }

std::string Md5Digest::Hex() const { return present_ ? HexMd5(bytes_) : std::string(); }

std::string ToLogText(const FileInfo& v) {
  std::string out = "{";
  out += log::ToLogText(v.Path);
  out += ' ';
  out += log::ToLogText(v.Offset);
  out += ' ';
  out += log::ToLogText(v.Size);
  out += ' ';
  // Without a digest this adds nothing, which leaves two blanks in a row.
  out += v.Md5.Hex();
  out += ' ';
  out += log::ToLogText(v.ResPath);
  out += ' ';
  out += log::ToLogText(v.ResPathSize);
  out += '}';
  return out;
}

std::string ToLogText(const PackageHeadersBytes& v) {
  std::string out = "{";
  for (std::uint32_t f :
       {v.Magic, v.PackFormatVersion, v.VersionMajor, v.VersionMinor, v.VersionPatch}) {
    out += log::ToLogText(f);
    out += ' ';
  }
  out += '[';
  for (std::size_t i = 0; i < v.Reserved.size(); ++i) {
    if (i > 0) out += ' ';
    out += log::ToLogText(v.Reserved[i]);
  }
  out += "] ";
  out += log::ToLogText(v.FileCount);
  out += '}';
  return out;
}

// The block comes from realloc, so it has to go back through free; delete[] would be undefined.
void FileTable::PathText::Free::operator()(char* p) const { std::free(p); }

void FileTable::PathText::resize(std::size_t n) {
  // Shrinking changes only size_; the block and its capacity stay for later growth.
  if (n > capacity_) {
    constexpr std::size_t kMinCapacity = std::size_t{64} << 10;
    // Growing by at least a quarter keeps repeated small extensions from reallocating each time:
    // at capacity 65536, a request for 65537 bytes gives 81920.
    const std::size_t capacity = std::max({n, capacity_ + capacity_ / 4, kMinCapacity});
    char* const grown = static_cast<char*>(std::realloc(data_.get(), capacity));
    // When realloc fails, the old block is untouched and data_ still owns it, so the throw leaves
    // the text as it was.
    if (grown == nullptr) throw std::bad_alloc();
    (void)data_.release();
    // Ownership was released first because realloc has already disposed of the old block; reset
    // would otherwise free it a second time.
    data_.reset(grown);
    capacity_ = capacity;
  }
  size_ = n;
}

// Copies the path into a temporary record; the resource path fields keep their empty defaults.
std::string ToLogText(const FileRef& v) {
  FileInfo info;
  info.Path = std::string(v.Path);
  info.Offset = v.Offset;
  info.Size = v.Size;
  info.Md5 = v.Md5;
  return ToLogText(info);
}

// Entries appear in table order, separated by single blanks; an empty table gives "[]".
std::string ToLogText(const FileTable& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ' ';
    out += ToLogText(v[i]);
  }
  out += ']';
  return out;
}

}  // namespace brimlow::structures
