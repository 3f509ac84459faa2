// JSON documents, validated as they stream by: one state, the stack of
// open brackets, and the line and column for the first error. A comma
// before a closing bracket is accepted, as the engine's JSON reader
// accepts it; a UTF-8 byte order mark at the start is skipped. The text
// must be UTF-8, as the engine reads it, and brackets nest at most
// kMaxDepth deep, so that the stack stays small whatever the entry holds.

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
      if (!utf8(b)) return false;
      byte(b);
      newline_ = b == '\n';
    }
    return reason_.empty();
  }

  std::string Finish() override {
    if (!reason_.empty()) return reason_;
    if (utf8Need_ > 0) {
      notUtf8();  // the file ends inside a character
      return reason_;
    }
    endNumber();
    if (!reason_.empty()) return reason_;
    if (state_ != State::End) {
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

 private:
  enum class State {
    Value,       // a value must come
    ValueOrEnd,  // after "[" or ",": a value or "]"
    KeyOrEnd,    // after "{" or ",": a key or "}"
    Colon,
    AfterValue,  // "," or the closing bracket
    End,         // only blanks
    String,
    Escape,
    Unicode,  // the hex digits of \uXXXX
    Literal,
    Number,
  };
  // Where a number stands: after "-", "0", digits, ".", fraction digits,
  // "e", the exponent's sign, exponent digits.
  enum class Num { Minus, Zero, Int, Dot, Frac, Exp, ExpSign, ExpDigits };

  static constexpr std::uint8_t kBom[3] = {0xef, 0xbb, 0xbf};
  // Far deeper than any real file nests.
  static constexpr std::size_t kMaxDepth = 512;

  static bool blank(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }
  static bool digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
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

  void at(std::string_view what) {
    reason_ = "JSON error at line " + std::to_string(line_) + ", column " +
              std::to_string(column_) + ": " + std::string(what);
  }

  void byte(std::uint8_t b) {
    switch (state_) {
      case State::String: return stringByte(b);
      case State::Escape: return escapeByte(b);
      case State::Unicode:
        if (!hex(b)) return at("invalid \\u escape in a string");
        if (++hexDigits_ == 4) state_ = State::String;
        return;
      case State::Literal:
        if (b != literal_[literalAt_]) {
          line_ = literalLine_;  // named where the word starts
          column_ = literalColumn_;
          return at("invalid literal (true, false or null?)");
        }
        if (++literalAt_ == literal_.size()) valueDone();
        return;
      case State::Number:
        if (numberByte(b)) return;
        endNumber();
        if (!reason_.empty()) return;
        return structural(b);
      default: return structural(b);
    }
  }

  void structural(std::uint8_t b) {
    if (blank(b)) return;
    switch (state_) {
      case State::Value:
      case State::ValueOrEnd:
        if (b == ']' && state_ == State::ValueOrEnd) return close('[');
        return startValue(b);
      case State::KeyOrEnd:
        if (b == '}') return close('{');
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
          state_ = stack_.back() == '{' ? State::KeyOrEnd : State::ValueOrEnd;
          return;
        }
        if (b == (stack_.back() == '{' ? '}' : ']')) return close(stack_.back());
        return at(stack_.back() == '{' ? "expected ',' or '}'" : "expected ',' or ']'");
      case State::End: return at("expected the end of the document");
      default: return;
    }
  }

  void startValue(std::uint8_t b) {
    switch (b) {
      case '{':
      case '[':
        if (stack_.size() == kMaxDepth) {
          return at("nested deeper than " + std::to_string(kMaxDepth));
        }
        stack_.push_back(static_cast<char>(b));
        state_ = b == '{' ? State::KeyOrEnd : State::ValueOrEnd;
        return;
      case '"':
        inKey_ = false;
        state_ = State::String;
        return;
      case 't': return startLiteral("true");
      case 'f': return startLiteral("false");
      case 'n': return startLiteral("null");
      default: break;
    }
    if (b == '-' || digit(b)) {
      state_ = State::Number;
      num_ = b == '-' ? Num::Minus : b == '0' ? Num::Zero : Num::Int;
      return;
    }
    at("expected a value");
  }

  void startLiteral(std::string_view word) {
    literal_ = word;
    literalAt_ = 1;
    literalLine_ = line_;
    literalColumn_ = column_;
    state_ = State::Literal;
  }

  void close(char open) {
    if (stack_.empty() || stack_.back() != open) return at("unexpected closing bracket");
    stack_.pop_back();
    valueDone();
  }

  void valueDone() { state_ = stack_.empty() ? State::End : State::AfterValue; }

  void stringByte(std::uint8_t b) {
    if (b == '"') {
      if (inKey_) {
        state_ = State::Colon;
      } else {
        valueDone();
      }
    } else if (b == '\\') {
      state_ = State::Escape;
    } else if (b < 0x20) {
      at("control character in a string");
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
      default: at("invalid escape in a string");
    }
  }

  // Takes `b` into the number; false when it is not part of it.
  bool numberByte(std::uint8_t b) {
    switch (num_) {
      case Num::Minus:
        if (!digit(b)) return false;
        num_ = b == '0' ? Num::Zero : Num::Int;
        return true;
      case Num::Zero:
      case Num::Int:
        if (digit(b) && num_ == Num::Int) return true;
        if (b == '.')
          num_ = Num::Dot;
        else if (b == 'e' || b == 'E')
          num_ = Num::Exp;
        else
          return false;
        return true;
      case Num::Dot:
      case Num::Frac:
        if (digit(b)) {
          num_ = Num::Frac;
          return true;
        }
        if (num_ == Num::Frac && (b == 'e' || b == 'E')) {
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

  // The number ends before the byte being looked at (or the file's end).
  void endNumber() {
    if (state_ != State::Number) return;
    if (num_ == Num::Minus || num_ == Num::Dot || num_ == Num::Exp || num_ == Num::ExpSign) {
      return at("invalid number");
    }
    valueDone();
  }

  State state_ = State::Value;
  std::vector<char> stack_;  // the open brackets, innermost last
  bool inKey_ = false;
  int hexDigits_ = 0;
  std::string_view literal_;
  std::size_t literalAt_ = 0;
  std::uint64_t literalLine_ = 0;
  std::uint64_t literalColumn_ = 0;
  Num num_ = Num::Int;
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
};

}  // namespace

std::unique_ptr<ContentCheck> NewJsonCheck() { return std::make_unique<JsonCheck>(); }

}  // namespace brimlow::content
