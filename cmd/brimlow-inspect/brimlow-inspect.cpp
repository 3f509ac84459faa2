// brimlow-inspect: lists a .brimlow_pack file (or a pack at the end of a
// self-contained executable), or checks it, without writing anything.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "internal/utils/console.h"
#include "internal/utils/flags.h"
#include "internal/utils/fs.h"
#include "internal/utils/log.h"
#include "internal/utils/path.h"
#include "pkg/inspect/run.h"

namespace {

// The usage text and the option texts below are byte-exact, in the
// wording of the other two programs: the tests pin them. Change none of
// them by accident.
constexpr std::string_view kDescription =
    "Desc:\n"
    "\tLists the contents of a .brimlow_pack file, or checks it, without unpacking it\n"
    "Usage:\n"
    "\tbrimlow-inspect [args] <.brimlow_pack file>\n"
    "Arguments:\n";

struct Options {
  bool check = false;
  bool debug = false;
  bool info = false;
  bool json = false;
};

void defineOptions(brimlow::flags::FlagSet& flags, Options& o) {
  flags.Bool(&o.check, "check", "check the pack for problems instead of listing it");
  flags.Bool(&o.check, "c", "alias of -check");
  flags.Bool(&o.debug, "debug", "output Debug level log messages?");
  flags.Bool(&o.debug, "vv", "alias of -debug");
  flags.Bool(&o.info, "info", "output Info level log messages?");
  flags.Bool(&o.info, "v", "alias of -info");
  flags.Bool(&o.json, "json", "list the pack as one JSON document");
  flags.Bool(&o.json, "j", "alias of -json");
}

int run(int argc, char** argv) {
  namespace flags = brimlow::flags;
  namespace path = brimlow::path;

  brimlow::console::SetUp();
  Options o;
  flags::FlagSet fs;
  defineOptions(fs, o);
  const std::vector<std::string> args =
      flags::ParseOrExit(fs, brimlow::console::CommandLineArgs(argc, argv), kDescription);
  if (args.empty()) {
    brimlow::console::WriteLine("Error: Must provide a pack file");
    flags::UsageAndExit(fs, kDescription);
  }

  const brimlow::Result<std::string> absPack = brimlow::fs::Abs(args[0]);
  if (absPack.err) {
    brimlow::console::WriteLine("could not get absolute path for packfile " +
                                absPack.err.message());
  }
  const std::string packFileName = path::Base(absPack.value);
  const std::string packName =
      packFileName.substr(0, packFileName.size() - path::Ext(packFileName).size());

  const brimlow::log::LogScope root = brimlow::log::NewRootLogger(o.debug, o.info);
  brimlow::inspect::RunSettings settings;
  settings.packFile = absPack.value;
  settings.packName = packName;
  settings.check = o.check;
  settings.json = o.json;
  settings.root = root;
  settings.log = root.with("filename", packFileName);
  return brimlow::inspect::Run(settings);
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing is meant to throw; should anything still, it ends the run as
  // every other failure does.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    brimlow::log::NewRootLogger(false, false)
        .withError(brimlow::Error(e.what()))
        .fatal("unexpected failure");
  } catch (...) {
    brimlow::log::NewRootLogger(false, false).fatal("unexpected failure");
  }
}
