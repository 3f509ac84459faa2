// brimlow-pack: packs a pack folder into <pack name>.brimlow_pack.

#include <memory>
#include <string>
#include <string_view>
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
#include "pkg/pack/run.h"

namespace {

// The usage text, and the option texts below, are byte-exact as users and
// their scripts know them, misspellings included ("direcotry", "over
// writted"): the tests pin them. Do not correct them.
constexpr std::string_view kDescription =
    "Desc:\n"
    "\tPacks the contents of a directory to a .brimlow_pack file, there must be a valid pack.json "
    "in the direcotry\n"
    "Usage:\n"
    "\tbrimlow-pack [args] <input folder> <dest folder>\n"
    "\n"
    "\tBy default this program requires a pack.json to exist, it must either be created by "
    "brimlow or this program.\n"
    "\n"
    "\tTo create the pack.json use the -name (-N), -author (-A), and -version (-V) to set it's "
    "fields.\n"
    "\ta new pack ID will be generated every time these options are passed.\n"
    "\n"
    "\tif a pack.json already exists this will fail unless you pass -editpack (-E).\n"
    "\tall values of the existing pack.json will be overwrites, including the author if it is "
    "left blank.\n"
    "\n"
    "\tIf you only wish to generate the pack.json and not package the folder pass pass the "
    "-genpack (-G) flag.\n"
    "\t<dest folder> becomes optional and will be ignored in this case\n"
    "\n"
    "\t- if a package name, author, or version are specified; then package name and version can "
    "not be blank\n"
    "\t- passing in the name, author, and version will *ALWAYS* generate a new ID\n"
    "\t- by default the pack.json will not be over writted, pass -E | -editpack to do so\n"
    "\t- by default the pack in the dest folder will not be over written, pass -O | -overwrite "
    "to do so\n"
    "\n"
    "Arguments:\n";

// Shown in place of the usage text when the program is double-clicked:
// the window that opens is for someone who drags and drops.
constexpr std::string_view kDoubleClicked =
    "brimlow-pack makes one .brimlow_pack file, the pack brimlow loads, from a pack folder\n"
    "(a folder that holds pack.json).\n"
    "\n"
    "Drag a pack folder onto brimlow-pack.exe to pack it; the pack is written beside the "
    "folder.\n"
    "From a terminal: brimlow-pack -h\n"
    "\n";

struct Options {
  brimlow::entry::LogOptions log;
  bool overwrite = false;
  bool editpack = false;
  bool genpack = false;
  std::string name;
  std::string author;
  std::string version;
};

void defineOptions(brimlow::flags::FlagSet& flags, Options& o) {
  brimlow::entry::DefineLogOptions(flags, o.log);
  flags.Bool(&o.overwrite, "overwrite", "overwrite output files at dest");
  flags.Bool(&o.overwrite, "O", "alias of -overwrite");
  flags.String(&o.name, "name", "pack the package with the given name");
  flags.String(&o.name, "N", "alias of -name");
  flags.String(&o.author, "author", "pack the package with the given author");
  flags.String(&o.author, "A", "alias of -author");
  flags.String(&o.version, "version", "pack the package with the given version");
  flags.String(&o.version, "V", "alias of -version");
  flags.Bool(&o.editpack, "editpack", "overwrite the pack.json with the passed values");
  flags.Bool(&o.editpack, "E", "alias of -editpack");
  flags.Bool(&o.genpack, "genpack", "write the pack.json and exit");
  flags.Bool(&o.genpack, "G", "alias of -genpack");
}

// White space besides the ASCII one: NEL, NO-BREAK SPACE and the other
// Unicode space separators, in UTF-8.
constexpr std::string_view kUnicodeSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
constexpr std::string_view kASCIISpaces = " \t\n\v\f\r";

// Byte length of the white-space character that ends `s`, or 0.
std::size_t trailingSpace(std::string_view s) {
  if (s.empty()) return 0;
  if (kASCIISpaces.find(s.back()) != std::string_view::npos) return 1;
  for (std::string_view w : kUnicodeSpaces) {
    if (s.ends_with(w)) return w.size();
  }
  return 0;
}

// Byte length of the white-space character that starts `s`, or 0.
std::size_t leadingSpace(std::string_view s) {
  if (s.empty()) return 0;
  if (kASCIISpaces.find(s.front()) != std::string_view::npos) return 1;
  for (std::string_view w : kUnicodeSpaces) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

// Drops surrounding double quotes, then surrounding white space.
std::string trimPart(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  while (std::size_t n = leadingSpace(s)) s.remove_prefix(n);
  while (std::size_t n = trailingSpace(s)) s.remove_suffix(n);
  return std::string(s);
}

// The folders named on the command line, as the user wrote them.
struct Folders {
  std::string input;
  std::string output;
  // A folder dropped on the program goes into the folder that holds it.
  bool dropped = false;
};

// Reads the folders from the positional arguments. Returns the usage error
// to show instead, or "" when they are there.
std::string_view readFolders(const std::vector<std::string>& commandLine,
                             const std::vector<std::string>& args, bool genpack, Folders& f) {
  if (args.empty()) return "Error: Must provide a pack folder";
  if (args.size() >= 2) {
    f.input = args[0];
    f.output = args[1];
  } else if (const std::size_t quote = args[0].find('"'); quote != std::string::npos) {
    // A shell that kept a quoted pair together: `in" out` or `"in" "out"`.
    f.input = trimPart(std::string_view(args[0]).substr(0, quote));
    f.output = trimPart(std::string_view(args[0]).substr(quote + 1));
  } else if (genpack) {
    f.input = args[0];
  } else if (brimlow::entry::Dropped(commandLine, args)) {
    f.input = args[0];
    f.dropped = true;
  } else {
    return "Error: Must provide a output folder";
  }
  return "";
}

// The settings of the run but its logger and meter: the folders made
// absolute (a line on standard output for one that can not be) and the
// options.
brimlow::pack::RunSettings settingsFor(const Options& o, Folders& f) {
  brimlow::pack::RunSettings settings;
  const brimlow::Result<std::string> absInput = brimlow::fs::Abs(f.input);
  if (absInput.err) {
    brimlow::console::WriteLine("could not get absolute path for pack folder " +
                                absInput.err.message());
  }
  if (f.dropped) f.output = brimlow::path::Dir(absInput.value);
  const brimlow::Result<std::string> absOutput = brimlow::fs::Abs(f.output);
  if (absOutput.err && !o.genpack) {
    brimlow::console::WriteLine("could not get absolute path for dest folder " +
                                absOutput.err.message());
  }
  settings.input = absInput.value;
  settings.output = absOutput.value;
  settings.name = o.name;
  settings.author = o.author;
  settings.version = o.version;
  settings.overwrite = o.overwrite;
  settings.editpack = o.editpack;
  settings.genpack = o.genpack;
  settings.shownOutput = f.output;
  settings.shownInput = f.input;
  return settings;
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
  flags::NoteLateOptions(fs, parsed.args);

  Folders folders;
  if (const std::string_view error = readFolders(commandLine, parsed.args, o.genpack, folders);
      !error.empty()) {
    return brimlow::entry::UsageError(fs, kDescription, error);
  }
  if (folders.dropped) {
    if (const std::string wrong = brimlow::entry::WrongDropOnPack(folders.input); !wrong.empty()) {
      brimlow::console::WriteLine(wrong);
      brimlow::console::KeepFailureReason(wrong);
      return 1;
    }
  }
  brimlow::pack::RunSettings settings = settingsFor(o, folders);
  const std::unique_ptr<brimlow::progress::Meter> meter =
      brimlow::progress::Meter::ForStandardError("packing");
  const brimlow::log::LogScope root =
      brimlow::log::NewRootLogger(o.log.debug, o.log.info, meter.get());
  settings.meter = meter.get();
  // Dropped: no -overwrite could be typed, so the person is asked.
  if (folders.dropped) {
    settings.askReplace = [](std::string_view packFile) {
      return brimlow::entry::AskYes("Replace " + brimlow::log::ShowControls(packFile) + "?");
    };
  }
  settings.log = root.with("path", settings.input).with("outPackagePath", settings.output);
  return brimlow::pack::Run(settings);
}

}  // namespace

int main(int argc, char** argv) {
  return brimlow::console::Finish(brimlow::entry::Guarded(run, argc, argv));
}
