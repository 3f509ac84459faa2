#pragma once

// What the walk of a pack folder left out for its kind, and the lines a
// pack run closes with about it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::packfolder {

// The files a pack run left out for their kind.
struct LeftOut {
  static constexpr std::size_t kNamed = 5;
  std::uint64_t count = 0;
  std::vector<std::string> first;  // the first kNamed, as paths below the folder
  // Image formats met among them that the packer does not take (".jpeg",
  // ".gif", ".bmp", ".tga"), in the order first met.
  std::vector<std::string> images;

  // When set, told of every file left out, as Add is.
  std::function<void(std::string_view path, std::string_view ext)> each;

  // `ext` in lower case.
  void Add(std::string_view path, std::string_view ext);
};

// What makes a file of the image kind `ext` (in lower case) one the packer
// takes: "rename it to .jpg", "save it as a PNG image (.png)"; "" for
// other kinds.
std::string_view LeftOutHint(std::string_view ext);

// The lines after a pack's closing line, each after a newline; none when
// nothing was left out:
// "7 files of other kinds left out: concept.psd, notes.txt, a.jpeg, b.gif,
// c.tga and 2 more (-vv lists them)", then for images the packer would take
// in another form "to pack the .jpeg files, rename them to .jpg" and "to
// pack the .gif and .tga files, save them as PNG images (.png)".
std::string LeftOutLines(const LeftOut& left);

}  // namespace brimlow::packfolder
