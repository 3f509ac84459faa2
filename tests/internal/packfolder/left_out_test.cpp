/*
 * Collects left-out files through LeftOut::Add and compares the whole text that LeftOutLines makes
 * of them, from no files at all to more than it names.
 */
#include "internal/packfolder/left_out.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brimlow::packfolder {
namespace {

TEST(LeftOut, Lines) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;  // path, lower-case extension
    std::string lines;
  };
  // Of the eight files, five are named in the order they were added and 8 - 5 = 3 are counted. The
  // two .jpeg files share one line of advice, while .psd and .txt get none. The escape byte in the
  // last name must come out as the four characters \x1b.
  const Case cases[] = {
      {{}, ""},
      {{{"notes.txt", ".txt"}}, "\n1 file of other kinds left out: notes.txt"},
      // Five are named; the others counted.
      {{{"concept.psd", ".psd"},
        {"notes.txt", ".txt"},
        {"a/b.JPEG", ".jpeg"},
        {"c.gif", ".gif"},
        {"d.txt", ".txt"},
        {"e.tga", ".tga"},
        {"f.jpeg", ".jpeg"},
        {"g.bmp", ".bmp"}},
       "\n8 files of other kinds left out: concept.psd, notes.txt, a/b.JPEG, c.gif, d.txt and 3 "
       "more (-vv lists them)"
       "\nto pack the .jpeg files, rename them to .jpg"
       "\nto pack the .gif, .tga and .bmp files, save them as PNG images (.png)"},
      {{{"x\x1b[2J.bmp", ".bmp"}},
       "\n1 file of other kinds left out: x\\x1b[2J.bmp"
       "\nto pack the .bmp files, save them as PNG images (.png)"},
  };
  for (const Case& c : cases) {
    LeftOut left;
    for (const auto& [path, ext] : c.files) left.Add(path, ext);
    EXPECT_EQ(left.count, c.files.size());
    EXPECT_EQ(LeftOutLines(left), c.lines);
  }
}

}  // namespace
}  // namespace brimlow::packfolder
