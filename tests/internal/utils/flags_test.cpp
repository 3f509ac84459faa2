/*
 * Pins down how command-line options are parsed, listed and reported, using an option set bound to
 * a local Options struct. MakeFlags ties each option name to a field, Parse writes through those
 * ties, and State turns the fields back into one line of text that a table row can compare.
 * ParseTest runs the table of accepted and rejected forms; the other tests build small sets of
 * their own, reuse MakeFlags, or go through RunUsage, which captures what ShowParseError prints.
 * An Options object has to outlive the parsing done with the FlagSet made from it.
 */
#include "internal/utils/flags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace brimlow::flags {
namespace {

// A made-up option set with what the programs' lists have: booleans and
// strings, each with a one- or two-letter alias, upper- and lower-case
// names, and a name that is the start of another. The programs' own lists
// are checked end to end.
struct Options {
  bool loud = false;
  bool quiet = false;
  bool force = false;
  std::string title;
  std::string owner;
};

// The set holds the addresses of o's fields, so parsing changes o and must not happen after o is
// gone. A long name and its alias get the same address, so whichever comes last on the command
// line wins: -T a -title b leaves title at b.
FlagSet MakeFlags(Options& o) {
  FlagSet set;
  set.Bool(&o.loud, "loud", "say more");
  set.Bool(&o.loud, "ll", "alias of -loud");
  set.Bool(&o.quiet, "quiet", "say less");
  set.Bool(&o.quiet, "q", "alias of -quiet");
  set.Bool(&o.force, "force", "replace what is there");
  set.Bool(&o.force, "F", "alias of -force");
  set.String(&o.title, "title", "the title to give");
  set.String(&o.title, "T", "alias of -title");
  set.String(&o.owner, "owner", "the owner to name");
  set.String(&o.owner, "W", "alias of -owner");
  return set;
}

// The options that differ from their zero value, e.g. "loud title=x".
std::string State(const Options& o) {
  std::string out;
  // The space goes in front of a part once out holds something, so there is none at either end:
  // loud and then title=x give "loud title=x".
  auto add = [&out](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  if (o.loud) add("loud");
  if (o.quiet) add("quiet");
  if (o.force) add("force");
  if (!o.title.empty()) add("title=" + o.title);
  if (!o.owner.empty()) add("owner=" + o.owner);
  return out;
}

// For a failed parse, rest and state still count: they show how far parsing got before it stopped.
struct ParseCase {
  const char* title;
  std::vector<std::string> args;
  FlagSet::Outcome outcome;
  std::string message;
  std::vector<std::string> rest;  // positional arguments left
  std::string state;              // as State() prints it
};

using O = FlagSet::Outcome;

// A bare boolean leaves the next argument alone, while a string without = takes it, even one with
// a dash. An argument with bad syntax stays in rest, but an undefined option, a bad boolean or a
// help request is consumed: -quiet -nope -loud leaves just -loud, and quiet stays set because
// earlier options are not rolled back. An undefined option is reported with one dash and without
// its value, so --x=1 becomes -x.
const ParseCase kParseCases[] = {
    {"bare bool", {"-loud", "in"}, O::Ok, "", {"in"}, "loud"},
    {"two dashes", {"--loud", "--title", "x"}, O::Ok, "", {}, "loud title=x"},
    {"alias shares storage", {"-ll", "-F"}, O::Ok, "", {}, "loud force"},
    {"bool with value", {"-loud", "-loud=false", "-q=T"}, O::Ok, "", {}, "quiet"},
    {"string with equals", {"-title=Stone", "in", "out"}, O::Ok, "", {"in", "out"}, "title=Stone"},
    {"string keeps later equals", {"-W=a=b"}, O::Ok, "", {}, "owner=a=b"},
    {"string set empty", {"-title", "x", "-title=", "in"}, O::Ok, "", {"in"}, ""},
    {"string takes next arg even with dash", {"-title", "-loud"}, O::Ok, "", {}, "title=-loud"},
    {"later value wins across alias", {"-T", "a", "-title", "b"}, O::Ok, "", {}, "title=b"},
    {"option after positional stays positional",
     {"in", "out", "-F"},
     O::Ok,
     "",
     {"in", "out", "-F"},
     ""},
    {"lone dash is positional", {"-", "-loud"}, O::Ok, "", {"-", "-loud"}, ""},
    {"empty arg is positional", {"", "-loud"}, O::Ok, "", {"", "-loud"}, ""},
    {"double dash ends options", {"-q", "--", "-loud", "--"}, O::Ok, "", {"-loud", "--"}, "quiet"},
    {"no args", {}, O::Ok, "", {}, ""},
    {"bad bool",
     {"-loud=yes"},
     O::Failed,
     "invalid boolean value \"yes\" for -loud: parse error",
     {},
     ""},
    {"empty bool", {"-F="}, O::Failed, "invalid boolean value \"\" for -F: parse error", {}, ""},
    {"bad bool quoted",
     {"-q=a\"b\\\n"},
     O::Failed,
     "invalid boolean value \"a\\\"b\\\\\\n\" for -q: parse error",
     {},
     ""},
    {"undefined",
     {"-quiet", "-nope", "-loud"},
     O::Failed,
     "flag provided but not defined: -nope",
     {"-loud"},
     "quiet"},
    {"undefined with value", {"--x=1"}, O::Failed, "flag provided but not defined: -x", {}, ""},
    {"missing argument",
     {"-loud", "-title"},
     O::Failed,
     "flag needs an argument: -title",
     {},
     "loud"},
    {"three dashes", {"---x", "in"}, O::Failed, "bad flag syntax: ---x", {"---x", "in"}, ""},
    {"equals first", {"-=x"}, O::Failed, "bad flag syntax: -=x", {"-=x"}, ""},
    {"two dashes then equals", {"--=x"}, O::Failed, "bad flag syntax: --=x", {"--=x"}, ""},
    {"short help", {"-h", "in"}, O::Help, "", {"in"}, ""},
    {"long help", {"--help"}, O::Help, "", {}, ""},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, SetsTargetsAndLeavesPositionals) {
  const ParseCase& c = GetParam();
  Options o;
  // The set is a temporary that ends with this statement; its effects are read afterwards from o
  // and parsed.
  FlagSet::Parsed parsed = MakeFlags(o).Parse(c.args);
  EXPECT_EQ(parsed.outcome, c.outcome);
  EXPECT_EQ(parsed.message, c.message);
  EXPECT_EQ(parsed.args, c.rest);
  EXPECT_EQ(State(o), c.state);
}

INSTANTIATE_TEST_SUITE_P(Forms, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& param) {
                           std::string name;
                           for (const char* p = param.param.title; *p != '\0'; ++p) {
                             // GoogleTest accepts letters, digits and underscores in a test name,
                             // so "bad bool" becomes bad_bool. Titles must still differ after this
                             // mapping, since duplicate names are refused. The cast matters
                             // because isalnum is undefined for negative char values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(FlagsTest, EveryBoolSpellingIsAccepted) {
  for (const char* text : {"1", "t", "T", "true", "TRUE", "True"}) {
    // Starting from the opposite of the expected value makes an untouched target fail the test;
    // the false spellings below start from true for the same reason.
    bool b = false;
    FlagSet set;
    set.Bool(&b, "b", "");
    EXPECT_EQ(set.Parse({std::string("-b=") + text}).outcome, O::Ok) << text;
    EXPECT_TRUE(b) << text;
  }
  for (const char* text : {"0", "f", "F", "false", "FALSE", "False"}) {
    bool b = true;
    FlagSet set;
    set.Bool(&b, "b", "");
    EXPECT_EQ(set.Parse({std::string("-b=") + text}).outcome, O::Ok) << text;
    EXPECT_FALSE(b) << text;
  }
  // Matching is exact: mixed case, other numbers and a leading space are all refused.
  for (const char* text : {"yes", "tRUE", "2", " true"}) {
    bool b = false;
    FlagSet set;
    set.Bool(&b, "b", "");
    EXPECT_EQ(set.Parse({std::string("-b=") + text}).outcome, O::Failed) << text;
  }
}

// Without a definition -h gives the Help outcome, as the table above shows; defining the name
// takes precedence over that.
TEST(FlagsTest, DefinedHelpOptionIsAnOrdinaryOption) {
  bool help = false;
  FlagSet set;
  set.Bool(&help, "h", "help");
  FlagSet::Parsed parsed = set.Parse({"-h"});
  EXPECT_EQ(parsed.outcome, O::Ok);
  EXPECT_TRUE(help);
}

TEST(FlagsTest, DefaultsListsEveryOptionSortedByName) {
  Options o;
  // Names sort by byte value, so the capitals F, T and W precede the lower-case names. The help
  // text follows on the same line, after a tab, just for a one-letter boolean. A longer name such
  // as ll, or a string option such as T, puts it on a line of its own.
  const std::string expected =
      "  -F\talias of -force\n"
      "  -T string\n    \talias of -title\n"
      "  -W string\n    \talias of -owner\n"
      "  -force\n    \treplace what is there\n"
      "  -ll\n    \talias of -loud\n"
      "  -loud\n    \tsay more\n"
      "  -owner string\n    \tthe owner to name\n"
      "  -q\talias of -quiet\n"
      "  -quiet\n    \tsay less\n"
      "  -title string\n    \tthe title to give\n";
  EXPECT_EQ(MakeFlags(o).Defaults(), expected);
}

TEST(FlagsTest, DefaultsContinuesMultiLineHelpUnderTheFirstLine) {
  std::string s;
  FlagSet set;
  set.String(&s, "s", "first\nsecond");
  EXPECT_EQ(set.Defaults(), "  -s string\n    \tfirst\n    \tsecond\n");
}

// What a command line that is not accepted shows on each stream, and the
// status it gives.
struct UsageOutput {
  int status;
  std::string out;
  std::string err;
};

// Closes f as well, which deletes a tmpfile, so it can be called once per stream. The rewind is
// also what C requires between writing a stream and reading it.
std::string ReadBack(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

UsageOutput RunUsage(const std::vector<std::string>& args) {
  Options o;
  FlagSet set = MakeFlags(o);
  const FlagSet::Parsed parsed = set.Parse(args);
  EXPECT_NE(parsed.outcome, FlagSet::Outcome::Ok);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // The empty result has status 0, so a caller expecting 2 fails as well.
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  const int status = ShowParseError(set, parsed, "Desc:\n\tdoes things\n", out, err);
  return {status, ReadBack(out), ReadBack(err)};
}

// The two streams are kept apart: the description goes to stdout, while the error message and then
// the option list go to stderr. A help request has no message, so stderr holds the list alone, yet
// the status is still 2.
TEST(FlagsTest, UsageGoesToStdoutAndOptionListToStderrWithStatusTwo) {
  Options o;
  const std::string defaults = MakeFlags(o).Defaults();

  UsageOutput undefined = RunUsage({"-nope", "in"});
  EXPECT_EQ(undefined.status, 2);
  EXPECT_EQ(undefined.out, "Desc:\n\tdoes things\n");
  EXPECT_EQ(undefined.err, "flag provided but not defined: -nope\n" + defaults);

  UsageOutput badBool = RunUsage({"-q=maybe"});
  EXPECT_EQ(badBool.status, 2);
  EXPECT_EQ(badBool.err, "invalid boolean value \"maybe\" for -q: parse error\n" + defaults);

  UsageOutput help = RunUsage({"-help"});
  EXPECT_EQ(help.status, 2);
  EXPECT_EQ(help.out, "Desc:\n\tdoes things\n");
  EXPECT_EQ(help.err, defaults);
}

TEST(FlagsTest, LateOptionsAreNamedInANote) {
  Options o;
  const FlagSet set = MakeFlags(o);
  const std::string tail = "; options must come first, before the folder and file names";
  EXPECT_EQ(set.LateOptionsNote({"in", "out"}), "");
  // Not options of this program, or no option at all.
  EXPECT_EQ(set.LateOptionsNote({"in", "-", "--", "-nope", "-=x", "a-force"}), "");
  // The arguments stand for the positionals left by parsing. One that names a defined option is
  // quoted as typed, with its dashes and value, and the wording switches between singular and
  // plural.
  EXPECT_EQ(set.LateOptionsNote({"in", "out", "-force"}),
            "note: -force was not read as an option" + tail);
  EXPECT_EQ(set.LateOptionsNote({"in", "--F=true", "out", "-T=x", "-quiet"}),
            "note: --F=true, -T=x and -quiet were not read as options" + tail);
  // The escape byte is printed as text so that an argument cannot drive the terminal through the
  // note.
  EXPECT_EQ(set.LateOptionsNote({"-loud=\x1b[2J"}),
            "note: -loud=\\x1b[2J was not read as an option" + tail);
}

}  // namespace
}  // namespace brimlow::flags
