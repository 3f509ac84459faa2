// brimlow-unpack: extracts a .brimlow_pack file (or a pack at the end of a
// self-contained executable) below <dest folder>/<pack name>/.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/path.h"
#include "internal/platform/console.h"
#include "internal/platform/fs.h"
#include "internal/platform/interrupt.h"
#include "internal/utils/ask.h"
#include "internal/utils/entry.h"
#include "internal/utils/flags.h"
#include "internal/utils/log.h"
#include "internal/utils/progress.h"
#include "internal/utils/wrong_drop.h"
#include "pkg/unpack/not_a_pack.h"
#include "pkg/unpack/run.h"
#include "pkg/unpack/spare_pack_folder.h"

namespace {

// The usage text, and the option texts below, are byte-exact as users and
// their scripts know them, misspellings included ("contesnts", "int he"):
// the tests pin them. Do not correct them.
constexpr std::string_view kDescription =
    "Desc:\n"
    "\tExtracts the contesnts of a .brimlow_pack file\n"
    "Usage:\n"
    "\tbrimlow-unpack [args] <.brimlow_pack file> <dest folder>\n"
    "Arguments:\n";

// Shown in place of the usage text when the program is double-clicked:
// the window that opens is for someone who drags and drops.
constexpr std::string_view kDoubleClicked =
    "brimlow-unpack takes a .brimlow_pack file apart into the files it holds.\n"
    "\n"
    "Drag a .brimlow_pack file onto brimlow-unpack.exe to unpack it; its files are written\n"
    "into a folder beside the pack.\n"
    "From a terminal: brimlow-unpack -h\n"
    "\n";

struct Options {
  brimlow::entry::LogOptions log;
  bool overwrite = false;
  bool riptex = false;
};

void defineOptions(brimlow::flags::FlagSet& flags, Options& o) {
  brimlow::entry::DefineLogOptions(flags, o.log);
  flags.Bool(&o.overwrite, "overwrite", "overwrite output files at dest");
  flags.Bool(&o.overwrite, "O", "alias of -overwrite");
  flags.Bool(&o.riptex, "riptex",
             "convert .tex files int he package to normal image formats (probably never needed)");
  flags.Bool(&o.riptex, "R", "alias of -riptex");
}

// A dropped file that is no pack is said in one line, kept for the wait
// for Enter. Returns whether it was refused.
bool refusedDrop(const std::string& dropped) {
  std::string wrong = brimlow::entry::WrongDropOnUnpack(dropped);
  if (wrong.empty()) wrong = brimlow::unpack::NotAPackDropped(dropped);
  if (wrong.empty()) return false;
  brimlow::console::WriteLine(wrong);
  brimlow::console::KeepFailureReason(wrong);
  return true;
}

// A pack dropped beside its own pack folder unpacks into a new folder, said
// on standard error, never over the folder.
void spareDroppedFolder(const std::string& dest, brimlow::entry::PackFile& pack) {
  if (std::string folder = brimlow::unpack::SparePackFolder(dest, pack.name); folder != pack.name) {
    brimlow::console::Write(stderr, brimlow::unpack::SparedLine(pack.name, folder) + "\n");
    pack.name = std::move(folder);
  }
}

// Asks on the console whether the files already in the folder are replaced.
bool askReplace(std::uint64_t files, std::string_view folder) {
  return brimlow::entry::AskYes("Replace " + brimlow::progress::Files(files) + " in " +
                                brimlow::log::ShowControls(folder) + "?");
}

int run(int argc, char** argv) {
  namespace flags = brimlow::flags;

  brimlow::console::SetUp();
  brimlow::interrupt::Install();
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
  flags::NoteLateOptions(fs, args);
  if (args.empty()) {
    return brimlow::entry::UsageError(fs, kDescription, "Error: Must provide a pack file");
  }
  // A pack dropped on the program is unpacked into the folder that holds it.
  const bool dropped = brimlow::entry::Dropped(commandLine, args);
  if (args.size() == 1 && !dropped) {
    return brimlow::entry::UsageError(fs, kDescription, "Error: Must provide a output folder");
  }

  if (dropped && refusedDrop(args[0])) return 1;

  brimlow::entry::PackFile pack = brimlow::entry::ResolvePackFile(args[0]);
  const std::string dest = dropped ? brimlow::path::Dir(pack.path) : args[1];
  if (dropped) spareDroppedFolder(dest, pack);

  const std::unique_ptr<brimlow::progress::Meter> meter =
      brimlow::progress::Meter::ForStandardError("unpacking");
  const brimlow::log::LogScope root =
      brimlow::log::NewRootLogger(o.log.debug, o.log.info, meter.get());

  const brimlow::Result<std::string> absOut = brimlow::fs::Abs(dest);
  if (absOut.err) {
    root.withError(absOut.err).fatal("could not get absolute path for dest folder");
    return 1;
  }

  brimlow::unpack::RunSettings settings;
  settings.packFile = pack.path;
  settings.packName = pack.name;
  settings.outPath = absOut.value;
  settings.overwrite = o.overwrite;
  settings.ripTextures = o.riptex;
  settings.meter = meter.get();
  settings.shownOutPath = dest;
  settings.root = root;
  // Dropped: no -overwrite could be typed, so the person is asked.
  if (dropped) settings.askReplace = askReplace;
  settings.log = root.with("filename", pack.fileName).with("outPath", absOut.value);
  return brimlow::unpack::Run(settings);
}

}  // namespace

int main(int argc, char** argv) {
  return brimlow::console::Finish(brimlow::entry::Guarded(run, argc, argv));
}
