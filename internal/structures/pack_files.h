#pragma once

// The files a pack is made of, held compactly: a file below the pack folder
// is a 16-byte record and its path below the folder, kept once in a shared
// text; its source path and its resource path are made from that text when
// they are needed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimlow::structures {

class PackFileList {
 public:
  // Files added with AddBelow are read from `root` + the separator + their
  // path below it, and go into the pack as `resPrefix` + that path with
  // backslashes made "/". Files already held keep their paths.
  void SetRoot(std::string root, std::string resPrefix);

  // A file below the root (with a resource prefix set): `source` is its
  // path on disk, `rel` its path below the root with elements joined by
  // "/". A source that is not the root and `rel` joined is held as Add
  // holds it.
  void AddBelow(std::string_view source, std::string_view rel, std::int64_t size);
  // A file given by both its paths.
  void Add(std::string source, std::string resPath, std::int64_t size);
  // Makes file `i` the one given by both its paths.
  void Set(std::size_t i, std::string source, std::string resPath, std::int64_t size);
  void EraseFront();

  // The folder the files added with AddBelow are below.
  const std::string& Root() const { return root_; }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  std::int64_t FileSize(std::size_t i) const { return records_[i].size; }
  std::size_t ResPathSize(std::size_t i) const;
  // Write the path of file `i` into `out` (replacing what it held) and
  // return it; a reused `out` spares an allocation per file.
  const std::string& SourcePath(std::size_t i, std::string& out) const;
  const std::string& ResPath(std::size_t i, std::string& out) const;
  std::string SourcePath(std::size_t i) const;
  std::string ResPath(std::size_t i) const;

 private:
  struct Record {
    std::uint32_t offset = 0;  // into text_, or into given_ for kGiven
    std::uint32_t length = 0;  // of the path below the root, or kGiven
    std::int64_t size = 0;
  };
  static constexpr std::uint32_t kGiven = 0xFFFFFFFF;

  std::string_view below(const Record& r) const { return {text_.data() + r.offset, r.length}; }

  std::vector<Record> records_;
  std::string text_;
  // (source, resource path) of the files given by both paths.
  std::vector<std::pair<std::string, std::string>> given_;
  std::string root_;
  std::string resPrefix_;
};

}  // namespace brimlow::structures
