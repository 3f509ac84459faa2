#pragma once

// The command-line option parser the three programs share.
//
// Options take one or two dashes and come before the positional arguments;
// parsing stops at the first argument that is not an option or after "--".
// Value options accept "-name value" and "-name=value"; boolean options are
// set by their bare name or by "-name=<bool>". Aliases are separate options
// that point at the same storage.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::flags {

class FlagSet {
 public:
  void Bool(bool* target, std::string name, std::string usage);
  void String(std::string* target, std::string name, std::string usage);

  enum class Outcome {
    Ok,     // options parsed; `args` holds the positional arguments
    Help,   // -h or -help was given and is not a defined option
    Failed  // `message` holds the error line (without newline)
  };
  struct Parsed {
    Outcome outcome = Outcome::Ok;
    std::string message;
    std::vector<std::string> args;
  };

  // Parses the arguments after the program name, setting the targets.
  Parsed Parse(const std::vector<std::string>& args) const;

  // The option list: every option sorted by name in byte order.
  std::string Defaults() const;

  // For positional arguments that name an option ("-overwrite", "--O=true"
  // after the folders): "note: -overwrite was not read as an option; options
  // must come first, before the folder and file names" (one line, without
  // newline). Empty when there is none.
  std::string LateOptionsNote(const std::vector<std::string>& positional) const;

  // Whether `name` ("overwrite", "O") is an option of this set.
  bool Defines(std::string_view name) const { return find(name) != nullptr; }

 private:
  struct Flag {
    std::string name;
    std::string usage;
    bool* boolTarget = nullptr;
    std::string* stringTarget = nullptr;
  };
  const Flag* find(std::string_view name) const;
  std::vector<Flag> flags_;
};

// The exit status of a program that showed its usage instead of running.
inline constexpr int kUsageStatus = 2;

// For a command line that Parse did not accept (`parsed` is Help or
// Failed): prints the error line, if any, on `err` and keeps it as the
// failure reason (console::KeepFailureReason), then ShowUsage. Returns
// kUsageStatus, for main to end with.
int ShowParseError(const FlagSet& flags, const FlagSet::Parsed& parsed,
                   std::string_view description, std::FILE* out = stdout, std::FILE* err = stderr);

// Prints flags.LateOptionsNote(positional) on standard error when that is a
// terminal. The run goes on as without it.
void NoteLateOptions(const FlagSet& flags, const std::vector<std::string>& positional);

// Prints `description` on `out` (standard output) and the option list on
// `err` (standard error). Returns kUsageStatus, for main to end with.
int ShowUsage(const FlagSet& flags, std::string_view description, std::FILE* out = stdout,
              std::FILE* err = stderr);

}  // namespace brimlow::flags
