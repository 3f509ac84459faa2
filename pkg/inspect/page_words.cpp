/*
 * Turns a finding of the check into words for the page: what is wrong, what to do about it and a
 * short badge. Plain tries three ways in order: a file that will not load gets advice picked by
 * its reason and kind, a message listed in kWords gets the words of its row, and another message
 * is passed on as logged. In the last two ways the name of the other file and the detail are
 * appended.
 */
#include "pkg/inspect/page_words.h"

#include <array>

#include "internal/content/content_head.h"

namespace brimlow::inspect {

namespace {

// One row of the table. The views point at string literals, so a row owns nothing and can be
// constexpr.
struct Words {
  // The key, compared as a whole and with exact case. If the wording of a log line changes, its
  // row here must change too, or the finding falls back to the raw message.
  std::string_view message;  // the log line's
  // Rows about two files end in words such as "same file as" or in a colon, because the other
  // file's path is appended right after a space.
  std::string_view what;     // said before the detail, if any
  // Empty when there is no advice to give; the page then leaves out that part of the line.
  std::string_view todo;
  // Empty in rows about the pack as a whole; should such a finding be tied to a file, the page
  // puts "problem" there.
  std::string_view badge;
};

// The lines of -check and -check FOLDER, and of the walk.
constexpr std::array kWords = {
    Words{"pack is cut short", "", "download or copy the pack again", "cut short"},
    Words{"file data lies outside the package", "its data lies outside the pack file",
          "get the pack again: it is damaged", "damaged"},
    Words{"entry can not be unpacked", "can not be unpacked",
          "rename it in the pack folder and pack it again", "can not be unpacked"},
    Words{"file name is not UTF-8", "its name is not UTF-8 text, which Windows can not store",
          "rename it in the pack folder and pack it again", "bad name"},
    Words{"two entries unpack to the same file", "unpacks to the same file as",
          "rename one of them and pack again", "clash"},
    Words{"entry unpacks to a file where another needs a folder",
          "is a file where another needs a folder:", "rename one of them and pack again", "clash"},
    Words{"pack file name can not be unpacked", "the pack file's name can not be a folder name",
          "rename the pack file", ""},
    Words{"pack file name can not be unpacked on Windows",
          "on Windows the pack file's name can not be a folder name", "rename the pack file", ""},
    Words{"md5 does not match the file data", "its data is damaged (its md5 does not match)",
          "get the pack again", "damaged"},
    Words{"can not read file data", "could not be read", "", "unreadable"},
    Words{"names differ only in letter case",
          "differs only in letter case from the other file; Windows keeps only one of them:",
          "rename one of them", "letter case"},
    Words{"name can not be unpacked on Windows", "Windows can not hold this name", "rename it",
          "bad name on Windows"},
    Words{"name holds a backslash, a folder separator on Windows",
          "its name holds a backslash, a folder separator on Windows", "rename it", "backslash"},
    Words{"file data overlaps another entry", "its data overlaps that of",
          "pack the folder again with brimlow-pack", "overlaps"},
    Words{"file data overlaps the file table", "its data overlaps the pack's table of files",
          "pack the folder again with brimlow-pack", "overlaps"},
    Words{"file lies outside the pack's folder",
          "lies outside the pack's folder (packs/<id>/), where brimlow does not look",
          "pack the folder again with brimlow-pack", "outside"},
    Words{"pack has no metadata copy", "the pack has no copy of pack.json where brimlow reads it",
          "pack the folder again with brimlow-pack", ""},
    Words{"metadata copy can not be read", "the pack's copy of pack.json can not be read",
          "pack the folder again with brimlow-pack", "unreadable"},
    Words{"metadata copy does not parse", "the pack's copy of pack.json is not sound JSON",
          "pack the folder again with brimlow-pack", "bad JSON"},
    Words{"metadata copy id differs from the paths",
          "the id in the pack's copy of pack.json differs from the files' folder",
          "pack the folder again with brimlow-pack", "wrong id"},
    Words{"metadata copy is unpacked as a file",
          "the pack's copy of pack.json has a padded name and is unpacked as a file",
          "pack the folder again with brimlow-pack", "odd name"},
    Words{"resource paths differ only in letter case, Windows keeps one file",
          "differs only in letter case from another file; Windows keeps only one of them:",
          "rename one of them", "letter case"},
    Words{"two files have the same resource path", "has the same path in the pack as",
          "rename one of them", "clash"},
    Words{"name can not be used on Windows", "Windows can not hold this name", "rename it",
          "bad name on Windows"},
    Words{"invalid pack name", "the pack's name can not be used", "change \"name\" in pack.json",
          ""},
    Words{"error reading file", "could not be read", "", "unreadable"},
};

// What to do about a file that will not load, by its kind and the reason.
std::string_view loadTodo(std::string_view path, std::string_view reason) {
  // The reason is tested before the kind of file, so a JSON fault gets its own advice whatever the
  // path is. These two look at the start of the reason, the next one anywhere in it.
  if (reason.starts_with("JSON error")) return "correct the JSON at that line and column";
  if (reason.starts_with("JSON is not UTF-8")) return "save it again as UTF-8 text";
  if (reason.find("pack.json") != std::string_view::npos ||
      reason.find("member") != std::string_view::npos) {
    return "write the missing members into pack.json";
  }
  // Reached when the reason matched nothing above, so the advice depends on the format the path
  // names. Other kinds get no advice.
  switch (content::KindOf(path)) {
    case content::Kind::Png: return "open it in an image editor and export it as PNG";
    case content::Kind::Jpeg: return "open it in an image editor and save it as JPEG";
    case content::Kind::Webp: return "open it in an image editor and save it as WebP";
    default: return "";
  }
}

// Appends `text` after `separator`, or alone to an empty `out`.
void append(std::string& out, std::string_view separator, std::string_view text) {
  // Empty text adds no separator either, so a finding without a detail does not end in a stray
  // colon.
  if (text.empty()) return;
  if (!out.empty()) out.append(separator);
  out.append(text);
}

}  // namespace

// `w` starts out empty, so a field that a branch does not set stays empty and the page skips it or
// puts its own word there.
PlainWords Plain(const Finding& f, std::string_view other) {
  PlainWords w;
  // Handled ahead of the table, because its advice depends on the path and the reason and a fixed
  // row could not hold it. `other` plays no part here.
  if (f.message == "file will not load") {
    w.what = "will not load in brimlow: " + f.detail;
    w.todo = loadTodo(f.where, f.detail);
    w.badge = "will not load";
    return w;
  }
  for (const Words& known : kWords) {
    // The first row with this message wins, so a second row with the same message would never be
    // used.
    if (known.message != f.message) continue;
    // For "two entries unpack to the same file" with the other file `a/b.png` and no detail, this
    // gives "unpacks to the same file as a/b.png". A detail `d` would add ": d".
    w.what = known.what;
    append(w.what, " ", other);
    append(w.what, ": ", f.detail);
    w.todo = known.todo;
    w.badge = known.badge;
    return w;
  }
  // A message without a row still reaches the page, in the words of the log and without advice.
  w.what = f.message;
  append(w.what, " ", other);
  append(w.what, ": ", f.detail);
  // Lower levels are the more severe ones, so this takes in Error and whatever ranks above it.
  w.badge = f.level <= log::Level::Error ? "error" : "problem";
  return w;
}

}  // namespace brimlow::inspect
