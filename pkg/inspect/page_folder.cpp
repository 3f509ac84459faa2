// The page of a pack folder: the files brimlow-pack would pack, with the
// resource paths it would give them.

#include <algorithm>
#include <vector>

#include "internal/base/path.h"
#include "internal/content/content.h"
#include "internal/packfolder/pack_folder.h"
#include "internal/platform/file.h"
#include "internal/structures/layout.h"
#include "internal/structures/package.h"
#include "internal/structures/source_opener.h"
#include "pkg/inspect/check_folder.h"
#include "pkg/inspect/page_run.h"

namespace brimlow::inspect {

namespace {

constexpr std::size_t kReadChunk = std::size_t{128} << 10;

class FolderPageInput final : public PageInput {
 public:
  // Keeps a reference to the folder's file list, so the folder must outlive this object.
  explicit FolderPageInput(const packfolder::PackFolder& folder)
      : files_(folder.FileList),
        opener_(folder.FileList.Root()),
        prefix_(structures::PackFolder(folder.id()) + "/") {}

  std::size_t Count() const override { return files_.size(); }

  // The view may point into `scratch`, so it holds only until `scratch` is changed or destroyed.
  // Item 0 gives its last path segment; the others lose the pack's own prefix, and a path without
  // that prefix is returned whole.
  std::string_view Path(std::size_t i, std::string& scratch) const override {
    const std::string_view p = files_.ResPath(i, scratch);
    if (i == 0) {
      const auto slash = p.rfind('/');
      return slash == std::string_view::npos ? p : p.substr(slash + 1);
    }
    return p.starts_with(prefix_) ? p.substr(prefix_.size()) : p;
  }

  PageItem Item(std::size_t i) const override {
    PageItem it;
    std::string scratch;
    it.path = std::string(Path(i, scratch));
    const std::int64_t size = files_.FileSize(i);
    // A negative size becomes 0; cast directly, it would turn into a huge number.
    it.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    const std::string res = files_.ResPath(i);
    if (i == 0) {
      it.kind = PageItem::Kind::Metadata;
      it.path = res;
    } else if (content::IsImage(res)) {
      it.kind = PageItem::Kind::Image;
    } else if (content::IsContentChecked(res)) {
      it.kind = PageItem::Kind::Data;
    }
    return it;
  }

  Error Read(std::size_t i, const Take& take) override {
    Result<File> f = opener_.Open(files_.SourcePath(i), nullptr);
    if (f.err) return f.err;
    // One buffer, made at the first read, serves every item, so the bytes given to `take` are good
    // only during that call.
    if (chunk_.empty()) chunk_.resize(kReadChunk);
    // No more than the walk saw: the page's budgets go by that size.
    std::uint64_t left = static_cast<std::uint64_t>(std::max<std::int64_t>(files_.FileSize(i), 0));
    while (left > 0) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk_.size()));
      const Result<std::size_t> n = f.value.Read(chunk_.data(), want);
      if (n.err && !n.err.IsEndOfInput()) return n.err;
      // A file that has shrunk since the walk ends here without an error; going on would loop for
      // ever, as `left` no longer falls.
      if (n.value == 0) break;
      left -= n.value;
      // A false answer means the caller has enough, which is a normal end.
      if (!take({chunk_.data(), n.value})) break;
    }
    return Error();
  }

  // Findings name a file by its resource path or by its source path, so there is a sorted index
  // for each. An index is built the first time it is needed, and after that a finding costs a
  // binary search instead of a walk over all files.
  std::size_t ItemOf(const Finding& f) const override {
    if (f.where.empty()) return kNoItem;
    const bool res = f.where.starts_with("res://");
    std::vector<std::uint32_t>& index = res ? byRes_ : bySource_;
    const auto key = [&](std::uint32_t i, std::string& s) -> const std::string& {
      return res ? files_.ResPath(i, s) : files_.SourcePath(i, s);
    };
    if (index.empty()) {
      index.resize(files_.size());
      for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::uint32_t>(i);
      // Two strings, because both keys are alive in one comparison: with a single scratch the
      // second could overwrite the first.
      std::string a;
      std::string b;
      std::sort(index.begin(), index.end(),
                [&](std::uint32_t x, std::uint32_t y) { return key(x, a) < key(y, b); });
    }
    std::string s;
    const auto it =
        std::lower_bound(index.begin(), index.end(), f.where,
                         [&](std::uint32_t x, const std::string& w) { return key(x, s) < w; });
    // lower_bound gives the first key not below the one sought, so equality must be checked: among
    // "a" and "c", a search for "b" stops at "c" and must answer kNoItem.
    if (it == index.end() || key(*it, s) != f.where) return kNoItem;
    return *it;
  }

 private:
  const structures::PackFileList& files_;
  structures::SourceOpener opener_;
  std::string prefix_;
  std::vector<std::uint8_t> chunk_;
  // Filled by the const ItemOf, hence mutable. They hold indexes into files_, so the list must not
  // change once they are built.
  mutable std::vector<std::uint32_t> byRes_;
  mutable std::vector<std::uint32_t> bySource_;
};

}  // namespace

// Runs the check first, so that its findings are recorded before the page is written from them.
// Returns 1 without a page when the folder can not be used.
int PageFolder(const RunSettings& settings) {
  // The recorder may already hold errors, so the count is noted here and only a rise during the
  // check counts against this folder.
  const std::size_t errorsBefore = settings.lines != nullptr ? settings.lines->errors : 0;
  const Result<packfolder::PackFolder> folder = CheckFolderFiles(settings);
  if (folder.err) return 1;
  const packfolder::PackFolder& f = folder.value;
  PageHead head;
  head.folder = true;
  head.title = f.name();
  head.source = path::Base(f.path());
  head.id = f.id();
  head.hasMetadata = true;
  // The name and id come from the folder itself; this second read is for version and author only,
  // which stay blank if it fails.
  if (const Result<std::string> text = packfolder::ReadPackJSON(path::Join(f.path(), "pack.json"));
      !text.err) {
    if (const Result<structures::Package> p = structures::DecodePackage(text.value); !p.err) {
      head.version = p.value.Version;
      head.author = p.value.Author;
    }
  }
  // Starts at 1 because entry 0 is the copy of pack.json, which the totals leave out.
  for (std::size_t i = 1; i < f.FileList.size(); ++i) {
    ++head.files;
    head.bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(f.FileList.FileSize(i), 0));
  }
  FolderPageInput input(f);
  // Without a recorder no errors are known, and 0 is passed on.
  const bool errors = settings.lines != nullptr && settings.lines->errors > errorsBefore;
  return WritePageOut(settings, head, input, errors ? 1 : 0);
}

}  // namespace brimlow::inspect
