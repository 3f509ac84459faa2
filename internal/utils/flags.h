#pragma once

// The command-line option parser both programs share.
//
// Options take one or two dashes and come before the positional arguments;
// parsing stops at the first argument that is not an option or after "--".
// Value options accept "-name value" and "-name=value"; boolean options are
// set by their bare name or by "-name=<bool>". Aliases are separate options
// that point at the same storage.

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

// Parses the arguments; on -h/-help or an option error prints the error line
// (if any) on standard error, then `description` on standard output and the
// option list on standard error, and ends the process with status 2.
// Returns the positional arguments otherwise.
std::vector<std::string> ParseOrExit(const FlagSet& flags, const std::vector<std::string>& args,
                                     std::string_view description);

// Prints flags.LateOptionsNote(positional) on standard error when that is a
// terminal. The run goes on as without it.
void NoteLateOptions(const FlagSet& flags, const std::vector<std::string>& positional);

// Prints `description` on standard output and the option list on standard
// error, then ends the process with status 2.
[[noreturn]] void UsageAndExit(const FlagSet& flags, std::string_view description);

}  // namespace brimlow::flags
