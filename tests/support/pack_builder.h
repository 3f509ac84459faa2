#pragma once

// Pack bytes for unit tests, laid out the way brimlow-pack writes them: an
// 88-byte header ("GDPC", format version, engine version 3.1.0, 16 reserved
// words, entry count), the file table (int32 path length, path, uint64
// offset, uint64 size, 16-byte digest per entry) and the data of every entry
// back to back in table order. All integers are little-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brimlow::testing {

inline constexpr std::size_t kPackHeaderSize = 88;

struct PackEntry {
  // `withMd5` stores the digest of `data`; otherwise the slot stays zero.
  PackEntry(std::string path, std::string data, bool withMd5 = false);

  std::string path;
  std::string data;
  std::string md5;                      // the 16 stored digest bytes; "" for zeros
  std::optional<std::uint64_t> offset;  // stored instead of the laid-out one
  std::optional<std::uint64_t> size;    // stored instead of data.size()
};

struct PackOptions {
  std::uint32_t format = 1;
  std::optional<std::uint32_t> fileCount;  // default: the number of entries
  std::uint64_t base = 0;                  // added to every laid-out offset
};

struct BuiltPack {
  std::string bytes;
  // Where each entry's data were laid out (`base` included), whatever
  // offset the table stores.
  std::vector<std::uint64_t> offsets;
  // Where each entry's table record starts in `bytes`.
  std::vector<std::size_t> records;
};

// One file table record: path length, path, offset, size and the 16
// digest bytes (zeros when `md5` is empty).
std::string TableRecord(const std::string& path, std::uint64_t offset, std::uint64_t size,
                        const std::string& md5 = "");

BuiltPack LayOutPack(const std::vector<PackEntry>& entries, const PackOptions& options = {});
std::string BuildPack(const std::vector<PackEntry>& entries, const PackOptions& options = {});

// An executable carrying a pack: `prefix`, the pack, its size, "GDPC".
std::string EmbedPack(const std::string& prefix, const std::string& pack);

// Little-endian integers, for patching bytes into a pack.
std::string U32(std::uint32_t v);
std::string U64(std::uint64_t v);

}  // namespace brimlow::testing
