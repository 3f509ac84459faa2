// Feeds arbitrary bytes to the inspector as an in-memory pack: reads the
// listing, prints it both ways and checks the pack. Every listing line must
// stay one line, whatever the stored paths hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internal/structures/cut_short.h"
#include "internal/structures/source.h"
#include "pkg/inspect/check.h"
#include "pkg/inspect/listing.h"
#include "pkg/inspect/output.h"
#include "tests/support/memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace inspect = brimlow::inspect;
  brimlow::testing::MemorySource source(std::string(reinterpret_cast<const char*>(data), size));
  const brimlow::log::LogScope log;
  brimlow::Result<inspect::Listing> listing = inspect::ReadListing(log, source, "Stone");
  if (listing.err) return 0;
  inspect::ReadMetadata(source, listing.value);
  const std::string text = inspect::FormatText(listing.value);
  const bool metadataShown = listing.value.hasMetadata && !listing.value.metadata.err;
  // A pack cut short gets one more line, the sentence that says so.
  const bool cutShort =
      brimlow::structures::FindCutShort(listing.value.files, listing.value.fileSize).has_value();
  const std::size_t lines =
      1 + (metadataShown ? 4 : 1) + 2 + listing.value.size() + 1 + (cutShort ? 1 : 0);
  if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) != lines) std::abort();
  const std::string json = inspect::FormatJSON(listing.value);
  if (json.empty() || json.front() != '{') std::abort();
  (void)inspect::Check(log, source, listing.value);
  return 0;
}
