// brimlow-inspect: lists a .brimlow_pack file (or a pack at the end of a
// self-contained executable), or checks it, without writing anything.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/platform/console.h"
#include "internal/utils/entry.h"
#include "internal/utils/flags.h"
#include "internal/utils/log.h"
#include "internal/utils/strict_args.h"
#include "pkg/inspect/check_folder.h"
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

struct Options {
  bool check = false;
  std::string compare;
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
  brimlow::entry::DefineLogOptions(flags, o.log);
  flags.Bool(&o.json, "json",
             "list the pack, or the changes from an older pack, as one JSON document");
  flags.Bool(&o.json, "j", "alias of -json");
}

int run(int argc, char** argv) {
  namespace flags = brimlow::flags;

  brimlow::console::SetUp();
  Options o;
  flags::FlagSet fs;
  defineOptions(fs, o);
  const flags::FlagSet::Parsed parsed = fs.Parse(brimlow::console::CommandLineArgs(argc, argv));
  if (parsed.outcome != flags::FlagSet::Outcome::Ok) {
    return flags::ShowParseError(fs, parsed, kDescription);
  }
  const std::vector<std::string>& args = parsed.args;
  if (args.empty()) {
    return brimlow::entry::UsageError(fs, kDescription, "Error: Must provide a pack file");
  }
  // A script that gates on the exit status must not see a late -check read
  // as a listing: anything after the pack is refused.
  if (std::string extra = flags::ExtraArgumentError(fs, args, 1, "the pack"); !extra.empty()) {
    flags::FlagSet::Parsed refused;
    refused.outcome = flags::FlagSet::Outcome::Failed;
    refused.message = std::move(extra);
    return flags::ShowParseError(fs, refused, kDescription);
  }

  const brimlow::entry::PackFile pack = brimlow::entry::ResolvePackFile(args[0]);

  brimlow::inspect::LineCount lines;  // outlives the logger
  const brimlow::log::LogScope root = brimlow::log::NewRootLogger(o.log.debug, o.log.info, &lines);
  brimlow::inspect::RunSettings settings;
  settings.packFile = pack.path;
  settings.packName = pack.name;
  settings.check = o.check;
  settings.json = o.json;
  settings.compare = o.compare;
  settings.lines = &lines;
  settings.root = root;
  settings.log = root.with("filename", pack.fileName);
  return brimlow::inspect::Run(settings);
}

}  // namespace

int main(int argc, char** argv) {
  return brimlow::console::Finish(brimlow::entry::Guarded(run, argc, argv));
}
