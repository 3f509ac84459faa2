// The page of a pack: its entries as the page's files.

#include <algorithm>
#include <vector>

#include "internal/base/path.h"
#include "internal/content/content.h"
#include "internal/content/content_head.h"
#include "internal/structures/layout.h"
#include "internal/structures/structures.h"
#include "pkg/inspect/check.h"
#include "pkg/inspect/page_run.h"

namespace brimlow::inspect {

namespace {

// 128 << 10 is 131,072 bytes, the largest piece Read hands to its callback.
constexpr std::size_t kReadChunk = std::size_t{128} << 10;

// An index `i` is a position in listing_.files throughout. The source and the listing are held by
// reference and must outlive this object. Read moves the position of the shared source and reuses
// one buffer, so one read has to end before the next begins.
class PackPageInput final : public PageInput {
 public:
  PackPageInput(structures::ByteSource& source, const Listing& listing)
      : source_(source),
        listing_(listing),
        prefix_(structures::PackFolder(listing.PackID()) + "/") {}

  std::size_t Count() const override { return listing_.size(); }

  // The result is cut out of the listing's own path, so the scratch string stays unused. With the
  // prefix `packs/x/`, `packs/x/a/b.png` is shown as `a/b.png`, while a path outside that folder
  // is shown whole.
  std::string_view Path(std::size_t i, std::string&) const override {
    std::string_view p = listing_.files[i].Path;
    while (!p.empty() && p.back() == '\0') p.remove_suffix(1);
    // A metadata entry is shown by its last component alone, whatever folder it lies in.
    if (SplitPackLevel(p).kind == PackLevel::Kind::Metadata) {
      const auto slash = p.rfind('/');
      return slash == std::string_view::npos ? p : p.substr(slash + 1);
    }
    if (p.starts_with(prefix_)) return p.substr(prefix_.size());
    return p;
  }

  PageItem Item(std::size_t i) const override {
    const structures::FileRef e = listing_.files[i];
    PageItem it;
    std::string scratch;
    it.path = std::string(Path(i, scratch));
    it.size = static_cast<std::uint64_t>(e.Size);
    // An entry that does not fit inside the pack file is still listed, but marked so that the page
    // does not try to read it.
    it.readable = structures::InsideInput(e.Offset, e.Size, listing_.fileSize);
    if (SplitPackLevel(e.Path).kind == PackLevel::Kind::Metadata) {
      it.kind = PageItem::Kind::Metadata;
      // Replaces the short name from Path with the full path up to the first NUL, which the page
      // prints in its note on the metadata copy.
      it.path = std::string(e.Path.substr(0, e.Path.find('\0')));
    } else if (content::IsImage(e.Path)) {
      it.kind = PageItem::Kind::Image;
    } else if (content::IsContentChecked(e.Path)) {
      it.kind = PageItem::Kind::Data;
    }
    return it;
  }

  Error Read(std::size_t i, const Take& take) override {
    const structures::FileRef e = listing_.files[i];
    // Tested here as well as in Item, so Read does not depend on the caller having looked at
    // `readable`.
    if (!structures::InsideInput(e.Offset, e.Size, listing_.fileSize)) {
      return Error("its data lies outside the pack file");
    }
    if (const auto s = source_.Seek(e.Offset, structures::Whence::Start); s.err) return s.err;
    // Allocated at the first read and kept for the later ones.
    if (chunk_.empty()) chunk_.resize(kReadChunk);
    std::int64_t done = 0;
    while (done < e.Size) {
      // The last piece is cut to what is left: 300,000 bytes arrive as 131,072, 131,072 and
      // 37,856. An empty file never reaches the callback.
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(chunk_.size()), e.Size - done));
      if (Error err = structures::ReadFull(source_, chunk_.data(), n)) return err;
      done += static_cast<std::int64_t>(n);
      // A callback that returns false has seen enough; stopping early is not an error.
      if (!take({chunk_.data(), n})) break;
    }
    return Error();
  }

  std::size_t ItemOf(const Finding& f) const override {
    // fileNum counts from 1, and 0 means the finding names no entry. A number past the listing is
    // treated the same way, so the result is either kNoItem or a valid index.
    if (f.fileNum == 0 || f.fileNum > listing_.size()) return kNoItem;
    return static_cast<std::size_t>(f.fileNum - 1);
  }

 private:
  structures::ByteSource& source_;
  const Listing& listing_;
  std::string prefix_;
  std::vector<std::uint8_t> chunk_;
};

}  // namespace

int PagePack(const RunSettings& settings, structures::ByteSource& source, Listing& listing) {
  // Check has to run before WritePageOut, since the lines it logs are what fills
  // settings.findings.
  const CheckResult result = Check(settings.log, source, listing);
  ReadMetadata(source, listing);
  PageHead head;
  head.source = path::Base(settings.packFile);
  head.title = listing.packName;
  if (listing.hasMetadata && !listing.metadata.err) {
    const structures::Package& p = listing.metadata.package;
    head.hasMetadata = true;
    // A package without a name keeps the title taken from the listing.
    if (!p.Name.empty()) head.title = p.Name;
    head.id = p.ID;
    head.version = p.Version;
    head.author = p.Author;
  }
  for (std::size_t i = 0; i < listing.size(); ++i) {
    // The metadata copy is left out of both totals, so head.files can be lower than the Count() of
    // the input, which includes it.
    if (SplitPackLevel(listing.files[i].Path).kind == PackLevel::Kind::Metadata) continue;
    ++head.files;
    head.bytes += static_cast<std::uint64_t>(listing.files[i].Size);
  }
  PackPageInput input(source, listing);
  // Warnings alone leave the status at 0.
  const int status = result.errors > 0 ? 1 : 0;
  return WritePageOut(settings, head, input, status);
}

}  // namespace brimlow::inspect
