// brimlow-inspect: lists a .brimlow_pack file (or a pack at the end of a
// self-contained executable), or checks it, without writing anything.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/platform/browser.h"
#include "internal/platform/console.h"
#include "internal/platform/fs.h"
#include "internal/utils/entry.h"
#include "internal/utils/flags.h"
#include "internal/utils/log.h"
#include "internal/utils/strict_args.h"
#include "pkg/inspect/check_folder.h"
#include "pkg/inspect/page.h"
#include "pkg/inspect/page_run.h"
#include "pkg/inspect/run.h"

namespace {

// The usage text and the option texts below are byte-exact, in the
// wording of the other two programs: the tests pin them. Change none of
// them by accident.
constexpr std::string_view kDescription =
    "Desc:\n"
    "\tLists the contents of a .brimlow_pack file, checks it, or compares it with a pack\n"
    "\tfolder, without unpacking it\n"
    "Usage:\n"
    "\tbrimlow-inspect [args] <.brimlow_pack file>\n"
    "Arguments:\n";

// Shown in place of the usage text when the program is double-clicked:
// the window that opens is for someone who drags and drops.
constexpr std::string_view kDoubleClicked =
    "brimlow-inspect lists what a .brimlow_pack file holds, or checks a pack folder before it\n"
    "is packed, without writing anything.\n"
    "\n"
    "Drag a .brimlow_pack file onto brimlow-inspect.exe to list it, or a pack folder to check "
    "it.\n"
    "From a terminal: brimlow-inspect -h\n"
    "\n";

struct Options {
  bool check = false;
  std::string compare;
  bool html = false;
  brimlow::entry::LogOptions log;
  bool json = false;
};

void defineOptions(brimlow::flags::FlagSet& flags, Options& o) {
  flags.Bool(
      &o.check, "check",
      "check the pack (or a pack folder, before packing it) for problems instead of listing it");
  flags.Bool(&o.check, "c", "alias of -check");
  flags.String(&o.compare, "compare",
               "compare the pack with the pack folder given as the value, as brimlow-pack "
               "would pack it, or with the older pack given as the value");
  flags.String(&o.compare, "d", "alias of -compare");
  flags.Bool(&o.html, "html",
             "write a page (HTML) that shows the pack or pack folder and its problems to "
             "standard output instead of listing it");
  flags.Bool(&o.html, "p", "alias of -html");
  brimlow::entry::DefineLogOptions(flags, o.log);
  flags.Bool(&o.json, "json",
             "list the pack, or the changes from an older pack, as one JSON document");
  flags.Bool(&o.json, "j", "alias of -json");
}

// Pages open in the system's default browser.
class BrowserViewer final : public brimlow::inspect::PageViewer {
 public:
  brimlow::Error Open(const std::string& path) override { return brimlow::fs::OpenInBrowser(path); }
};

bool isFolder(std::string_view arg) {
  const brimlow::Result<brimlow::fs::FileStat> st = brimlow::fs::Stat(arg);
  return !st.err && st.value.kind == brimlow::fs::Kind::Directory;
}

int run(int argc, char** argv) {
  namespace flags = brimlow::flags;

  brimlow::console::SetUp();
  Options o;
  flags::FlagSet fs;
  defineOptions(fs, o);
  const std::vector<std::string> commandLine = brimlow::console::CommandLineArgs(argc, argv);
  if (brimlow::entry::DoubleClicked(commandLine)) {
    return brimlow::entry::StartHelp(kDoubleClicked);
  }
  const flags::FlagSet::Parsed parsed = fs.Parse(commandLine);
  if (parsed.outcome != flags::FlagSet::Outcome::Ok) {
    return flags::ShowParseError(fs, parsed, kDescription);
  }
  const std::vector<std::string>& args = parsed.args;
  if (args.empty()) {
    return brimlow::entry::UsageError(fs, kDescription, "Error: Must provide a pack file");
  }
  // A script that gates on the exit status must not see a late -check read
  // as a listing: anything after the pack is refused. So is a pack and a
  // folder given the other way round.
  std::string extra = flags::ExtraArgumentError(fs, args, 1, "the pack");
  if (extra.empty() && !o.compare.empty() && isFolder(args[0]) && !isFolder(o.compare)) {
    extra = "-compare takes the folder: give the folder first, then the pack";
  }
  if (!extra.empty()) {
    flags::FlagSet::Parsed refused;
    refused.outcome = flags::FlagSet::Outcome::Failed;
    refused.message = std::move(extra);
    return flags::ShowParseError(fs, refused, kDescription);
  }

  const brimlow::entry::PackFile pack = brimlow::entry::ResolvePackFile(args[0]);
  // Dropped on the program: checked, with its page written beside it.
  const bool dropped = brimlow::entry::Dropped(commandLine, args);

  brimlow::inspect::LineCount lines;        // outlives the logger
  brimlow::inspect::PageFindings findings;  // outlives the logger
  // The page goes to standard output, the log then to standard error.
  const brimlow::log::LogScope root =
      o.html || dropped
          ? brimlow::log::NewRootLogger(o.log.debug, o.log.info, &lines, o.html ? stderr : stdout,
                                        &findings, brimlow::log::Level::Info)
          : brimlow::log::NewRootLogger(o.log.debug, o.log.info, &lines);
  brimlow::inspect::RunSettings settings;
  settings.packFile = pack.path;
  settings.packName = pack.name;
  // A folder dropped on the program is checked, as -check FOLDER: a pack
  // folder is listed by no other means.
  settings.check = o.check || (brimlow::entry::Dropped(commandLine, args) && isFolder(args[0]));
  settings.json = o.json;
  settings.compare = o.compare;
  settings.lines = &lines;
  settings.html = o.html;
  settings.findings = &findings;
  settings.root = root;
  settings.log = root.with("filename", pack.fileName);
  if (dropped) {
    BrowserViewer viewer;
    return brimlow::inspect::DropPage(settings, viewer);
  }
  return brimlow::inspect::Run(settings);
}

}  // namespace

int main(int argc, char** argv) {
  return brimlow::console::Finish(brimlow::entry::Guarded(run, argc, argv));
}
