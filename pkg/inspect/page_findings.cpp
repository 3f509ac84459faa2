/*
 * Turns the lines the check logs into the findings the page shows. A line is counted first and
 * kept only while the bounds allow, so the error and warning counts stay right when findings are
 * dropped. Files left out are told apart by their message and go to a list of their own, but both
 * lists share one bound.
 */
#include <charconv>

#include "pkg/inspect/page.h"

namespace brimlow::inspect {

namespace {

std::string_view field(const std::vector<log::Field>& fields, std::string_view key) {
  for (const log::Field& f : fields) {
    if (f.key == key) return f.value;
  }
  return {};
}

std::string_view firstOf(const std::vector<log::Field>& fields, std::string_view a,
                         std::string_view b) {
  // An empty value counts as absent, so `b` is then used.
  const std::string_view v = field(fields, a);
  return v.empty() ? field(fields, b) : v;
}

// Kept text is cut to this many bytes a field: a hostile name may be long.
constexpr std::size_t kFieldText = 4096;

std::string cut(std::string_view s) { return std::string(s.substr(0, kFieldText)); }

}  // namespace

void PageFindings::Record(log::Level level, std::string_view message,
                          const std::vector<log::Field>& fields) {
  // More serious levels compare lower, so this takes Warn and everything above it in weight.
  const bool problem = level <= log::Level::Warn;
  // Matched word for word: if the logged message changes, this text must change with it.
  const bool left = message == "file is left out of the pack";
  if (!problem && !left) return;
  if (level <= log::Level::Error) ++errors;
  if (level == log::Level::Warn) ++warnings;
  if (left) {
    ++leftOutCount;
    if (problem) ++leftOutWarned;
  }
  std::vector<Finding>& into = left ? leftOut : problems;
  // Tested before adding, so the last finding kept may pass kKeptText, though only by a little, as
  // each field is cut.
  if (problems.size() + leftOut.size() >= kKept || text_ >= kKeptText) {
    if (!left) ++problemsDropped;
    return;
  }
  Finding f;
  f.level = level;
  f.message = cut(message);
  f.detail = cut(left && !problem ? field(fields, "ext") : firstOf(fields, "reason", "error"));
  f.where = cut(firstOf(fields, "packedPath", "filePath"));
  f.other = cut(firstOf(fields, "otherPackedPath", "otherFilePath"));
  if (left) f.where = cut(field(fields, "filePath"));
  const std::string_view num = field(fields, "FileNum");
  // An absent or non-numeric field leaves the number at 0, because from_chars does not write on
  // failure.
  std::from_chars(num.data(), num.data() + num.size(), f.fileNum);
  const std::string_view otherNum = field(fields, "otherFileNum");
  std::from_chars(otherNum.data(), otherNum.data() + otherNum.size(), f.otherNum);
  // What the finding takes: texts past the short-string buffer are on the
  // heap, each with its allocation's overhead.
  const auto heap = [](const std::string& t) { return t.size() < 16 ? 0 : t.size() + 32; };
  text_ += sizeof f + heap(f.message) + heap(f.detail) + heap(f.where) + heap(f.other);
  into.push_back(std::move(f));
}

}  // namespace brimlow::inspect
