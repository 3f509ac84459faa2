#include "pkg/inspect/pack_input.h"

#include <cstdio>
#include <string>
#include <utility>

#include "internal/platform/console.h"
#include "internal/platform/fs.h"
#include "pkg/inspect/not_a_pack.h"

namespace brimlow::inspect {

Error PackInput::Open(const log::LogScope& root, const log::LogScope& log, std::string_view path,
                      std::string_view name) {
  // The look-up gives the plain reason; the open checks the kind again on
  // the handle, so a path swapped in between cannot slip through.
  const Result<fs::FileStat> st = fs::Stat(path);
  Error err = st.err;
  if (!err && st.value.kind != fs::Kind::Regular) err = Error("not a regular file");
  if (!err) {
    Result<File> opened = File::OpenRegular(path, File::Links::Follow);
    err = opened.err;
    if (!err) file_ = std::move(opened.value);
  }
  if (err) {
    root.with("path", std::string(path)).withError(err).fatal("could not open file for reading.");
    return err;
  }
  Result<Listing> read = ReadListing(log, source_, name);
  if (read.err) {
    log.withError(read.err).fatal("failed to read package");
    if (console::IsTerminal(stderr)) {
      if (const std::string line = NotAPack(source_); !line.empty()) {
        console::Write(stderr, line + "\n");
      }
    }
    return read.err;
  }
  listing = std::move(read.value);
  return Error();
}

}  // namespace brimlow::inspect
