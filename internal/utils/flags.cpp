/*
 * Parses command-line options into variables the caller owns, and prints the usage text. Bool and
 * String register a name with a pointer to its target, so the targets must outlive the set. Parse
 * then walks the arguments, writes through those pointers, and returns an outcome, a message and
 * the arguments left over. Registration has to come before Parse, which refuses names it cannot
 * find.
 */
#include "internal/utils/flags.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "internal/platform/console.h"
#include "internal/utils/log.h"

namespace brimlow::flags {
namespace {

// The spellings a boolean option accepts after "=".
bool ParseBool(std::string_view text, bool* value) {
  // Only these exact spellings count: "yes", "tRUE" and the empty text of "-v=" are refused, and
  // `*value` then keeps what it had.
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "false", "FALSE", "False"};
  if (std::find(kTrue.begin(), kTrue.end(), text) != kTrue.end()) {
    *value = true;
    return true;
  }
  if (std::find(kFalse.begin(), kFalse.end(), text) != kFalse.end()) {
    *value = false;
    return true;
  }
  return false;
}

// Continues every further line of a help text under the first one.
std::string IndentUsage(std::string_view usage) {
  std::string out;
  for (char c : usage) {
    out += c;
    // The same indent that Defaults puts before the first help line, so that they line up.
    if (c == '\n') out += "    \t";
  }
  return out;
}

void WriteAll(std::FILE* f, std::string_view text) { console::Write(f, text); }

}  // namespace

void FlagSet::Bool(bool* target, std::string name, std::string usage) {
  // Exactly one of the two targets is set; Parse and Defaults tell a switch from a text option by
  // which one it is.
  flags_.push_back(Flag{std::move(name), std::move(usage), target, nullptr});
}

void FlagSet::String(std::string* target, std::string name, std::string usage) {
  flags_.push_back(Flag{std::move(name), std::move(usage), nullptr, target});
}

const FlagSet::Flag* FlagSet::find(std::string_view name) const {
  for (const Flag& f : flags_) {
    // If a name is registered twice, the first one is found.
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string FlagSet::LateOptionsNote(const std::vector<std::string>& positional) const {
  std::vector<std::string_view> late;
  for (const std::string& arg : positional) {
    std::string_view name = arg;
    if (!name.starts_with('-')) continue;
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    name = name.substr(0, name.find('='));
    // Only names this set knows are reported, so a file name that merely starts with a dash gives
    // no note. The argument is kept as typed, with its dashes and value.
    if (!name.empty() && find(name) != nullptr) late.push_back(arg);
  }
  if (late.empty()) return "";
  std::string note = "note: ";
  for (std::size_t i = 0; i < late.size(); ++i) {
    // Three late options read "-a, -b and -c".
    if (i > 0) note += i + 1 == late.size() ? " and " : ", ";
    note += log::ShowControls(late[i]);
  }
  note += late.size() == 1 ? " was not read as an option" : " were not read as options";
  return note + "; options must come first, before the folder and file names";
}

FlagSet::Parsed FlagSet::Parse(const std::vector<std::string>& args) const {
  Parsed result;
  std::size_t next = 0;
  // Every way out goes through here, and `next` decides what is left over: everything from that
  // index on. Targets written before a failure stay written.
  auto finish = [&](Outcome outcome, std::string message) {
    result.outcome = outcome;
    result.message = std::move(message);
    result.args.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
    return result;
  };

  while (next < args.size()) {
    const std::string& s = args[next];
    // The first argument that is no option ends the parsing, so in "in -v" the "-v" is left over.
    // An empty argument and a lone "-" count as such too.
    if (s.size() < 2 || s[0] != '-') break;
    std::size_t dashes = 1;
    if (s[1] == '-') {
      if (s.size() == 2) {  // "--" ends the options
        ++next;
        break;
      }
      dashes = 2;
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return finish(Outcome::Failed, "bad flag syntax: " + s);
    }
    ++next;

    bool hasValue = false;
    std::string value;
    // Splits at the first "=": "-name=a=b" gives "a=b". "-name=" gives an empty value that still
    // counts as given, so the next argument is not taken for it.
    if (auto eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }

    const Flag* flag = find(name);
    if (flag == nullptr) {
      // Reached only when the program registered no option of that name itself.
      if (name == "help" || name == "h") return finish(Outcome::Help, "");
      return finish(Outcome::Failed, "flag provided but not defined: -" + name);
    }

    // A switch takes a value only after "=": "-v false" turns it on and leaves "false" as the
    // first positional argument.
    if (flag->boolTarget != nullptr) {
      if (!hasValue) {
        *flag->boolTarget = true;
      } else if (!ParseBool(value, flag->boolTarget)) {
        return finish(Outcome::Failed, "invalid boolean value " + log::Quote(value) + " for -" +
                                           name + ": parse error");
      }
      continue;
    }

    // The next argument is taken whatever it looks like: "-name -v" sets the text to "-v" and does
    // not turn on the switch.
    if (!hasValue && next < args.size()) {
      value = args[next++];
      hasValue = true;
    }
    if (!hasValue) return finish(Outcome::Failed, "flag needs an argument: -" + name);
    *flag->stringTarget = std::move(value);
  }
  return finish(Outcome::Ok, "");
}

std::string FlagSet::Defaults() const {
  // Sorts pointers, so the registered order in `flags_` stays as it is.
  std::vector<const Flag*> sorted;
  sorted.reserve(flags_.size());
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string out;
  for (const Flag* f : sorted) {
    // "  -v" is 4 characters long and fits the short form below; "  -n string" is 11, so its help
    // starts on a new line.
    std::string entry = "  -" + f->name;
    if (f->stringTarget != nullptr) entry += " string";
    // A one-letter switch keeps its help text on the same line.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    entry += IndentUsage(f->usage);
    entry += '\n';
    out += entry;
  }
  return out;
}

int ShowParseError(const FlagSet& flags, const FlagSet::Parsed& parsed,
                   std::string_view description, std::FILE* out, std::FILE* err) {
  // A request for help prints no message, but it gets the same usage text and status as a failure.
  if (parsed.outcome == FlagSet::Outcome::Failed) {
    WriteAll(err, parsed.message + "\n");
    console::KeepFailureReason(parsed.message);
  }
  return ShowUsage(flags, description, out, err);
}

void NoteLateOptions(const FlagSet& flags, const std::vector<std::string>& positional) {
  // Redirected standard error gets no note.
  if (!console::IsTerminal(stderr)) return;
  const std::string note = flags.LateOptionsNote(positional);
  if (!note.empty()) console::Write(stderr, note + "\n");
}

int ShowUsage(const FlagSet& flags, std::string_view description, std::FILE* out, std::FILE* err) {
  // The two parts go to different streams: the description to `out`, the option list to `err`.
  WriteAll(out, description);
  WriteAll(err, flags.Defaults());
  return kUsageStatus;
}

}  // namespace brimlow::flags
