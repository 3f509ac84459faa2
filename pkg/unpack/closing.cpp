/*
 * Turns a count or a path into text for the end of a run.
 */
#include "pkg/unpack/closing.h"

#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::unpack {

std::string Replaced(std::uint64_t files) {
  // Zero has its own wording; only exactly 1 takes the singular "file".
  return files == 0 ? "; replaced no existing file"
                    : "; replaced " + progress::Count(files) + " existing " +
                          (files == 1 ? "file" : "files");
}

std::string OnDisk(std::string_view file) {
  return "the entry's file on disk: " + log::ShowControls(file);
}

}  // namespace brimlow::unpack
