/*
 * Answers small yes-or-no questions about paths, lists and I/O results; the three checks also log
 * a failure before they return false, so a caller need not log it again.
 */
#include "internal/utils/utils.h"

#include <algorithm>

#include "internal/platform/fs.h"

namespace brimlow::utils {

bool FileExists(std::string_view filename) {
  const Result<fs::FileStat> st = fs::Stat(filename);
  // A failed Stat counts as absent, so FileExists and DirExists can both be false for one path.
  // Anything that is not a folder passes here, not just regular files.
  return !st.err && st.value.kind != fs::Kind::Directory;
}

bool DirExists(std::string_view filename) {
  const Result<fs::FileStat> st = fs::Stat(filename);
  return !st.err && st.value.kind == fs::Kind::Directory;
}

bool StringInSlice(std::string_view a, const std::vector<std::string>& list) {
  return std::any_of(list.begin(), list.end(), [a](const std::string& s) { return s == a; });
}

bool CheckErrorWrite(const log::LogScope& log, const Error& err) {
  if (!err) return true;
  log.withError(err).error("write error");
  return false;
}

bool CheckErrorRead(const log::LogScope& log, const Error& err, std::int64_t n,
                    std::int64_t expected) {
  if (err) {
    log.withError(err).error("read error");
    return false;
  }
  // A short read fails even without an error; reading more than expected passes.
  if (n < expected) {
    log.with("readBytes", n).with("expectedBytes", expected).error("wrong number of bytes read");
    return false;
  }
  return true;
}

bool CheckErrorSeek(const log::LogScope& log, const Error& err) {
  if (!err) return true;
  log.withError(err).error("seek failure");
  return false;
}

}  // namespace brimlow::utils
