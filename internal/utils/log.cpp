/*
 * Turns messages with key/value fields into coloured console lines. A LogScope shares one Logger
 * and carries its own field list; each `with` call copies the scope, so scopes can branch without
 * affecting each other. A logged message goes to Logger::Write, which first tells the recorder,
 * then formats the line and writes it between the overlay's Hide and Show. Values become text when
 * the field is added, but quoting waits until the line is formatted, so a recorder gets them
 * unquoted.
 */
#include "internal/utils/log.h"

#include <algorithm>
#include <array>
#include <utility>

#include "internal/base/hex.h"
#include "internal/base/utf8.h"
#include "internal/platform/console.h"

namespace brimlow::log {
namespace {

// Shorter messages are padded so that the fields line up; longer ones are not cut and push their
// fields to the right.
constexpr std::size_t kMessageWidth = 44;
constexpr std::string_view kReset = "\x1b[0m";

struct LevelStyle {
  std::string_view name;   // the level's name cut to four capitals
  std::string_view color;  // ESC "[" color "m"
};

// Indexed by the value of Level, so the order must follow the enum: Level::Warn is 3 and picks
// "WARN".
constexpr std::array<LevelStyle, 7> kLevelStyles{{
    {"PANI", "\x1b[31m"},
    {"FATA", "\x1b[31m"},
    {"ERRO", "\x1b[31m"},
    {"WARN", "\x1b[33m"},
    {"INFO", "\x1b[36m"},
    {"DEBU", "\x1b[37m"},
    {"TRAC", "\x1b[37m"},
}};

const LevelStyle& StyleOf(Level level) {
  auto index = static_cast<std::size_t>(level);
  // A value outside the enum takes the last style. A negative one becomes a huge index and ends up
  // there too.
  return kLevelStyles[index < kLevelStyles.size() ? index : kLevelStyles.size() - 1];
}

using base::DecodeRune;
using base::Rune;

// Both ends belong to the range.
struct RuneRange {
  char32_t first;
  char32_t last;
};

// Characters above ASCII that are written as escapes: controls, format
// characters, separators other than the blank, private use and
// noncharacters.
constexpr RuneRange kUnprintable[] = {
    {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},    {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},    {0x08E2, 0x08E2},
    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},    {0xD800, 0xF8FF},
    {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
};

// The table must stay sorted and free of overlaps, because the search stops at the first range
// that starts above `r`. U+00E9 passes the ranges ending at U+00A0 and U+00AD, lies below U+0600
// and so is printable.
bool IsPrintable(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r != 0x7F;
  if ((r & 0xFFFE) == 0xFFFE) return false;  // U+xFFFE and U+xFFFF of every plane
  for (const auto& range : kUnprintable) {
    if (r < range.first) return true;
    if (r <= range.last) return false;
  }
  return true;
}

// Works on bytes, so a value with any character beyond ASCII gets quoted, as does one with a
// blank, "=" or a quote.
bool IsBare(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == '_' || c == '@' || c == '^' || c == '+';
}

// Keeps the list sorted with unique keys: lower_bound finds either the field to replace or the
// place to insert. FormatLine prints the list in the order it finds.
void SetField(std::vector<Field>& fields, std::string_view key, std::string text) {
  auto it = std::lower_bound(fields.begin(), fields.end(), key,
                             [](const Field& f, std::string_view k) { return f.key < k; });
  if (it != fields.end() && it->key == key) {
    it->value = std::move(text);
  } else {
    fields.insert(it, Field{std::string(key), std::move(text)});
  }
}

}  // namespace

std::string ToLogText(std::string_view v) { return std::string(v); }
std::string ToLogText(std::int64_t v) { return std::to_string(v); }
std::string ToLogText(std::uint64_t v) { return std::to_string(v); }
std::string ToLogText(const ::brimlow::Error& v) { return v.message(); }

std::string ToLogText(const std::vector<std::uint8_t>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(v[i]);
  }
  out += ']';
  return out;
}

// Elements are not quoted one by one, so {"a b", "c"} and {"a", "b", "c"} both give "[a b c]". The
// brackets are not bare characters, so the whole value is quoted when printed.
std::string ToLogText(const std::vector<std::string>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ' ';
    out += v[i];
  }
  out += ']';
  return out;
}

namespace {

// The escape of a character that is not shown as it is.
void AppendEscape(std::string& out, char32_t code) {
  switch (code) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (code < 0x80) {
    out += "\\x";
    hex::Append(out, code, 2);
  } else if (code < 0x10000) {
    out += "\\u";
    hex::Append(out, code, 4);
  } else {
    out += "\\U";
    hex::Append(out, code, 8);
  }
}

// Narrower than the opposite of IsPrintable: a no-break space or a zero-width space is left alone.
// Line breaks and tabs do count.
bool SteersTerminal(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r < 0xA0) || (r >= 0x202A && r <= 0x202E) ||
         (r >= 0x2066 && r <= 0x2069);
}

}  // namespace

std::string Quote(std::string_view v) {
  std::string out;
  out.reserve(v.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < v.size();) {
    const Rune r = DecodeRune(v, i);
    // Only one byte is skipped, so decoding starts again at the very next one and a valid
    // character after a bad byte survives.
    if (!r.valid) {
      out += "\\x";
      hex::Append(out, static_cast<unsigned char>(v[i]), 2);
      i += 1;
      continue;
    }
    const std::string_view bytes = v.substr(i, r.width);
    i += r.width;
    if (r.code == '"' || r.code == '\\') {
      out += '\\';
      out += static_cast<char>(r.code);
    } else if (IsPrintable(r.code)) {
      out += bytes;
    } else {
      AppendEscape(out, r.code);
    }
  }
  out += '"';
  return out;
}

// Backslashes are not doubled, so the result is for reading only: a real line break and a typed \n
// look the same.
std::string ShowControls(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size();) {
    const Rune r = DecodeRune(v, i);
    if (!r.valid) {
      out += "\\x";
      hex::Append(out, static_cast<unsigned char>(v[i]), 2);
      i += 1;
    } else if (SteersTerminal(r.code)) {
      AppendEscape(out, r.code);
      i += r.width;
    } else {
      out += v.substr(i, r.width);
      i += r.width;
    }
  }
  return out;
}

std::string QuoteIfNeeded(std::string_view v) {
  // An empty value counts as bare and prints as nothing after the "=".
  const bool bare =
      std::all_of(v.begin(), v.end(), [](char c) { return IsBare(static_cast<unsigned char>(c)); });
  return bare ? std::string(v) : Quote(v);
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  // Counting code points rather than bytes keeps columns straight: "é" is two bytes but one code
  // point, so width 4 adds three blanks. Text already at the width or beyond is returned
  // unchanged.
  const std::size_t count = base::CountRunes(text, base::InvalidBytes::EachOne);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string FormatLine(Level level, std::int64_t elapsedSeconds, std::string_view message,
                       const std::vector<Field>& fields) {
  const LevelStyle& style = StyleOf(level);
  // The line gets its own line break at the end, so one given with the message would leave an
  // empty line. Only one is removed.
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);

  std::string seconds = std::to_string(elapsedSeconds);
  // Padded to at least four digits and never cut: 7 gives "0007", 12345 stays as it is.
  if (seconds.size() < 4) seconds.insert(0, 4 - seconds.size(), '0');

  std::string line;
  line.reserve(96 + message.size() + fields.size() * 32);
  line += style.color;
  line += style.name;
  line += kReset;
  line += '[';
  line += seconds;
  line += "] ";
  line += PadRight(message, kMessageWidth);
  line += ' ';
  for (const Field& f : fields) {
    line += ' ';
    line += style.color;
    line += f.key;
    line += kReset;
    line += '=';
    line += QuoteIfNeeded(f.value);
  }
  line += '\n';
  return line;
}

// The recorder stays null here, so only `level` decides what is taken. Elapsed time counts from
// construction, on a clock that changes to the system time do not move.
Logger::Logger(std::FILE* out, Level level, Overlay* overlay)
    : out_(out), level_(level), overlay_(overlay), start_(std::chrono::steady_clock::now()) {}

Logger::Logger(std::FILE* out, Level level, Overlay* overlay, Recorder* recorder, Level recorded)
    : out_(out),
      level_(level),
      overlay_(overlay),
      recorder_(recorder),
      recorded_(recorded),
      start_(std::chrono::steady_clock::now()) {}

void Logger::Write(Level l, std::string_view message, const std::vector<Field>& fields) const {
  // Graver levels have lower values, hence `<=`. The recorder comes before the console's level
  // check so that it also gets lines that are not printed.
  if (recorder_ != nullptr && l <= recorded_) recorder_->Record(l, message, fields);
  if (l > level_) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
  const std::string line =
      FormatLine(l, static_cast<std::int64_t>(elapsed.count()), message, fields);
  if (overlay_ != nullptr) overlay_->Hide();
  console::Write(out_, line);
  // The first failure line, to show again where the program waits for Enter.
  if (l <= Level::Error) {
    // FormatLine ends each line with a line break, so there is at least one character to cut off.
    // The colour escapes stay in the kept text.
    console::KeepFailureReason(std::string_view(line).substr(0, line.size() - 1));
  }
  if (overlay_ != nullptr) overlay_->Show(l, message);
}

Error Logger::Flush() const {
  // The error flag of a stream stays set once a write has failed, so ferror also reveals failures
  // from before this flush.
  const bool intact =
      out_ == stdout ? console::OutputIntact() : std::fflush(out_) == 0 && std::ferror(out_) == 0;
  if (intact) return Error();
  return Error("the log could not be written");
}

Error LogScope::flush() const { return logger_ ? logger_->Flush() : Error(); }

LogScope LogScope::withText(std::string_view key, std::string text) const {
  LogScope derived = *this;
  SetField(derived.fields_, key, std::move(text));
  return derived;
}

void LogScope::log(Level l, std::string_view message) const {
  // Also guards the pointer: enabled() is false without a logger. It is true if either the console
  // or the recorder wants the level, so Write checks each of them again.
  if (!enabled(l)) return;
  logger_->Write(l, message, fields_);
}

LogScope NewRootLogger(bool debug, bool info, Overlay* overlay, std::FILE* out) {
  return NewRootLogger(debug, info, overlay, out, nullptr, Level::Panic);
}

LogScope NewRootLogger(bool debug, bool info, Overlay* overlay, std::FILE* out, Recorder* recorder,
                       Level recorded) {
  // A Windows console shows the colour escapes as text unless told not to.
  console::EnableEscapes();
  Level level = Level::Warn;
  if (debug) {
    level = Level::Debug;
  } else if (info) {
    level = Level::Info;
  }
  // The scopes own the logger together; it lives until the last copy is gone.
  return LogScope(std::make_shared<const Logger>(out, level, overlay, recorder, recorded));
}

}  // namespace brimlow::log
