/*
 * Gathers what a pack run leaves out and words it for the closing lines. Add is called once per
 * file and keeps a total, a few names and the distinct image formats; LeftOutLines later turns
 * these into text. Both, like LeftOutHint, go by the one table kOtherImages, so a format added
 * there reaches the hint and the closing lines together.
 */
#include "internal/packfolder/left_out.h"

#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::packfolder {

using progress::Count;
using progress::Files;

namespace {

// Image formats the packer does not take, and what makes them one it takes.
struct ImageKind {
  std::string_view ext;
  bool renaming;  // the same image under the extension the packer knows
};
constexpr ImageKind kOtherImages[] = {
    {".jpeg", true}, {".jpe", true}, {".gif", false}, {".bmp", false}, {".tga", false}};

// ".gif", ".gif and .bmp", ".gif, .bmp and .tga".
std::string listed(const std::vector<std::string_view>& exts) {
  std::string text;
  for (std::size_t i = 0; i < exts.size(); ++i) {
    if (i > 0) text += i + 1 == exts.size() ? " and " : ", ";
    text += exts[i];
  }
  return text;
}

}  // namespace

// The result views a string literal, so it stays valid after `ext` is gone.
std::string_view LeftOutHint(std::string_view ext) {
  for (const ImageKind& kind : kOtherImages) {
    if (ext == kind.ext)
      return kind.renaming ? "rename it to .jpg" : "save it as a PNG image (.png)";
  }
  return "";
}

void LeftOut::Add(std::string_view path, std::string_view ext) {
  if (each) each(path, ext);
  ++count;
  // Only the first few paths are stored, so the list stays short however many files are left out;
  // count still covers them all.
  if (first.size() < kNamed) first.emplace_back(path);
  for (const ImageKind& kind : kOtherImages) {
    if (ext != kind.ext) continue;
    bool met = false;
    // Each format is kept once, so ten .gif files give one entry.
    for (const std::string& seen : images) met = met || seen == ext;
    if (!met) images.emplace_back(ext);
  }
}

std::string LeftOutLines(const LeftOut& left) {
  if (left.count == 0) return "";
  std::string text = "\n";
  text += Files(left.count);
  text += " of other kinds left out: ";
  for (std::size_t i = 0; i < left.first.size(); ++i) {
    if (i > 0) text += ", ";
    text += log::ShowControls(left.first[i]);
  }
  // With 7 files left out and 5 named, this adds "and 2 more".
  if (left.count > left.first.size()) {
    text += " and " + Count(left.count - left.first.size()) + " more (-vv lists them)";
  }
  std::vector<std::string_view> renamed;
  std::vector<std::string_view> converted;
  for (const std::string& ext : left.images) {
    for (const ImageKind& kind : kOtherImages) {
      // Formats are split by remedy, so each closing line names only the ones its advice fits.
      if (ext == kind.ext) (kind.renaming ? renamed : converted).push_back(kind.ext);
    }
  }
  if (!renamed.empty()) text += "\nto pack the " + listed(renamed) + " files, rename them to .jpg";
  if (!converted.empty()) {
    text += "\nto pack the " + listed(converted) + " files, save them as PNG images (.png)";
  }
  return text;
}

}  // namespace brimlow::packfolder
