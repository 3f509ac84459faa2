#pragma once

// A pack's file table as read from a pack, held compactly: one 40-byte
// record per entry and the stored paths one after another in one shared
// text, so that a table costs about the bytes it takes in the pack.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/structures/structures.h"

namespace brimlow::structures {

// One entry of a FileTable: a view, valid while the table is unchanged.
struct FileRef {
  std::string_view Path;  // the stored path, as stored
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  Md5Digest Md5;
};

class FileTable {
 public:
  void reserve(std::size_t entries) { records_.reserve(entries); }

  // Room for the next entry's path of `length` bytes, to be filled before
  // Add (or left behind when the entry is not added).
  char* PathBuffer(std::size_t length) {
    text_.resize(textEnd() + length);
    return text_.data() + textEnd();
  }
  // Adds an entry whose path is what PathBuffer last gave.
  void Add(std::int64_t offset, std::int64_t size, const std::array<std::uint8_t, 16>& md5) {
    records_.push_back({offset, size, static_cast<std::uint64_t>(text_.size()), md5});
  }
  // Adds an entry with the given path.
  void Add(std::string_view path, std::int64_t offset, std::int64_t size,
           const std::array<std::uint8_t, 16>& md5) {
    std::copy(path.begin(), path.end(), PathBuffer(path.size()));
    Add(offset, size, md5);
  }

  // The paths of all entries, one after another.
  std::string_view Text() const { return text_.view(); }

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  FileRef operator[](std::size_t i) const {
    const Record& r = records_[i];
    const std::size_t start = i == 0 ? 0 : static_cast<std::size_t>(records_[i - 1].pathEnd);
    return {text_.view().substr(start, static_cast<std::size_t>(r.pathEnd) - start), r.offset,
            r.size, Md5Digest(r.md5)};
  }

  class Iterator {
   public:
    Iterator(const FileTable& t, std::size_t i) : t_(&t), i_(i) {}
    FileRef operator*() const { return (*t_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const FileTable* t_;
    std::size_t i_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  struct Record {
    std::int64_t offset;
    std::int64_t size;
    std::uint64_t pathEnd;  // end of the path in text_; it starts at the previous end
    std::array<std::uint8_t, 16> md5;
  };
  static_assert(sizeof(Record) == 40);

  std::size_t textEnd() const {
    return records_.empty() ? 0 : static_cast<std::size_t>(records_.back().pathEnd);
  }

  // The paths' text. It grows in place where the system can move its
  // pages (realloc), and by a quarter at a time, so that a long table
  // never needs twice its text at once.
  class PathText {
   public:
    std::size_t size() const { return size_; }
    char* data() { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }
    void resize(std::size_t n);  // throws std::bad_alloc

   private:
    struct Free {
      void operator()(char* p) const;
    };
    std::unique_ptr<char, Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  std::vector<Record> records_;
  PathText text_;
};

// Log text of the entries, as for FileInfo records read from a pack.
std::string ToLogText(const FileRef& v);
std::string ToLogText(const FileTable& v);

}  // namespace brimlow::structures
