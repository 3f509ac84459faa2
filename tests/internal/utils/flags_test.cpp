#include "internal/utils/flags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace brimlow::flags {
namespace {

struct Options {
  bool debug = false;
  bool info = false;
  bool overwrite = false;
  std::string name;
  std::string author;
};

FlagSet MakeFlags(Options& o) {
  FlagSet set;
  set.Bool(&o.debug, "debug", "output Debug level log messages?");
  set.Bool(&o.debug, "vv", "alias of -debug");
  set.Bool(&o.info, "info", "output Info level log messages?");
  set.Bool(&o.info, "v", "alias of -info");
  set.Bool(&o.overwrite, "overwrite", "overwrite output files at dest");
  set.Bool(&o.overwrite, "O", "alias of -overwrite");
  set.String(&o.name, "name", "pack the package with the given name");
  set.String(&o.name, "N", "alias of -name");
  set.String(&o.author, "author", "pack the package with the given author");
  set.String(&o.author, "A", "alias of -author");
  return set;
}

// The options that differ from their zero value, e.g. "debug name=x".
std::string State(const Options& o) {
  std::string out;
  auto add = [&out](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  if (o.debug) add("debug");
  if (o.info) add("info");
  if (o.overwrite) add("overwrite");
  if (!o.name.empty()) add("name=" + o.name);
  if (!o.author.empty()) add("author=" + o.author);
  return out;
}

struct ParseCase {
  const char* title;
  std::vector<std::string> args;
  FlagSet::Outcome outcome;
  std::string message;
  std::vector<std::string> rest;  // positional arguments left
  std::string state;              // as State() prints it
};

using O = FlagSet::Outcome;

const ParseCase kParseCases[] = {
    {"bare bool", {"-debug", "in"}, O::Ok, "", {"in"}, "debug"},
    {"two dashes", {"--debug", "--name", "x"}, O::Ok, "", {}, "debug name=x"},
    {"alias shares storage", {"-vv", "-O"}, O::Ok, "", {}, "debug overwrite"},
    {"bool with value", {"-debug", "-debug=false", "-v=T"}, O::Ok, "", {}, "info"},
    {"string with equals", {"-name=Stone", "in", "out"}, O::Ok, "", {"in", "out"}, "name=Stone"},
    {"string keeps later equals", {"-A=a=b"}, O::Ok, "", {}, "author=a=b"},
    {"string set empty", {"-name", "x", "-name=", "in"}, O::Ok, "", {"in"}, ""},
    {"string takes next arg even with dash", {"-name", "-debug"}, O::Ok, "", {}, "name=-debug"},
    {"later value wins across alias", {"-N", "a", "-name", "b"}, O::Ok, "", {}, "name=b"},
    {"option after positional stays positional", {"in", "out", "-O"}, O::Ok, "",
     {"in", "out", "-O"}, ""},
    {"lone dash is positional", {"-", "-debug"}, O::Ok, "", {"-", "-debug"}, ""},
    {"empty arg is positional", {"", "-debug"}, O::Ok, "", {"", "-debug"}, ""},
    {"double dash ends options", {"-v", "--", "-debug", "--"}, O::Ok, "", {"-debug", "--"},
     "info"},
    {"no args", {}, O::Ok, "", {}, ""},
    {"bad bool", {"-debug=yes"}, O::Failed, "invalid boolean value \"yes\" for -debug: parse error",
     {}, ""},
    {"empty bool", {"-O="}, O::Failed, "invalid boolean value \"\" for -O: parse error", {}, ""},
    {"bad bool quoted", {"-v=a\"b\\\n"}, O::Failed,
     "invalid boolean value \"a\\\"b\\\\\\n\" for -v: parse error", {}, ""},
    {"undefined", {"-info", "-nope", "-debug"}, O::Failed, "flag provided but not defined: -nope",
     {"-debug"}, "info"},
    {"undefined with value", {"--x=1"}, O::Failed, "flag provided but not defined: -x", {}, ""},
    {"missing argument", {"-debug", "-name"}, O::Failed, "flag needs an argument: -name", {},
     "debug"},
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
  FlagSet::Parsed parsed = MakeFlags(o).Parse(c.args);
  EXPECT_EQ(parsed.outcome, c.outcome);
  EXPECT_EQ(parsed.message, c.message);
  EXPECT_EQ(parsed.args, c.rest);
  EXPECT_EQ(State(o), c.state);
}

INSTANTIATE_TEST_SUITE_P(Forms, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           std::string name;
                           for (const char* p = info.param.title; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(FlagsTest, EveryBoolSpellingIsAccepted) {
  for (const char* text : {"1", "t", "T", "true", "TRUE", "True"}) {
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
  for (const char* text : {"yes", "tRUE", "2", " true"}) {
    bool b = false;
    FlagSet set;
    set.Bool(&b, "b", "");
    EXPECT_EQ(set.Parse({std::string("-b=") + text}).outcome, O::Failed) << text;
  }
}

TEST(FlagsTest, DefinedHelpOptionIsAnOrdinaryOption) {
  bool help = false;
  FlagSet set;
  set.Bool(&help, "h", "help");
  FlagSet::Parsed parsed = set.Parse({"-h"});
  EXPECT_EQ(parsed.outcome, O::Ok);
  EXPECT_TRUE(help);
}

FlagSet PackerFlags(bool* b, std::string* s) {
  FlagSet set;
  set.Bool(b, "debug", "output Debug level log messages?");
  set.Bool(b, "vv", "alias of -debug");
  set.Bool(b, "info", "output Info level log messages?");
  set.Bool(b, "v", "alias of -info");
  set.Bool(b, "overwrite", "overwrite output files at dest");
  set.Bool(b, "O", "alias of -overwrite");
  set.String(s, "name", "pack the package with the given name");
  set.String(s, "N", "alias of -name");
  set.String(s, "author", "pack the package with the given author");
  set.String(s, "A", "alias of -author");
  set.String(s, "version", "pack the package with the given version");
  set.String(s, "V", "alias of -version");
  set.Bool(b, "editpack", "overwrite the pack.json with the passed values");
  set.Bool(b, "E", "alias of -editpack");
  set.Bool(b, "genpack", "write the pack.json and exit");
  set.Bool(b, "G", "alias of -genpack");
  return set;
}

TEST(FlagsTest, DefaultsListsEveryOptionSortedByName) {
  bool b = false;
  std::string s;
  const std::string expected =
      "  -A string\n    \talias of -author\n"
      "  -E\talias of -editpack\n"
      "  -G\talias of -genpack\n"
      "  -N string\n    \talias of -name\n"
      "  -O\talias of -overwrite\n"
      "  -V string\n    \talias of -version\n"
      "  -author string\n    \tpack the package with the given author\n"
      "  -debug\n    \toutput Debug level log messages?\n"
      "  -editpack\n    \toverwrite the pack.json with the passed values\n"
      "  -genpack\n    \twrite the pack.json and exit\n"
      "  -info\n    \toutput Info level log messages?\n"
      "  -name string\n    \tpack the package with the given name\n"
      "  -overwrite\n    \toverwrite output files at dest\n"
      "  -v\talias of -info\n"
      "  -version string\n    \tpack the package with the given version\n"
      "  -vv\n    \talias of -debug\n";
  EXPECT_EQ(PackerFlags(&b, &s).Defaults(), expected);
}

TEST(FlagsTest, DefaultsContinuesMultiLineHelpUnderTheFirstLine) {
  std::string s;
  FlagSet set;
  set.String(&s, "s", "first\nsecond");
  EXPECT_EQ(set.Defaults(), "  -s string\n    \tfirst\n    \tsecond\n");
}

TEST(FlagsTest, ParseOrExitReturnsPositionals) {
  Options o;
  FlagSet set = MakeFlags(o);
  EXPECT_EQ(ParseOrExit(set, {"-O", "in", "out"}, "Desc:\n"),
            (std::vector<std::string>{"in", "out"}));
  EXPECT_TRUE(o.overwrite);
}

// Runs the usage path in a child process with both standard streams sent to
// files, and returns what each stream received.
struct UsageOutput {
  std::string out;
  std::string err;
};

UsageOutput RunUsage(const std::vector<std::string>& args) {
  testing::TempDir dir;
  const std::string outPath = dir / "stdout";
  const std::string errPath = dir / "stderr";
  Options o;
  FlagSet set = MakeFlags(o);
  EXPECT_EXIT(
      {
        if (std::freopen(outPath.c_str(), "w", stdout) == nullptr) std::_Exit(90);
        if (std::freopen(errPath.c_str(), "w", stderr) == nullptr) std::_Exit(91);
        ParseOrExit(set, args, "Desc:\n\tdoes things\n");
      },
      ::testing::ExitedWithCode(2), "");
  return {testing::ReadFileBytes(outPath), testing::ReadFileBytes(errPath)};
}

TEST(FlagsDeathTest, UsageGoesToStdoutAndOptionListToStderr) {
#ifdef _WIN32
  // The child re-runs this test from the start and so writes into a
  // temporary folder of its own; the end-to-end tests check the usage output.
  GTEST_SKIP() << "death test output cannot be collected on Windows";
#endif
  Options o;
  const std::string defaults = MakeFlags(o).Defaults();

  UsageOutput undefined = RunUsage({"-nope", "in"});
  EXPECT_EQ(undefined.out, "Desc:\n\tdoes things\n");
  EXPECT_EQ(undefined.err, "flag provided but not defined: -nope\n" + defaults);

  UsageOutput badBool = RunUsage({"-v=maybe"});
  EXPECT_EQ(badBool.err, "invalid boolean value \"maybe\" for -v: parse error\n" + defaults);

  UsageOutput help = RunUsage({"-help"});
  EXPECT_EQ(help.out, "Desc:\n\tdoes things\n");
  EXPECT_EQ(help.err, defaults);
}

}  // namespace
}  // namespace brimlow::flags
