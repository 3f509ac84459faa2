/*
 * Writes the HTML page of a pack or a pack folder, piece by piece, to a callback. WritePage sets
 * up a buffering Writer and a Page over it; Page::write ties the findings to their files, sorts
 * both, then emits the verdict, the problems, the files left out and the files by folder. Images
 * are embedded as base64 within a byte budget and data files show their first lines, so contents
 * are read while the page is being written. A file that can not be read then is logged, marked on
 * the page and counted, and that count is the result.
 */
#include <algorithm>
#include <memory>
#include <string>

#include "internal/base/base64.h"
#include "internal/content/content_head.h"
#include "internal/content/image_size.h"
#include "internal/utils/closing.h"
#include "internal/utils/progress.h"
#include "pkg/inspect/page.h"
#include "pkg/inspect/page_words.h"

namespace brimlow::inspect {

namespace {

// The page's one style sheet. The Content-Security-Policy lets in only this
// text, by its SHA-256 (kStyleHash; a test checks that they agree).
constexpr std::string_view kStyle =
    "body{font:15px/1.4 system-ui,sans-serif;margin:0 auto;max-width:70em;padding:1em;"
    "color:#222;background:#fafafa}"
    "h1{margin:.2em 0}h2{border-bottom:1px solid #ccc;margin-top:1.5em}"
    "h3{font-family:monospace;margin:1.2em 0 .4em}"
    "dl.about{display:grid;grid-template-columns:max-content auto;gap:.1em 1em;margin:.5em 0}"
    "dt{color:#666}dd{margin:0}"
    ".verdict{font-size:1.3em;font-weight:bold;padding:.4em .6em;border-radius:4px}"
    ".verdict.ok{background:#dfd;color:#050}.verdict.bad{background:#fdd;color:#800}"
    "ol.problems li{margin:.3em 0}.todo{color:#555}.todo::before{content:\" \\2014 \"}"
    ".name{font-family:monospace;overflow-wrap:anywhere}"
    ".grid{display:flex;flex-wrap:wrap;gap:.6em;align-items:flex-start}"
    ".item{background:#fff;border:1px solid #ddd;border-radius:4px;padding:.4em;width:11em;"
    "overflow-wrap:anywhere}"
    ".item.data,.item.other{width:100%;box-sizing:border-box}"
    ".item.bad{border:2px solid #c00}"
    ".item summary{list-style:none;cursor:zoom-in}"
    ".item summary::-webkit-details-marker{display:none}"
    ".item img{display:block;max-width:10.5em;max-height:10.5em;margin:auto;"
    "background:repeating-conic-gradient(#eee 0 25%,#fff 0 50%) 0 0/16px 16px}"
    ".item details[open]{position:fixed;inset:0;z-index:1;background:rgba(0,0,0,.85);"
    "overflow:auto;padding:1em}"
    ".item details[open] summary{cursor:zoom-out}"
    ".item details[open] img{max-width:none;max-height:none}"
    ".ph{height:8em;display:flex;align-items:center;justify-content:center;text-align:center;"
    "background:#eee;color:#555;font-size:.85em}"
    ".badge{display:inline-block;background:#c00;color:#fff;border-radius:3px;padding:0 .3em;"
    "font-size:.85em;font-weight:bold}"
    ".why{color:#800;font-size:.9em}.meta{color:#666;font-size:.85em}"
    "pre{background:#f4f4f4;padding:.4em;overflow:auto;max-height:14em;margin:.3em 0}"
    ".ok{color:#050}";
// Covers the exact bytes of kStyle. After any change there, even of one space, the hash must be
// computed anew, or browsers will ignore the style sheet.
constexpr std::string_view kStyleHash = "sha256-kn7wEqV0uXV5v38ppd2mYYcjJG4Lblf1Dic3pvnTpb0=";

// The output is handed on in pieces of about this size.
constexpr std::size_t kPiece = std::size_t{64} << 10;
// A data file shows this many of its first bytes, in at most kLines lines
// of at most kLineWidth bytes.
constexpr std::size_t kDataHead = 4096;
// Whichever limit is met first ends the preview: 12 lines of 160 bytes are 1,920 bytes, so a file
// of many lines usually stops here and one long line stops at kDataHead or is cut to kLineWidth.
constexpr std::size_t kLines = 12;
constexpr std::size_t kLineWidth = 160;
// Names of files left out beyond these are counted.
constexpr std::size_t kLeftOutShown = 1000;

// Only 1 takes the singular; 0 takes the plural.
std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return progress::Count(n) + " " + std::string(n == 1 ? one : many);
}

// Collects output and hands it on once kPiece is reached. The callback is held by reference and
// must outlive the Writer.
class Writer {
 public:
  explicit Writer(const std::function<void(std::string_view)>& out) : out_(out) {
    // 65,536 + 32,768 bytes: the buffer passes the flush mark before it is emptied, and the extra
    // half lets it do so without growing in the usual case.
    buf_.reserve(kPiece + kPiece / 2);
  }
  // Sends what is still buffered if the page is left early; after a full Page::write the buffer is
  // already empty and this does nothing.
  ~Writer() { flush(); }
  Writer& operator<<(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= kPiece) flush();
    return *this;
  }
  // Text from the pack, escaped.
  Writer& text(std::string_view s) { return *this << HtmlText(s); }
  // Lets the base64 encoder append in place. That goes past the size test in operator<<, so
  // whoever uses it should call flushFull afterwards.
  std::string& buffer() { return buf_; }
  void flush() {
    if (buf_.empty()) return;
    // The callback gets a view of buf_, which is cleared right after, so it must use or copy the
    // bytes before it returns.
    out_(buf_);
    buf_.clear();
  }
  void flushFull() {
    if (buf_.size() >= kPiece) flush();
  }

 private:
  const std::function<void(std::string_view)>& out_;
  std::string buf_;
};

// `a/b/c.png` gives `a/b`; a path without a slash gives an empty folder, which stands for the top
// of the pack.
std::string_view folderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}
std::string_view nameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view mimeOf(std::string_view path) {
  switch (content::KindOf(path)) {
    case content::Kind::Png: return "image/png";
    case content::Kind::Jpeg: return "image/jpeg";
    case content::Kind::Webp: return "image/webp";
    default: return "";
  }
}

// Serves for one page: the counters are not reset, so write() is to be called once. It keeps
// references to everything it is given, and it changes the findings by sorting them and setting
// their `item`.
class Page {
 public:
  Page(const log::LogScope& log, const PageHead& head, PageInput& input, PageFindings& findings,
       Writer& w)
      : log_(log), head_(head), input_(input), findings_(findings), w_(w) {}

  std::size_t write() {
    // Comes first because the rest leans on it: verdict() on notLoading_, problems() on each
    // `item`, findingsOf() on the sorted byItem_. Likewise order() must run before files().
    resolve();
    order();
    // The policy forbids scripts and loads from the network and lets in images only as data: URLs,
    // which is why pictures are embedded and not linked.
    w_ << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
       << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "img-src data:; style-src '"
       << kStyleHash << "'; base-uri 'none'; form-action 'none'\">\n"
       << "<meta name=\"referrer\" content=\"no-referrer\">\n"
       << "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
    w_.text(head_.title);
    // kStyle must stand between the style tags with nothing added, not even a newline, since the
    // browser hashes all of that text.
    w_ << " - brimlow-inspect</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    // The verdict is written before any content is read, so a read that fails later shows beside
    // its file and in the returned count.
    top();
    problems();
    leftOut();
    files();
    w_ << "</body>\n</html>\n";
    w_.flush();
    return unreadable_;
  }

 private:
  // Each finding tied to its file, sorted by file.
  void resolve() {
    for (Finding& f : findings_.problems) f.item = input_.ItemOf(f);
    // Makes two groups, errors first and warnings after. Being stable, the sort keeps the order of
    // the log within each group.
    std::stable_sort(findings_.problems.begin(), findings_.problems.end(),
                     [](const Finding& a, const Finding& b) {
                       if ((a.level <= log::Level::Error) != (b.level <= log::Level::Error)) {
                         return a.level <= log::Level::Error;
                       }
                       return false;
                     });
    // Holds positions in `problems`, so it can be built only after the sort above; reordering
    // `problems` later would make it point at the wrong findings.
    byItem_.resize(findings_.problems.size());
    for (std::size_t k = 0; k < byItem_.size(); ++k) byItem_[k] = static_cast<std::uint32_t>(k);
    // Stable again, so the findings of one item keep errors before warnings.
    std::stable_sort(byItem_.begin(), byItem_.end(), [&](std::uint32_t a, std::uint32_t b) {
      return findings_.problems[a].item < findings_.problems[b].item;
    });
    for (const Finding& f : findings_.problems) {
      // Findings tied to no file are not counted, since the verdict speaks of files.
      if (f.message == "file will not load" && f.item != kNoItem) ++notLoading_;
    }
  }

  // The files by folder, then name; the copy of pack.json first.
  void order() {
    const std::size_t n = input_.Count();
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<std::uint32_t>(i);
    // Two strings, because both paths are in use at once: with a single one, an input that builds
    // its paths there would overwrite the first with the second.
    std::string sa;
    std::string sb;
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
      const std::string_view pa = input_.Path(a, sa);
      const std::string_view pb = input_.Path(b, sb);
      const std::string_view fa = folderOf(pa);
      const std::string_view fb = folderOf(pb);
      // Comparing folders before names keeps each folder in one run, which files() needs to write
      // its heading once. `b.png`, `a/b/c.png` and `a/z.png` come out as `b.png`, `a/z.png`,
      // `a/b/c.png`; sorting whole paths would put subfolders among the files.
      if (fa != fb) return fa < fb;
      return nameOf(pa) < nameOf(pb);
    });
  }

  std::string shownPath(std::size_t item) {
    std::string scratch;
    return std::string(input_.Path(item, scratch));
  }

  // The other file a finding names, as shown.
  std::string otherOf(const Finding& f) {
    if (f.other.empty()) return "";
    // ItemOf takes a Finding, so the other file is put in the place of the main one to be looked
    // up. If it has no item, its path is shown as it was logged.
    Finding o;
    o.where = f.other;
    o.fileNum = f.otherNum;
    const std::size_t item = input_.ItemOf(o);
    return item == kNoItem ? f.other : shownPath(item);
  }

  // Splits the total into kinds. With 5 problems, 2 of them files that will not load and 1 an
  // image left out, 2 remain: "2 files will not load in brimlow, 1 image will be left out of the
  // pack and 2 other problems".
  std::string verdict() const {
    const std::uint64_t problems = findings_.errors + findings_.warnings;
    if (problems == 0) return progress::NoProblems(head_.files);
    std::vector<std::string> parts;
    std::uint64_t rest = problems;
    if (notLoading_ > 0) {
      parts.push_back(
          plural(notLoading_, "file will not load in brimlow", "files will not load in brimlow"));
      // The min keeps this unsigned subtraction from wrapping if the separate counts add up to
      // more than the total.
      rest -= std::min<std::uint64_t>(rest, notLoading_);
    }
    if (findings_.leftOutWarned > 0) {
      parts.push_back(plural(findings_.leftOutWarned, "image will be left out of the pack",
                             "images will be left out of the pack"));
      rest -= std::min<std::uint64_t>(rest, findings_.leftOutWarned);
    }
    if (rest > 0) {
      parts.push_back(parts.empty() ? plural(rest, "problem", "problems")
                                    : plural(rest, "other problem", "other problems"));
    }
    std::string s;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // The last part is joined with "and", earlier ones with a comma; the first gets no
      // separator.
      if (k > 0) s += k + 1 == parts.size() ? " and " : ", ";
      s += parts[k];
    }
    // Warnings alone do not bring a refusal, so the clause depends on errors only.
    if (findings_.errors > 0) {
      s += head_.folder ? "; brimlow-pack refuses the folder" : "; brimlow-unpack refuses the pack";
    }
    return s;
  }

  void top() {
    w_ << "<header>\n<h1>";
    w_.text(head_.title);
    w_ << "</h1>\n<dl class=\"about\">";
    // The key is written as it is and must be fixed text from this code; the value may come from
    // the pack and is escaped.
    const auto row = [&](std::string_view key, std::string_view value) {
      w_ << "<dt>" << key << "</dt><dd>";
      w_.text(value);
      w_ << "</dd>";
    };
    row(head_.folder ? "pack folder" : "pack file", head_.source);
    if (head_.hasMetadata) {
      row("name", head_.title);
      row("id", head_.id);
      row("version", head_.version);
      row("author", head_.author);
    } else {
      w_ << "<dt>pack.json</dt><dd>not read</dd>";
    }
    row("files", progress::Count(head_.files));
    row("total size", progress::Bytes(head_.bytes));
    w_ << "</dl>\n";
    // The same test as at the start of verdict(), so the colour agrees with the words.
    const bool ok = findings_.errors + findings_.warnings == 0;
    w_ << "<p class=\"verdict " << (ok ? "ok" : "bad") << "\" id=\"verdict\">"
       << HtmlText(verdict()) << "</p>\n</header>\n";
  }

  void problems() {
    if (findings_.problems.empty()) return;
    w_ << "<section id=\"problems\">\n<h2>Problems</h2>\n<ol class=\"problems\">\n";
    for (const Finding& f : findings_.problems) {
      const PlainWords p = Plain(f, otherOf(f));
      w_ << "<li class=\"" << (f.level <= log::Level::Error ? "error" : "warn") << "\">";
      if (f.item != kNoItem) {
        // The link leads to the id that item() gives the file's box, so both must build it from
        // the same index.
        w_ << "<a class=\"name\" href=\"#i" << std::to_string(f.item) << "\">";
        w_.text(shownPath(f.item));
        w_ << "</a>: ";
      } else if (!f.where.empty()) {
        w_ << "<span class=\"name\">";
        w_.text(f.where);
        w_ << "</span>: ";
      }
      w_.text(p.what);
      if (!p.todo.empty()) {
        w_ << "<span class=\"todo\">";
        w_.text(p.todo);
        w_ << "</span>";
      }
      w_ << "</li>\n";
      w_.flushFull();
    }
    w_ << "</ol>\n";
    // The list was capped while it was collected; the verdict still counts from the totals and can
    // name more problems than are listed.
    if (findings_.problemsDropped > 0) {
      w_ << "<p>" << plural(findings_.problemsDropped, "more problem is", "more problems are")
         << " not shown here; <code>brimlow-inspect -check</code> lists them all.</p>\n";
    }
    w_ << "</section>\n";
  }

  void leftOut() {
    if (findings_.leftOutCount == 0) return;
    w_ << "<section id=\"left-out\">\n<h2>Left out of the pack</h2>\n<p>"
       << plural(findings_.leftOutCount, "file is", "files are")
       << " not packed: brimlow-pack packs only .png, .jpg, .webp, .json, .brimlow_wall, "
          ".brimlow_tileset and .brimlow_tags files.</p>\n<ul>\n";
    std::size_t shown = 0;
    for (const Finding& f : findings_.leftOut) {
      if (shown++ == kLeftOutShown) break;
      w_ << "<li><span class=\"name\">";
      w_.text(f.where);
      w_ << "</span>";
      // Only files left out with a warning or worse get their reason beside them.
      if (f.level <= log::Level::Warn) {
        w_ << "<span class=\"todo\">";
        w_.text(f.detail);
        w_ << "</span>";
      }
      w_ << "</li>\n";
      w_.flushFull();
    }
    w_ << "</ul>\n";
    if (findings_.leftOutCount > shown) {
      w_ << "<p>and " << progress::Count(findings_.leftOutCount - shown) << " more</p>\n";
    }
    w_ << "</section>\n";
  }

  void files() {
    w_ << "<section id=\"files\">\n<h2>Files</h2>\n";
    // Needed besides `folder`: the top folder is an empty string, just like the initial value, so
    // without this flag the heading and grid for top files would be missing.
    bool open = false;
    std::string folder;
    std::string scratch;
    for (const std::uint32_t i : order_) {
      const std::string_view f = folderOf(input_.Path(i, scratch));
      if (!open || f != folder) {
        if (open) w_ << "</div>\n";
        folder = f;
        w_ << "<h3>";
        w_.text(folder.empty() ? "(top of the pack)" : folder + "/");
        w_ << "</h3>\n<div class=\"grid\">\n";
        open = true;
      }
      item(i);
      w_.flushFull();
    }
    if (open) w_ << "</div>\n";
    w_ << "</section>\n";
  }

  // The findings about item `i`.
  std::pair<std::size_t, std::size_t> findingsOf(std::size_t i) const {
    // A binary search, which works because byItem_ is sorted by item. The result is a half-open
    // range in byItem_: for the items 2, 2, 5, item 2 gives {0, 2} and item 3 gives {2, 2}, which
    // is empty.
    const auto lo = std::lower_bound(
        byItem_.begin(), byItem_.end(), i,
        [&](std::uint32_t k, std::size_t item) { return findings_.problems[k].item < item; });
    auto hi = lo;
    while (hi != byItem_.end() && findings_.problems[*hi].item == i) ++hi;
    return {static_cast<std::size_t>(lo - byItem_.begin()),
            static_cast<std::size_t>(hi - byItem_.begin())};
  }

  void item(std::size_t i) {
    const PageItem it = input_.Item(i);
    const auto [from, to] = findingsOf(i);
    bool notLoading = false;
    bool damaged = false;
    // These flags are gathered before anything is written, because image() and data() choose what
    // to show by them. The messages are compared with the exact log texts.
    for (std::size_t k = from; k < to; ++k) {
      const std::string& m = findings_.problems[byItem_[k]].message;
      if (m == "file will not load") notLoading = true;
      if (m == "md5 does not match the file data" || m == "can not read file data" ||
          m == "error reading file") {
        damaged = true;
      }
    }
    const bool bad = to > from;
    const char* kind = it.kind == PageItem::Kind::Image   ? "image"
                       : it.kind == PageItem::Kind::Other ? "other"
                                                          : "data";
    w_ << "<div class=\"item " << kind << (bad ? " bad" : "") << "\" id=\"i" << std::to_string(i)
       << "\">\n";
    std::string facts = progress::Bytes(it.size);
    if (it.kind == PageItem::Kind::Image) {
      // image() writes its own markup, so the picture comes above the name; its size comes back
      // for the line of facts, which is therefore written later.
      const content::Pixels px = image(i, it, notLoading, damaged);
      // A width of 0 means the size could not be found, and the facts then give only the bytes.
      if (px.width > 0) {
        facts += ", " + std::to_string(px.width) + " \u00d7 " + std::to_string(px.height) + " px";
      }
    }
    w_ << "<div class=\"name\">";
    w_.text(nameOf(it.path));
    w_ << "</div>\n<div class=\"meta\">" << facts;
    if (it.kind == PageItem::Kind::Metadata) {
      w_ << "; the copy of pack.json that brimlow reads first (" << HtmlText(it.path)
         << "), not unpacked";
    }
    w_ << "</div>\n";
    for (std::size_t k = from; k < to; ++k) {
      const Finding& f = findings_.problems[byItem_[k]];
      const PlainWords p = Plain(f, otherOf(f));
      w_ << "<div class=\"why\"><span class=\"badge\">";
      w_.text(p.badge.empty() ? "problem" : p.badge);
      w_ << "</span> ";
      w_.text(p.what);
      w_ << "</div>\n";
    }
    if (it.kind == PageItem::Kind::Data || it.kind == PageItem::Kind::Metadata) {
      // Either flag holds back the line that calls the JSON sound; the first lines of the file are
      // shown all the same.
      data(i, it, notLoading || damaged);
    }
    w_ << "</div>\n";
  }

  // The picture, or a placeholder; returns the image's size in pixels.
  content::Pixels image(std::size_t i, const PageItem& it, bool notLoading, bool damaged) {
    const bool loads = !notLoading && !damaged;
    std::unique_ptr<content::ImageSizeReader> size = content::NewImageSizeReader(it.path);
    // The budgets count file bytes, not the base64 text, which is a third longer: 300 bytes become
    // 400 characters. An image that does not fit takes nothing from the budget, so a smaller one
    // after it may still be shown.
    const bool fits = it.size <= kPageImageBudget && used_ + it.size <= kPageBudget;
    if (!it.readable) {
      w_ << "<div class=\"ph\">no data in the pack</div>\n";
      return {};
    }
    if (loads && fits && size) {
      // Charged before the read, so an image whose read fails has still used its share.
      used_ += it.size;
      w_ << "<details><summary><img alt=\"\" src=\"data:" << mimeOf(it.path) << ";base64,";
      base64::Encoder enc;
      bool sizing = true;
      const Error err = input_.Read(i, [&](std::span<const std::uint8_t> piece) {
        // Once the reader has its answer it is fed no more, but the read goes on because the
        // picture needs all its bytes.
        if (sizing) sizing = size->Feed(piece);
        enc.Add(piece, w_.buffer());
        w_.flushFull();
        return true;
      });
      // Writes the encoder's remaining characters even after a failed read, so that the attribute
      // and the tags are closed before unreadable() adds its own markup.
      enc.Finish(w_.buffer());
      w_ << "\"></summary></details>\n";
      if (err) unreadable(i, err);
      return size->Size();
    }
    Error err;
    if (size) {
      // Here only the size is wanted, so the reader's answer goes straight back and ends the read
      // as soon as it needs no more.
      err = input_.Read(i, [&](std::span<const std::uint8_t> piece) { return size->Feed(piece); });
    }
    w_ << "<div class=\"ph\">";
    if (notLoading) {
      w_ << "not shown: brimlow will not load it";
    } else if (damaged) {
      w_ << "not shown: its data is damaged";
    } else {
      w_ << "not shown: larger than the page shows (" << progress::Bytes(kPageImageBudget)
         << " an image, " << progress::Bytes(kPageBudget) << " a page)";
    }
    w_ << "</div>\n";
    // Reported after the placeholder is closed, so the message stands beside it and not inside.
    if (err) unreadable(i, err);
    return size ? size->Size() : content::Pixels{};
  }

  // The first lines, and the verdict on the JSON.
  void data(std::size_t i, const PageItem& it, bool fails) {
    if (!it.readable) return;
    std::string head;
    const Error err = input_.Read(i, [&](std::span<const std::uint8_t> piece) {
      // Takes no more than still fits in the 4,096 bytes: after a piece of 3,000, a piece of 2,000
      // adds 1,096, and the callback then stops the read.
      const std::size_t n = std::min(piece.size(), kDataHead - head.size());
      head.append(reinterpret_cast<const char*>(piece.data()), n);
      return head.size() < kDataHead;
    });
    // Leaves before the preview is opened, so a partly read file shows the error and none of its
    // lines.
    if (err) {
      unreadable(i, err);
      return;
    }
    w_ << "<pre>";
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at < head.size() && lines < kLines) {
      std::size_t end = head.find('\n', at);
      const bool whole = end != std::string::npos;
      // The last line may have no newline, because the file ends there or because the head was cut
      // off.
      if (!whole) end = head.size();
      std::string_view line = std::string_view(head).substr(at, end - at);
      // Drops the first half of a Windows line end, so it does not show as a control character.
      if (line.ends_with('\r')) line.remove_suffix(1);
      w_.text(line.substr(0, kLineWidth));
      if (line.size() > kLineWidth) w_ << " \u2026";
      w_ << "\n";
      ++lines;
      // `at` is the offset of the first byte not yet dealt with; stepping over the newline keeps
      // the loop from finding it again.
      at = whole ? end + 1 : end;
    }
    // Compared with the size of the file and not of the head, so the mark appears whichever limit
    // ended the preview: a single line of 10,000 bytes leaves `at` at 4,096.
    if (at < it.size) w_ << "\u2026\n";
    w_ << "</pre>\n";
    // Nothing is parsed here. The line rests on the check having reported no load or damage
    // finding for this file.
    if (!fails) w_ << "<div class=\"ok\">sound JSON</div>\n";
  }

  // Logs the failure, shows it in the file's box and counts it; the count later makes WritePageOut
  // return 1. It writes a block of its own, so open tags must be closed before the call.
  void unreadable(std::size_t i, const Error& err) {
    ++unreadable_;
    std::string scratch;
    log_.with("packedPath", input_.Path(i, scratch)).withError(err).error("can not read file data");
    w_ << "<div class=\"why\"><span class=\"badge\">unreadable</span> could not be read: ";
    w_.text(err.message());
    w_ << "</div>\n";
  }

  const log::LogScope& log_;
  const PageHead& head_;
  PageInput& input_;
  PageFindings& findings_;
  Writer& w_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint32_t> byItem_;  // into findings_.problems, by item
  // Files the check said will not load, set by resolve() and read by verdict().
  std::uint64_t notLoading_ = 0;
  std::uint64_t used_ = 0;  // image bytes the page carries
  std::size_t unreadable_ = 0;
};

}  // namespace

std::string HtmlText(std::string_view s) {
  // Control characters are made visible first, so whatever that puts in their place is escaped
  // below as well.
  const std::string shown = log::ShowControls(s);
  std::string out;
  out.reserve(shown.size());
  // Each character is looked at once, so the ampersand of an entity just added is not escaped
  // again. Both kinds of quote are covered, which lets the result stand inside attribute values
  // too.
  for (const char c : shown) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::size_t WritePage(const log::LogScope& log, const PageHead& head, PageInput& input,
                      PageFindings& findings, const std::function<void(std::string_view)>& out) {
  // Must be declared before `page`, which keeps a reference to it and is destroyed first.
  Writer w(out);
  Page page(log, head, input, findings, w);
  return page.write();
}

}  // namespace brimlow::inspect
