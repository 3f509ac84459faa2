#include "internal/structures/structures.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "internal/base/hex.h"
#include "internal/structures/file_table.h"
#include "internal/utils/log.h"

namespace brimlow::structures {

namespace {

void putU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void putU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint64_t getU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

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
  putU32(p + 0, h.Magic);
  putU32(p + 4, h.PackFormatVersion);
  putU32(p + 8, h.VersionMajor);
  putU32(p + 12, h.VersionMinor);
  putU32(p + 16, h.VersionPatch);
  for (std::size_t i = 0; i < h.Reserved.size(); ++i) putU32(p + 20 + 4 * i, h.Reserved[i]);
  putU32(p + 84, h.FileCount);
  return out;
}

std::array<std::uint8_t, FileInfoBytes::SizeOf> Encode(const FileInfoBytes& b) {
  std::array<std::uint8_t, FileInfoBytes::SizeOf> out{};
  std::uint8_t* p = out.data();
  putU64(p + 0, b.Offset);
  putU64(p + 8, b.Size);
  for (std::size_t i = 0; i < b.Md5.size(); ++i) p[16 + i] = b.Md5[i];
  return out;
}

PackageHeadersBytes DecodePackageHeadersBytes(const std::uint8_t* p) {
  PackageHeadersBytes h;
  h.Magic = getU32(p + 0);
  h.PackFormatVersion = getU32(p + 4);
  h.VersionMajor = getU32(p + 8);
  h.VersionMinor = getU32(p + 12);
  h.VersionPatch = getU32(p + 16);
  for (std::size_t i = 0; i < h.Reserved.size(); ++i) h.Reserved[i] = getU32(p + 20 + 4 * i);
  h.FileCount = getU32(p + 84);
  return h;
}

FileInfoBytes DecodeFileInfoBytes(const std::uint8_t* p) {
  FileInfoBytes b;
  b.Offset = getU64(p + 0);
  b.Size = getU64(p + 8);
  for (std::size_t i = 0; i < b.Md5.size(); ++i) b.Md5[i] = p[16 + i];
  return b;
}

std::array<std::uint8_t, kPathLengthSize> EncodeInt32(std::int32_t v) {
  std::array<std::uint8_t, kPathLengthSize> out{};
  putU32(out.data(), static_cast<std::uint32_t>(v));
  return out;
}

std::int32_t DecodeInt32(const std::uint8_t* p) { return static_cast<std::int32_t>(getU32(p)); }

std::int64_t DecodeInt64(const std::uint8_t* p) { return static_cast<std::int64_t>(getU64(p)); }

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

std::string ToLogText(const std::vector<FileInfo>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ' ';
    out += ToLogText(v[i]);
  }
  out += ']';
  return out;
}

void FileTable::PathText::Free::operator()(char* p) const { std::free(p); }

void FileTable::PathText::resize(std::size_t n) {
  if (n > capacity_) {
    constexpr std::size_t kMinCapacity = std::size_t{64} << 10;
    const std::size_t capacity = std::max({n, capacity_ + capacity_ / 4, kMinCapacity});
    char* const grown = static_cast<char*>(std::realloc(data_.get(), capacity));
    if (grown == nullptr) throw std::bad_alloc();
    (void)data_.release();
    data_.reset(grown);
    capacity_ = capacity;
  }
  size_ = n;
}

std::string ToLogText(const FileRef& v) {
  FileInfo info;
  info.Path = std::string(v.Path);
  info.Offset = v.Offset;
  info.Size = v.Size;
  info.Md5 = v.Md5;
  return ToLogText(info);
}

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
