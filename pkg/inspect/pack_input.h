#pragma once

// A pack file opened read-only with its listing read: what the listing,
// -check and -compare start from.

#include <string_view>

#include "internal/base/error.h"
#include "internal/platform/file.h"
#include "internal/structures/source.h"
#include "internal/utils/log.h"
#include "pkg/inspect/listing.h"

namespace brimlow::inspect {

class PackInput {
 public:
  PackInput() = default;
  PackInput(const PackInput&) = delete;
  PackInput& operator=(const PackInput&) = delete;

  // Opens the regular file `path` (a FIFO or a device would never end)
  // and reads its listing under the pack name `name`. A failure is logged
  // as a Fatal line (on `root` with the path when the file cannot be
  // opened, on `log` when it is no pack; on a terminal, what it starts
  // like follows on standard error) and returned.
  Error Open(const log::LogScope& root, const log::LogScope& log, std::string_view path,
             std::string_view name);

  structures::ByteSource& source() { return source_; }
  Listing listing;

 private:
  File file_;
  structures::FileSource source_{file_};
};

}  // namespace brimlow::inspect
