#pragma once

// The page: one self-contained HTML document that shows a pack, or a pack
// folder before it is packed, to a person. At the top what the pack is and
// the verdict of the check in one sentence, then each problem in plain
// words with its file and what to do, then every file grouped by folder:
// images as pictures, data files by their first lines, each with what the
// check found. The verdicts are those of -check: the page is built from the
// lines the check logs (a log::Recorder), not by a check of its own.
//
// The page runs nothing and loads nothing: its Content-Security-Policy
// forbids every script and every load but the images it carries as data:
// URIs, and every name and byte from the pack is escaped. It is written as
// it is made, in pieces: images are read and encoded piece by piece.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/utils/log.h"

namespace brimlow::inspect {

// Images are shown when the check lets them load and they fit these
// budgets (of their bytes; the page carries 4/3 of that); past them a
// placeholder gives their size and dimensions.
inline constexpr std::uint64_t kPageImageBudget = std::uint64_t{8} << 20;
inline constexpr std::uint64_t kPageBudget = std::uint64_t{128} << 20;

inline constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);

// One line of the check, kept for the page.
struct Finding {
  log::Level level = log::Level::Warn;
  std::string message;
  std::string detail;          // its "reason" or "error"
  std::string where;           // "packedPath", or "filePath"
  std::string other;           // "otherPackedPath" or "otherFilePath"
  std::uint64_t fileNum = 0;   // "FileNum"; 0 when none
  std::uint64_t otherNum = 0;  // "otherFileNum"
  std::size_t item = kNoItem;  // the file of the page it is about
};

// Gathers the problems the check logs (Error and Warn lines) and the files
// a folder's walk leaves out (Info lines too), within a bound: past
// kKept findings or kKeptText bytes of their text they are only counted.
class PageFindings final : public log::Recorder {
 public:
  static constexpr std::size_t kKept = 100000;
  static constexpr std::size_t kKeptText = std::size_t{4} << 20;

  void Record(log::Level level, std::string_view message,
              const std::vector<log::Field>& fields) override;

  std::vector<Finding> problems;  // Error and Warn lines, as logged
  std::vector<Finding> leftOut;   // files left out ("detail": the hint or the extension)
  std::uint64_t errors = 0;       // every Error line, kept or not
  std::uint64_t warnings = 0;
  std::uint64_t problemsDropped = 0;
  std::uint64_t leftOutCount = 0;
  std::uint64_t leftOutWarned = 0;  // of which Warn lines (kinds packing takes in another form)

 private:
  std::size_t text_ = 0;
};

// What the top of the page says about the pack or the folder.
struct PageHead {
  std::string title;   // the pack's name
  std::string source;  // the pack file's or the folder's name
  bool folder = false;
  bool hasMetadata = false;  // name, id, version, author below are read
  std::string id;
  std::string version;
  std::string author;
  std::uint64_t files = 0;  // the copy of pack.json not counted
  std::uint64_t bytes = 0;
};

// A file of the page.
struct PageItem {
  enum class Kind { Metadata, Image, Data, Other };
  std::string path;  // below the pack's folder, "/"-separated, as stored
  std::uint64_t size = 0;
  Kind kind = Kind::Other;
  bool readable = true;  // its data lies in the input
};

// What the page shows: its files and their bytes.
class PageInput {
 public:
  using Take = std::function<bool(std::span<const std::uint8_t>)>;
  virtual std::size_t Count() const = 0;
  virtual PageItem Item(std::size_t i) const = 0;
  // The path of item `i`, as Item gives it, made in `scratch` when needed.
  virtual std::string_view Path(std::size_t i, std::string& scratch) const = 0;
  // Reads item `i` from its start, piece by piece, until `take` answers
  // false or the item ends.
  virtual Error Read(std::size_t i, const Take& take) = 0;
  // The item a finding is about, or kNoItem.
  virtual std::size_t ItemOf(const Finding& f) const = 0;

 protected:
  ~PageInput() = default;
};

// The page's bytes go to `out` in pieces. REQUIRES: `findings` holds the
// check of `input`. Returns the number of files that could not be read
// (each also logged on `log` as an Error line, and shown on the page).
std::size_t WritePage(const log::LogScope& log, const PageHead& head, PageInput& input,
                      PageFindings& findings, const std::function<void(std::string_view)>& out);

// Text from a pack or a folder put into HTML: controls, bidirectional
// controls and bytes that are not UTF-8 escaped as the log shows them
// (\x1b, \u202e, \xff), then & < > " ' as character references.
std::string HtmlText(std::string_view s);

}  // namespace brimlow::inspect
