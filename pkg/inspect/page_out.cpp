// Where the page goes: standard output, or a file beside what was dropped.

#include <cstdio>

#include "internal/base/path.h"
#include "internal/platform/console.h"
#include "internal/platform/fs.h"
#include "internal/platform/pending_file.h"
#include "internal/utils/ask.h"
#include "internal/utils/closing.h"
#include "pkg/inspect/page_run.h"

namespace brimlow::inspect {

// WritePage hands the page over in pieces and returns how many files it could not read. Both
// destinations turn a count above zero into status 1, even when the check itself found nothing.
int WritePageOut(const RunSettings& settings, const PageHead& head, PageInput& input, int status) {
  PageFindings none;
  // WritePage sorts the findings and writes into them, so it needs an object to work on even when
  // the caller gave none.
  PageFindings& findings = settings.findings != nullptr ? *settings.findings : none;
  // As -check says it on a terminal.
  if (findings.errors + findings.warnings == 0 && console::IsTerminal(stderr)) {
    // Goes to stderr, because stdout may be carrying the page itself.
    console::Write(stderr, progress::NoProblems(head.files) + "\n");
  }
  if (settings.pageFile.empty()) {
    const std::size_t unreadable =
        WritePage(settings.log, head, input, findings,
                  [](std::string_view piece) { console::Write(stdout, piece); });
    return unreadable > 0 ? 1 : status;
  }
  const log::LogScope l = settings.root.with("pagePath", settings.pageFile);
  Result<fs::PendingFile> page = fs::PendingFile::Create(settings.pageFile, 0666);
  if (page.err) {
    l.withError(page.err).error("can not create the page");
    l.fatal("failed to write the page");
    return 1;
  }
  // The callback has no way to return an error, so the first failure is kept here and later pieces
  // are skipped. WritePage still runs to its end, so unreadable files are logged all the same.
  Error writeErr;
  const std::size_t unreadable =
      WritePage(settings.log, head, input, findings, [&](std::string_view piece) {
        if (!writeErr) writeErr = page.value.file().WriteAll(piece.data(), piece.size());
      });
  // Commit runs only when no piece failed, and its own error then takes the same way out as a
  // failed write.
  if (!writeErr) writeErr = page.value.Commit();
  if (writeErr) {
    l.withError(writeErr).error("can not write the page");
    l.fatal("failed to write the page");
    return 1;
  }
  console::WriteLine("the page is at " + log::ShowControls(settings.pageFile));
  // By now the page is committed, so a viewer that fails changes what is printed but not the
  // status.
  if (settings.viewer != nullptr) {
    if (const Error err = settings.viewer->Open(settings.pageFile)) {
      console::WriteLine("could not open it in the browser (" + err.message() +
                         "): open it from its folder");
    }
  }
  return unreadable > 0 ? 1 : status;
}

std::string DroppedPagePath(const std::string& dropped, bool folder) {
  // Separators at the end go first, so the folder `/a/tiles/` gives `/a/tiles.html` and not
  // `/a/tiles/.html`. A path of one character is left alone.
  std::string p = dropped;
  while (p.size() > 1 && path::IsSeparator(p.back())) p.pop_back();
  if (!folder) {
    // Only a file loses its extension: a folder `v1.2` gives `v1.2.html`.
    const std::string ext = path::Ext(p);
    p.resize(p.size() - ext.size());
  }
  return p + ".html";
}

int DropPage(const RunSettings& settings, PageViewer& viewer) {
  const Result<fs::FileStat> st = fs::Stat(settings.packFile);
  const bool folder = !st.err && st.value.kind == fs::Kind::Directory;
  RunSettings page = settings;
  page.html = true;
  page.pageFile = DroppedPagePath(settings.packFile, folder);
  page.viewer = &viewer;
  // Lstat does not follow links, so a symbolic link whose target is gone also counts as something
  // to ask about.
  if (!fs::Lstat(page.pageFile).err &&
      !entry::AskYes("Replace " + log::ShowControls(path::Base(page.pageFile)) + "?")) {
    // Checked as before, without a page.
    page.html = false;
    page.check = true;
    // With the name cleared here, the message below has to derive it again from packFile.
    page.pageFile.clear();
    const int status = Run(page);
    console::WriteLine("kept " +
                       log::ShowControls(path::Base(DroppedPagePath(settings.packFile, folder))) +
                       " as it was: no page written");
    return status;
  }
  return Run(page);
}

}  // namespace brimlow::inspect
