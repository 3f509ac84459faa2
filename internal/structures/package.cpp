/*
 * Turns a pack record into JSON text and back, and makes and checks pack ids. The text is built by
 * hand, so member order, indentation and escaping are fixed here and not by the JSON library.
 * Reading runs the library's SAX parser, whose callbacks fill the Package owned by DecodePackage
 * as values arrive. A callback that returns false stops the parse, and the first message stored
 * becomes the returned Error. On failure the partly filled record is dropped and an empty one is
 * returned.
 */
#include "internal/structures/package.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <random>

#include "internal/base/ascii.h"
#include "internal/base/hex.h"
#include "internal/base/utf8.h"

namespace brimlow::structures {

namespace {

constexpr std::string_view kIDAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kIDLength = 8;

// Callers pass codes up to 0xFFFD only, so a single four-digit escape is enough and no surrogate
// pair is needed.
void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  hex::Append(out, code, 4);
}

void appendJSONString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const base::Rune r = base::DecodeRune(s, i);
    if (!r.valid) {
      appendUnicodeEscape(out, 0xFFFD);
    } else if (r.code < 0x80) {
      switch (r.code) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<':
        case '>':
        case '&': appendUnicodeEscape(out, r.code); break;
        default:
          if (r.code < 0x20) {
            appendUnicodeEscape(out, r.code);
          } else {
            out.push_back(static_cast<char>(r.code));
          }
      }
    } else if (r.code == 0x2028 || r.code == 0x2029) {
      // They end lines in JavaScript.
      appendUnicodeEscape(out, r.code);
    } else {
      // Other valid characters keep their original UTF-8 bytes.
      out.append(s.substr(i, r.width));
    }
    // Needs a width of at least 1 for invalid input too, or the loop would not end.
    i += r.width;
  }
  out.push_back('"');
}

// Key comparison under simple case folding. For these ASCII names the only
// non-ASCII characters that fold onto their letters are the long s (U+017F,
// onto "s") and the Kelvin sign (U+212A, onto "k").
std::string foldKey(std::string_view key) {
  std::string folded;
  folded.reserve(key.size());
  for (std::size_t i = 0; i < key.size();) {
    const base::Rune r = base::DecodeRune(key, i);
    if (r.code == 0x17F) {
      folded.push_back('s');
    } else if (r.code == 0x212A) {
      folded.push_back('k');
    } else if (r.width == 1) {
      folded.push_back(base::LowerASCII(key[i]));
    } else {
      folded.append(key.substr(i, r.width));
    }
    i += r.width;
  }
  return folded;
}

// Streams the document and keeps only the string values of the top-level
// object's members; keys are seen in document order, so a later match
// replaces an earlier one.
class packageReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Keeps a reference, so the Package must outlive the reader.
  explicit packageReader(Package& pkg) : pkg_(pkg) {}

  const std::string& failure() const { return failure_; }

  bool null() override { return scalar(nullptr, true); }
  bool boolean(bool) override { return scalar(nullptr, false); }
  bool number_integer(number_integer_t) override { return scalar(nullptr, false); }
  bool number_unsigned(number_unsigned_t) override { return scalar(nullptr, false); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr, false); }
  bool string(string_t& val) override { return scalar(&val, false); }
  bool binary(binary_t&) override { return scalar(nullptr, false); }

  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    // With arrays refused at the top, depth 1 can only mean the top-level object, which key() and
    // scalar() rely on.
    if (depth_ == 0) return fail("pack.json must hold a JSON object");
    return open();
  }
  bool end_array() override { return close(); }

  bool key(string_t& val) override {
    // Keys of nested objects arrive at depth 2 or more and must not change the target.
    if (depth_ == 1) {
      target_ = member(val);
      targetKey_ = val;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    std::string_view what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!what.empty() && what.front() == '[') {
      const auto end = what.find("] ");
      if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return fail(std::string(what));
  }

 private:
  std::string* member(const std::string& key) {
    const std::string folded = foldKey(key);
    if (folded == "name") return &pkg_.Name;
    if (folded == "id") return &pkg_.ID;
    if (folded == "version") return &pkg_.Version;
    if (folded == "author") return &pkg_.Author;
    return nullptr;
  }

  // Stores a string in the member chosen by the last key. A null leaves the earlier value
  // standing: {"name": "a", "NAME": null} yields "a".
  bool scalar(const std::string* text, bool isNull) {
    if (depth_ == 0) return fail("pack.json must hold a JSON object");
    if (depth_ == 1 && target_ != nullptr) {
      if (text != nullptr) {
        *target_ = *text;
      } else if (!isNull) {
        return notAString();
      }
      target_ = nullptr;
    }
    return true;
  }

  bool open() {
    // Tested before the depth grows, while target_ still belongs to the value being opened;
    // containers under other keys are walked through and ignored.
    if (depth_ == 1 && target_ != nullptr) return notAString();
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (depth_ == 1) target_ = nullptr;
    return true;
  }

  bool notAString() { return fail("the value of \"" + targetKey_ + "\" is not a string"); }

  bool fail(std::string message) {
    if (failure_.empty()) failure_ = std::move(message);
    return false;
  }

  Package& pkg_;
  // Number of objects and arrays now open; 0 means the top-level value has not started or has
  // ended.
  int depth_ = 0;
  // Where the next top-level value goes; null when its key is not one of the four.
  std::string* target_ = nullptr;
  // The key as spelled in the document, for the error message.
  std::string targetKey_;
  std::string failure_;
};

}  // namespace

const std::vector<std::string>& DefaultValidExt() {
  // Built once on the first call, so the returned reference stays valid for later callers.
  static const std::vector<std::string> kExts = {
      ".png", ".jpg", ".webp", ".brimlow_wall", ".brimlow_tileset", ".brimlow_tags", ".json"};
  return kExts;
}

std::string GenPackID() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  std::mt19937_64 generator(static_cast<std::uint64_t>(nanos));
  // Both bounds are inclusive, so the 62 characters need indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, kIDAlphabet.size() - 1);
  std::string id;
  id.reserve(kIDLength);
  for (std::size_t i = 0; i < kIDLength; ++i) id.push_back(kIDAlphabet[pick(generator)]);
  return id;
}

bool IsValidPackID(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return std::none_of(id.begin(), id.end(), [](char ch) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character without this cast.
    const auto c = static_cast<unsigned char>(ch);
    return c == '/' || c == '\\' || c < 0x20 || c == 0x7F;
  });
}

std::string EncodePackage(const Package& pkg) {
  std::string out = "{\n  \"name\": ";
  appendJSONString(out, pkg.Name);
  out += ",\n  \"id\": ";
  appendJSONString(out, pkg.ID);
  out += ",\n  \"version\": ";
  appendJSONString(out, pkg.Version);
  out += ",\n  \"author\": ";
  appendJSONString(out, pkg.Author);
  out += "\n}";
  return out;
}

Result<Package> DecodePackage(std::string_view text) {
  Package pkg;
  packageReader reader(pkg);
  bool ok = false;
  try {
    // Syntax errors come back as false through parse_error; the catch is for what is thrown
    // instead, such as a failed allocation. Text after the closing brace also fails, since the
    // parser is strict by default.
    ok = nlohmann::json::sax_parse(text, &reader);
  } catch (const std::exception& ex) {
    return {Package{}, Error(ex.what())};
  }
  if (!ok) {
    const std::string& why = reader.failure();
    return {Package{}, Error(why.empty() ? "pack.json is not valid JSON" : why)};
  }
  return {std::move(pkg), Error()};
}

}  // namespace brimlow::structures
