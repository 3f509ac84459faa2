#pragma once

// The console logger and the scopes that carry its key/value fields.
//
// Line format (C = the level's colour code):
//   ESC[Cm LEVL ESC[0m [0000] <message padded to 44 code points>
//   then per field, keys in byte order: " ESC[Cm key ESC[0m=value", then "\n".
// Field values are stored as their printed text (see ToLogText) and quoted
// at print time when they hold anything but [A-Za-z0-9-./_@^+].

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace brimlow::log {

enum class Level { Panic = 0, Fatal = 1, Error = 2, Warn = 3, Info = 4, Debug = 5, Trace = 6 };

struct Field {
  std::string key;
  std::string value;  // printed text, before quoting
};

// Text of field values, as the log prints them (before quoting).
std::string ToLogText(std::string_view v);
inline std::string ToLogText(const std::string& v) { return std::string(v); }
inline std::string ToLogText(const char* v) { return std::string(v); }
std::string ToLogText(std::int64_t v);
std::string ToLogText(std::uint64_t v);
inline std::string ToLogText(std::int32_t v) { return ToLogText(static_cast<std::int64_t>(v)); }
inline std::string ToLogText(std::uint32_t v) { return ToLogText(static_cast<std::uint64_t>(v)); }
std::string ToLogText(const ::brimlow::Error& v);
std::string ToLogText(const std::vector<std::uint8_t>& v);  // "[1 2 3]"
std::string ToLogText(const std::vector<std::string>& v);   // "[a b]"

// A value written in double quotes when needed, Go-style escapes inside.
std::string QuoteIfNeeded(std::string_view v);
// Always in double quotes: backslash before " and \, escapes for control
// and other unprintable characters, \xNN for each byte that is not UTF-8.
std::string Quote(std::string_view v);
// Outside text (a file or pack name) put into a line for a terminal: the
// characters that would steer the terminal (C0 and C1 controls, DEL, the
// bidirectional controls U+202A-U+202E and U+2066-U+2069) and each byte
// that is not UTF-8 written with the escapes of Quote; everything else as
// it is, without quotes.
std::string ShowControls(std::string_view v);
// Pads to `width` Unicode code points with blanks.
std::string PadRight(std::string_view text, std::size_t width);
// One complete line; `fields` must already be sorted by key.
std::string FormatLine(Level level, std::int64_t elapsedSeconds, std::string_view message,
                       const std::vector<Field>& fields);

// Something else shown where the log goes (a progress line): it is taken
// away before each log line and told after it.
class Overlay {
 public:
  virtual void Hide() = 0;
  // `message` is the line's message, without its fields.
  virtual void Show(Level written, std::string_view message) = 0;

 protected:
  ~Overlay() = default;
};

// Told of every line a logger takes, whether it is written or not, with
// its message and fields: what a run gathers to show in another form (a
// page) than the lines.
class Recorder {
 public:
  virtual void Record(Level level, std::string_view message, const std::vector<Field>& fields) = 0;

 protected:
  ~Recorder() = default;
};

// The process's one console logger: where lines go, the level, the start.
class Logger {
 public:
  Logger(std::FILE* out, Level level, Overlay* overlay = nullptr);
  // Writes the lines of `level` and above to `out` and tells `recorder` of
  // those of `recorded` and above. `recorder` must outlive the logger.
  Logger(std::FILE* out, Level level, Overlay* overlay, Recorder* recorder, Level recorded);
  bool Enabled(Level l) const { return l <= level_ || (recorder_ != nullptr && l <= recorded_); }
  void Write(Level l, std::string_view message, const std::vector<Field>& fields) const;
  // Flushes the lines written; an error when one of them, now or before,
  // could not be written.
  Error Flush() const;

 private:
  std::FILE* out_;
  Level level_;
  Overlay* overlay_;
  Recorder* recorder_ = nullptr;
  Level recorded_ = Level::Panic;
  std::chrono::steady_clock::time_point start_;
};

class LogScope {
 public:
  LogScope() = default;  // logs nothing
  explicit LogScope(std::shared_ptr<const Logger> logger) : logger_(std::move(logger)) {}

  // New scopes with a field added or replaced; this scope is unchanged.
  template <typename T>
  LogScope with(std::string_view key, const T& value) const {
    return withText(key, ToLogText(value));
  }
  LogScope withError(const ::brimlow::Error& err) const { return with("error", err); }
  LogScope withText(std::string_view key, std::string text) const;

  bool enabled(Level l) const { return logger_ && logger_->Enabled(l); }
  void log(Level l, std::string_view message) const;
  void error(std::string_view message) const { log(Level::Error, message); }
  void warn(std::string_view message) const { log(Level::Warn, message); }
  void info(std::string_view message) const { log(Level::Info, message); }
  void debug(std::string_view message) const { log(Level::Debug, message); }
  // The line a run that fails ends on. It only logs: the caller then
  // returns status 1 up to main, which alone ends the process.
  void fatal(std::string_view message) const { log(Level::Fatal, message); }

  // Flushes the log: an error when a line of it could not be written, so
  // the run will end with a failure status. A run asks before it replaces
  // anything (a pack, a file, pack.json) and stops on the error, leaving
  // it as it was. A scope that logs nothing has nothing to lose.
  ::brimlow::Error flush() const;

  const std::vector<Field>& fields() const { return fields_; }

 private:
  std::shared_ptr<const Logger> logger_;
  std::vector<Field> fields_;  // sorted by key, keys unique
};

// The root logger of a program: standard output (or `out`), level Warn,
// raised to Debug by `debug` or else to Info by `info`. `overlay`, if any,
// must outlive it.
LogScope NewRootLogger(bool debug, bool info, Overlay* overlay = nullptr, std::FILE* out = stdout);
// The root logger of a program that also tells `recorder` of every line of
// `recorded` level and above; `overlay` and `recorder` must outlive it.
LogScope NewRootLogger(bool debug, bool info, Overlay* overlay, std::FILE* out, Recorder* recorder,
                       Level recorded);

}  // namespace brimlow::log
