/*
 * Assembles pack bytes in memory, with table fields that a test can falsify one by one. Data
 * offsets stand in the table ahead of the data, so the table's full length is summed first, then
 * the records are written, then the data in the same order.
 */
#include "tests/support/pack_builder.h"

#include <utility>

#include "internal/base/md5.h"

namespace brimlow::testing {

namespace {

std::string littleEndian(std::uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

}  // namespace

std::string U32(std::uint32_t v) { return littleEndian(v, 4); }
std::string U64(std::uint64_t v) { return littleEndian(v, 8); }

std::string TableRecord(const std::string& path, std::uint64_t offset, std::uint64_t size,
                        const std::string& md5) {
  // A given md5 is appended as it is; it must be 16 bytes long, or the record no longer matches
  // the 32 fixed bytes that LayOutPack counts.
  return U32(static_cast<std::uint32_t>(path.size())) + path + U64(offset) + U64(size) +
         (md5.empty() ? std::string(16, '\0') : md5);
}

PackEntry::PackEntry(std::string p, std::string d, bool withMd5)
    : path(std::move(p)), data(std::move(d)) {
  if (withMd5) {
    // Hashes the member, as d has already been moved from.
    const base::Md5::Digest digest = base::Md5Sum(data);
    md5.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
}

BuiltPack LayOutPack(const std::vector<PackEntry>& entries, const PackOptions& options) {
  BuiltPack pack;
  std::string& out = pack.bytes;
  out = "GDPC" + U32(options.format) + U32(3) + U32(1) + U32(0) + std::string(64, '\0') +
        U32(options.fileCount.value_or(static_cast<std::uint32_t>(entries.size())));
  std::uint64_t offset = out.size() + options.base;
  // Each record takes 4 bytes of length, the path, and 8 + 8 + 16 more. A single entry "a.png"
  // with base 0 has its data at 88 + 41 = 129.
  for (const PackEntry& e : entries) offset += 4 + e.path.size() + 32;
  for (const PackEntry& e : entries) {
    pack.records.push_back(out.size());
    pack.offsets.push_back(offset);
    out += TableRecord(e.path, e.offset.value_or(offset), e.size.value_or(e.data.size()), e.md5);
    // Moves on by the real data size, so a falsified offset or size in one record leaves the later
    // entries' offsets right.
    offset += e.data.size();
  }
  for (const PackEntry& e : entries) out += e.data;
  return pack;
}

std::string BuildPack(const std::vector<PackEntry>& entries, const PackOptions& options) {
  return LayOutPack(entries, options).bytes;
}

// Offsets inside the pack stay untouched; to count them from the start of the whole file, build
// the pack with base set to prefix.size().
std::string EmbedPack(const std::string& prefix, const std::string& pack) {
  return prefix + pack + U64(pack.size()) + "GDPC";
}

}  // namespace brimlow::testing
