// JSON documents, read as the engine's JSON reader reads them, as they
// stream by: one state, the stack of open brackets (a bit each), and the
// line and column for the first error.
//
// The engine reads the file as text, line by line: a line that is not
// UTF-8 is lost, a NUL byte ends a line and a CR byte is dropped. Then it
// reads one value, and what follows that value is never looked at. It is
// more lenient than JSON: every byte up to 32 is a blank, a string may
// hold any character, a backslash before a character without an escape of
// its own stands for that character ("\m" is "m"), a number may have
// leading zeros and end in a dot ("007", "1."), a comma may close an array
// or an object. A document that the engine reads differently from what
// was written (a backslash dropped, text after the value ignored) loads,
// with a note saying so.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/content/content.h"

namespace brimlow::content {

namespace {

class JsonCheck final : public ContentCheck {
 public:
  bool Feed(std::span<const std::uint8_t> in) override {
    for (std::uint8_t b : in) {
      if (!reason_.empty()) return false;
      if (bom_ < 3) {
        if (b == kBom[bom_]) {
          ++bom_;
          continue;
        }
        if (bom_ > 0) {
          at("invalid byte order mark");
          return false;
        }
        bom_ = 3;
      }
      if (newline_) {
        ++line_;
        column_ = 0;
        newline_ = false;
      }
      if (utf8Need_ == 0) ++column_;  // continuation bytes start no column
      newline_ = b == '\n';
      // Past the line the document ends on, a line that is not UTF-8 is
      // lost, and lost unread.
      if (!pastLine_ && !utf8(b)) return false;
      if (b == '\r') {
        if (state_ == State::String) {
          noteOnce("JSON string at " + where() +
                   " holds a carriage return, which brimlow drops: write \\r for one");
        }
        continue;
      }
      if (b == '\0') b = '\n';  // a NUL byte ends a line
      if (state_ == State::After) {
        trailing(b);
        if (b == '\n') pastLine_ = true;
      } else {
        byte(b);
      }
    }
    return reason_.empty() && !(pastLine_ && !note_.empty());
  }

  std::string Finish() override {
    if (!reason_.empty()) return reason_;
    if (utf8Need_ > 0) {
      notUtf8();  // the file ends inside a character
      return reason_;
    }
    endToken();
    if (!reason_.empty()) return reason_;
    if (state_ != State::After) {
      // The position just past the last byte.
      if (newline_) {
        ++line_;
        column_ = 0;
      }
      ++column_;
      at("unexpected end of the file");
    }
    return reason_;
  }

  std::string Note() const override { return note_; }

 private:
  enum class State {
    Value,      // a value must come
    ArrayNext,  // after "[" or ",": a value or "]"
    KeyOrEnd,   // after "{" or ",": a key or "}"
    Colon,
    AfterValue,  // "," or the closing bracket
    After,       // after the document: not read
    String,
    Escape,
    Unicode,  // the hex digits of \uXXXX
    Word,     // letters: true, false or null
    Number,
  };
  // Where a number stands: after "-", in the digits and the one dot of the
  // mantissa, after "e", after the exponent's sign, in its digits.
  enum class Num { Sign, Mantissa, Exp, ExpSign, ExpDigits };

  static constexpr std::uint8_t kBom[3] = {0xef, 0xbb, 0xbf};
  // The engine's reader calls itself for every bracket; about twice this
  // deep it runs out of stack and the program ends.
  static constexpr std::size_t kMaxDepth = 10000;

  static bool blank(std::uint8_t b) { return b <= ' '; }
  static bool digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
  static bool letter(std::uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
  static bool hex(std::uint8_t b) {
    return digit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
  }

  // Takes `b` into the UTF-8 character at hand; false (with the reason
  // set) when the text is no UTF-8: a byte that starts no character, or a
  // character cut short, overlong, a surrogate or beyond U+10FFFF. The
  // position is where the character starts.
  bool utf8(std::uint8_t b) {
    if (utf8Need_ > 0) {
      if (b < utf8Low_ || b > utf8High_) {
        notUtf8();
        return false;
      }
      --utf8Need_;
      utf8Low_ = 0x80;
      utf8High_ = 0xbf;
      return true;
    }
    if (b < 0x80) return true;
    utf8Line_ = line_;
    utf8Column_ = column_;
    utf8Low_ = 0x80;
    utf8High_ = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) {
      utf8Need_ = 1;
    } else if (b >= 0xe0 && b <= 0xef) {
      utf8Need_ = 2;
      if (b == 0xe0) utf8Low_ = 0xa0;   // overlong
      if (b == 0xed) utf8High_ = 0x9f;  // surrogates
    } else if (b >= 0xf0 && b <= 0xf4) {
      utf8Need_ = 3;
      if (b == 0xf0) utf8Low_ = 0x90;   // overlong
      if (b == 0xf4) utf8High_ = 0x8f;  // beyond U+10FFFF
    } else {
      notUtf8();
      return false;
    }
    return true;
  }

  void notUtf8() {
    reason_ = "JSON is not UTF-8 at line " + std::to_string(utf8Line_) + ", column " +
              std::to_string(utf8Column_);
  }

  std::string where() const {
    return "line " + std::to_string(line_) + ", column " + std::to_string(column_);
  }

  void at(std::string_view what) {
    reason_ = "JSON error at " + where() + ": " + std::string(what);
  }

  void noteOnce(std::string text) {
    if (note_.empty()) note_ = std::move(text);
  }

  void byte(std::uint8_t b) {
    switch (state_) {
      case State::String: return stringByte(b);
      case State::Escape: return escapeByte(b);
      case State::Unicode:
        if (!hex(b)) return at("invalid \\u escape in a string");
        if (++hexDigits_ == 4) state_ = State::String;
        return;
      case State::Word:
        if (letter(b)) {
          if (word_.size() < 5)
            word_.push_back(static_cast<char>(b));
          else
            word_ = "?";  // longer than any word read
          return;
        }
        endToken();
        if (!reason_.empty()) return;
        if (state_ == State::After) return trailing(b);
        return structural(b);
      case State::Number:
        if (numberByte(b)) return;
        endToken();
        if (!reason_.empty()) return;
        if (state_ == State::After) return trailing(b);
        return structural(b);
      default: return structural(b);
    }
  }

  void structural(std::uint8_t b) {
    if (blank(b)) return;
    switch (state_) {
      case State::Value:
      case State::ArrayNext:
        if (b == ']' && state_ == State::ArrayNext) return close();
        return startValue(b);
      case State::KeyOrEnd:
        if (b == '}') return close();
        if (b != '"') return at("expected a string key or '}'");
        inKey_ = true;
        state_ = State::String;
        return;
      case State::Colon:
        if (b != ':') return at("expected ':'");
        state_ = State::Value;
        return;
      case State::AfterValue:
        if (b == ',') {
          state_ = inObject() ? State::KeyOrEnd : State::ArrayNext;
          return;
        }
        if (b == (inObject() ? '}' : ']')) return close();
        return at(inObject() ? "expected ',' or '}'" : "expected ',' or ']'");
      default: return;
    }
  }

  void startValue(std::uint8_t b) {
    if (b == '{' || b == '[') {
      if (depth_ == kMaxDepth) {
        return at("brackets nest deeper than " + std::to_string(kMaxDepth) +
                  " (the engine's reader runs out of stack)");
      }
      if (depth_ % 64 == 0 && depth_ / 64 == open_.size()) open_.push_back(0);
      const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
      if (b == '{') {
        open_[depth_ / 64] |= bit;
      } else {
        open_[depth_ / 64] &= ~bit;
      }
      ++depth_;
      state_ = b == '{' ? State::KeyOrEnd : State::ArrayNext;
      return;
    }
    if (b == '"') {
      inKey_ = false;
      state_ = State::String;
      return;
    }
    if (letter(b)) {
      word_.assign(1, static_cast<char>(b));
      wordLine_ = line_;
      wordColumn_ = column_;
      state_ = State::Word;
      return;
    }
    if (b == '-' || digit(b)) {
      state_ = State::Number;
      num_ = b == '-' ? Num::Sign : Num::Mantissa;
      mantissaDigits_ = b == '-' ? 0 : 1;
      dot_ = false;
      return;
    }
    at("expected a value");
  }

  bool inObject() const { return (open_[(depth_ - 1) / 64] >> ((depth_ - 1) % 64) & 1) != 0; }

  void close() {
    --depth_;
    valueDone();
  }

  void valueDone() {
    if (depth_ > 0) {
      state_ = State::AfterValue;
      return;
    }
    state_ = State::After;
  }

  // A byte after the document: the engine never reads it.
  void trailing(std::uint8_t b) {
    if (blank(b)) return;
    noteOnce("JSON holds text after its end at " + where() +
             ", which brimlow ignores: remove it, or wrap all of it in one [...] or {...}");
  }

  void stringByte(std::uint8_t b) {
    if (b == '"') {
      if (inKey_) {
        state_ = State::Colon;
      } else {
        valueDone();
      }
    } else if (b == '\\') {
      escapeLine_ = line_;
      escapeColumn_ = column_;
      state_ = State::Escape;
    }
  }

  void escapeByte(std::uint8_t b) {
    switch (b) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': state_ = State::String; return;
      case 'u':
        hexDigits_ = 0;
        state_ = State::Unicode;
        return;
      default: break;
    }
    // Any other character stands for itself: the backslash is lost.
    const std::string shown = b >= 0x21 && b < 0x7f ? std::string(1, static_cast<char>(b)) : "";
    const std::string where =
        "line " + std::to_string(escapeLine_) + ", column " + std::to_string(escapeColumn_);
    if (shown.empty()) {
      noteOnce("JSON string at " + where +
               " has a backslash that brimlow drops: write \\\\ for a backslash");
    } else {
      noteOnce("JSON string at " + where + " has \\" + shown + ", which brimlow reads as " + shown +
               ": write \\\\ for a backslash, or / between folders");
    }
    state_ = State::String;
  }

  // Takes `b` into the number as the engine's reader does; false when it
  // is not part of it.
  bool numberByte(std::uint8_t b) {
    switch (num_) {
      case Num::Sign:
      case Num::Mantissa:
        if (digit(b)) {
          ++mantissaDigits_;
          num_ = Num::Mantissa;
          return true;
        }
        if (b == '.' && !dot_) {
          dot_ = true;
          num_ = Num::Mantissa;
          return true;
        }
        if ((b == 'e' || b == 'E') && mantissaDigits_ > 0) {
          num_ = Num::Exp;
          return true;
        }
        return false;
      case Num::Exp:
        if (b == '+' || b == '-') {
          num_ = Num::ExpSign;
          return true;
        }
        [[fallthrough]];
      case Num::ExpSign:
      case Num::ExpDigits:
        if (!digit(b)) return false;
        num_ = Num::ExpDigits;
        return true;
    }
    return false;
  }

  // The word or number at hand ends before the byte being looked at (or
  // the file's end). A number without digits, or an exponent without
  // digits, is left unread by the engine, and then read again as what
  // follows: past the document's only value that is never read, inside
  // brackets it can never be the "," or the bracket that must come.
  void endToken() {
    if (state_ == State::Word) {
      if (word_ != "true" && word_ != "false" && word_ != "null") {
        line_ = wordLine_;  // named where the word starts
        column_ = wordColumn_;
        return at("invalid literal (true, false or null?)");
      }
      return valueDone();
    }
    if (state_ != State::Number) return;
    const bool whole = mantissaDigits_ > 0 && (num_ == Num::Mantissa || num_ == Num::ExpDigits);
    if (!whole && depth_ > 0) return at("invalid number");
    valueDone();
  }

  State state_ = State::Value;
  std::vector<std::uint64_t> open_;  // a bit per open bracket, set for "{"
  std::size_t depth_ = 0;
  bool inKey_ = false;
  int hexDigits_ = 0;
  std::uint64_t escapeLine_ = 0;  // where the escape at hand starts
  std::uint64_t escapeColumn_ = 0;
  std::string word_;
  std::uint64_t wordLine_ = 0;
  std::uint64_t wordColumn_ = 0;
  Num num_ = Num::Mantissa;
  std::uint64_t mantissaDigits_ = 0;
  bool dot_ = false;
  bool pastLine_ = false;  // past the line the document ends on
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;     // of the byte being looked at
  bool newline_ = false;         // the byte before it ended a line
  std::size_t bom_ = 0;          // bytes of a byte order mark seen; 3: done
  int utf8Need_ = 0;             // continuation bytes the character at hand still needs
  std::uint8_t utf8Low_ = 0x80;  // the range of the next one
  std::uint8_t utf8High_ = 0xbf;
  std::uint64_t utf8Line_ = 0;  // where the character at hand starts
  std::uint64_t utf8Column_ = 0;
  std::string reason_;
  std::string note_;
};

}  // namespace

std::unique_ptr<ContentCheck> NewJsonCheck() { return std::make_unique<JsonCheck>(); }

}  // namespace brimlow::content
