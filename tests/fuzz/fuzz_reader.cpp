// Feeds arbitrary bytes to the pack reader as an in-memory pack, and maps
// every entry it returns to its place on disk, checking that no mapped
// path leaves the destination.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internal/base/path.h"
#include "internal/structures/pathmap.h"
#include "internal/structures/reader.h"
#include "internal/structures/source.h"
#include "tests/support/memory_source.h"

namespace {

void checkMapped(std::string_view stored, const char* dest, brimlow::path::Style style,
                 std::string_view packName) {
  namespace path = brimlow::path;
  const auto mapped = brimlow::structures::MapPath(packName, dest, stored, style);
  if (mapped.err || mapped.value.skip) return;
  const std::string root = path::JoinList({dest, packName}, style);
  if (!path::IsStrictlyWithin(root, mapped.value.filePath, style)) std::abort();
  if (mapped.value.targetFolder != root &&
      !path::IsStrictlyWithin(root, mapped.value.targetFolder, style)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brimlow::testing::MemorySource source(std::string(reinterpret_cast<const char*>(data), size));
  const brimlow::structures::PackReader reader(brimlow::log::LogScope(), "Stone");
  const auto files = reader.ReadPackageFilelist(source);
  for (const auto& f : files.value) {
    // An ASCII pack name, and one the layout's character set lacks.
    for (const std::string_view packName : {"Stone", "T\xc3\xbcr & Tor (1)"}) {
      checkMapped(f.Path, "/dest", brimlow::path::Style::Posix, packName);
      checkMapped(f.Path, "C:\\dest", brimlow::path::Style::Windows, packName);
    }
  }
  return 0;
}
