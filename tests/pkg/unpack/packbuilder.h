#pragma once

// Builds pack bytes for the unpacker tests, and captures log output.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/utils/log.h"
#include "tests/support/captured_log.h"

namespace brimlow::unpack::testing {

inline void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct Entry {
  std::string path;
  std::string data;
};

struct PackOptions {
  std::uint32_t version = 1;
  std::optional<std::uint32_t> fileCount;  // default: the number of entries
  std::uint64_t base = 0;                  // added to every data offset
};

// Header, file table and data region; data offsets are absolute, counted
// from `base` (the pack's position inside a larger file).
inline std::string BuildPack(const std::vector<Entry>& entries, const PackOptions& o = {}) {
  std::string out = "GDPC";
  PutU32(out, o.version);
  PutU32(out, 3);
  PutU32(out, 1);
  PutU32(out, 0);
  out.append(64, '\0');
  PutU32(out, o.fileCount.value_or(static_cast<std::uint32_t>(entries.size())));
  std::uint64_t offset = 88;
  for (const Entry& e : entries) offset += 4 + e.path.size() + 32;
  offset += o.base;
  for (const Entry& e : entries) {
    PutU32(out, static_cast<std::uint32_t>(e.path.size()));
    out += e.path;
    PutU64(out, offset);
    PutU64(out, e.data.size());
    out.append(16, '\0');
    offset += e.data.size();
  }
  for (const Entry& e : entries) out += e.data;
  return out;
}

// An executable carrying a pack: some bytes, the pack, its size, "GDPC".
inline std::string EmbedPack(const std::string& prefix, const std::string& pack) {
  std::string out = prefix + pack;
  PutU64(out, pack.size());
  out += "GDPC";
  return out;
}

// The captured log without its colour escapes.
class CapturedLog : public brimlow::testing::CapturedLog {
 public:
  std::string Text() const {
    const std::string raw = text();
    std::string plain;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\x1b') {
        while (i < raw.size() && raw[i] != 'm') ++i;
        continue;
      }
      plain.push_back(raw[i]);
    }
    return plain;
  }
};

}  // namespace brimlow::unpack::testing
