// Reading a pack's table and mapping its entries, through the reader and the
// path mapping brimlow-unpack uses.

#include "pkg/inspect/listing.h"

#include <string>
#include <utility>

#include "internal/base/path.h"
#include "internal/structures/pathmap.h"
#include "internal/structures/reader.h"

namespace brimlow::inspect {

namespace {

using structures::FileRef;
using structures::FileTable;
using structures::PackageHeadersBytes;

// Stands for the destination folder: the mapping is lexical, and paths are
// shown relative to <dest>/<pack name>.
constexpr std::string_view kDest = path::kNative == path::Style::Windows ? "C:\\" : "/";
// The folder name used when the pack's own name can not be one.
constexpr std::string_view kFallbackName = "pack";

// Takes where the pack lies from the reader. An executable's trailer may
// point anywhere: what it points to must start as a pack does.
Error takePlace(const log::LogScope& log, const structures::PackPlace& place, Listing& out) {
  out.fileSize = place.fileSize;
  out.packStart = place.packStart;
  out.tableEnd = place.tableEnd;
  out.header = place.header;
  if (out.header.Magic == structures::kMagic) return Error();
  Error err("package header not found");
  log.withError(err).error("Could not read package headers");
  return err;
}

// Sets up the mapping of the entries below <dest>/<pack name>, or below
// <dest>/pack when the pack's name can not be a folder.
Error setUpMapper(std::string_view packName, Listing& out) {
  Result<structures::PathMapper> mapper = structures::PathMapper::New(packName, kDest);
  std::string_view folderName = packName;
  if (mapper.err) {
    out.packNameErr = mapper.err;
    folderName = kFallbackName;
    mapper = structures::PathMapper::New(folderName, kDest);
    if (mapper.err) return mapper.err;
  }
  out.packRoot = path::JoinList({kDest, folderName});
  out.mapper = std::move(mapper.value);
  return Error();
}

// Marks the table's first metadata copy, if there is one.
void findMetadata(Listing& out) {
  for (std::size_t i = 0; i < out.files.size(); ++i) {
    if (SplitPackLevel(out.files[i].Path).kind == PackLevel::Kind::Metadata) {
      out.hasMetadata = true;
      out.metadata.entry = i;
      return;
    }
  }
}

}  // namespace

Result<Listing> ReadListing(const log::LogScope& log, structures::ByteSource& r,
                            std::string_view packName) {
  Listing out;
  out.packName = std::string(packName);
  const structures::PackReader reader(log, out.packName);
  structures::PackPlace place;
  Result<FileTable> files = reader.ReadPackageFilelist(r, &place);
  if (files.err) return {{}, files.err};
  if (Error err = takePlace(log, place, out)) return {{}, err};
  if (Error err = setUpMapper(packName, out)) return {{}, err};
  out.files = std::move(files.value);
  findMetadata(out);
  return {std::move(out), Error()};
}

std::string Listing::PackID() const {
  if (hasMetadata) return std::string(SplitPackLevel(files[metadata.entry].Path).id);
  for (const FileRef f : files) {
    const PackLevel level = SplitPackLevel(f.Path);
    if (level.kind == PackLevel::Kind::InPack) return std::string(level.id);
  }
  return "";
}

Entry Listing::Describe(std::size_t i) const {
  Entry e;
  e.info = files[i];
  e.fileNum = static_cast<std::uint32_t>(i + 1);
  const std::string_view stored = e.info.Path;
  while (e.trailingNuls < stored.size() && stored[stored.size() - 1 - e.trailingNuls] == '\0') {
    ++e.trailingNuls;
  }
  const PackLevel level = SplitPackLevel(stored);
  e.kind = level.kind;
  e.id = level.id;
  const Result<structures::MappedPath> mapped = mapper.Map(stored);
  if (mapped.err) {
    e.refused = mapped.err;
  } else if (mapped.value.skip) {
    e.skipped = true;
  } else {
    e.path = mapped.value.filePath.substr(packRoot.size() + 1);
    if (path::kNative == path::Style::Windows) {
      for (char& c : e.path) {
        if (c == '\\') c = '/';
      }
    }
  }
  return e;
}

void ParseMetadata(std::string_view data, Metadata& m) {
  Result<structures::Package> decoded = structures::DecodePackage(data);
  m.package = decoded.err ? structures::Package{} : std::move(decoded.value);
  m.err = decoded.err;
}

void ReadMetadata(structures::ByteSource& r, Listing& listing) {
  if (!listing.hasMetadata) return;
  Metadata& m = listing.metadata;
  const FileRef info = listing.files[m.entry];
  if (!structures::InsideInput(info.Offset, info.Size, listing.fileSize)) {
    m.err = Error("file data lies outside the package");
    return;
  }
  if (info.Size > kMaxMetadataSize) {
    m.err = Error("metadata copy is too large");
    return;
  }
  std::string data(static_cast<std::size_t>(info.Size), '\0');
  if (const auto s = r.Seek(info.Offset, structures::Whence::Start); s.err) {
    m.err = s.err;
    return;
  }
  if (Error err = structures::ReadFull(r, data.data(), data.size())) {
    m.err = err;
    return;
  }
  ParseMetadata(data, m);
}

std::array<std::uint8_t, 16> StoredMd5(const FileRef& info) { return info.Md5.bytes(); }

bool IsZeroMd5(const std::array<std::uint8_t, 16>& md5) {
  for (std::uint8_t b : md5) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace brimlow::inspect
