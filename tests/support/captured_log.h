#pragma once

// A logger whose lines go to a temporary file that the test reads back, and
// the views of those lines that the tests compare.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "internal/utils/log.h"

namespace brimlow::testing {

// The last line of `text`, its newline included; the whole of a text of
// one line.
inline std::string LastLine(const std::string& text) {
  return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

class CapturedLog {
 public:
  explicit CapturedLog(log::Level level = log::Level::Debug)
      : file_(std::tmpfile()), scope_(root(level)) {}
  ~CapturedLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Whether the temporary file could be made (nothing is logged otherwise).
  bool ready() const { return file_ != nullptr; }
  const log::LogScope& scope() const { return scope_; }
  // Another root logger, at `level`, writing into the same file.
  log::LogScope root(log::Level level) const {
    if (file_ == nullptr) return log::LogScope();
    return log::LogScope(std::make_shared<const log::Logger>(file_, level));
  }

  // Everything logged so far, byte for byte; later lines are appended.
  std::string text() const {
    if (file_ == nullptr) return "";
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

  // text() with each line's elapsed seconds ("[0012]") written as `stamp`.
  std::string untimed(std::string_view stamp = "[0000]") const {
    return std::regex_replace(text(), std::regex("\\[[0-9]{4,}\\]"), std::string(stamp));
  }

  // text() without its colour escapes.
  std::string plain() const {
    const std::string raw = text();
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\x1b') {
        while (i < raw.size() && raw[i] != 'm') ++i;
        continue;
      }
      out.push_back(raw[i]);
    }
    return out;
  }

  // The first logged line holding `message` (and `also`), or "".
  std::string line(std::string_view message, std::string_view also = "") const {
    const std::string all = text();
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      const std::string l = all.substr(start, end - start);
      if (l.find(message) != std::string::npos && l.find(also) != std::string::npos) return l;
      start = end + 1;
    }
    return "";
  }

 private:
  std::FILE* file_;
  log::LogScope scope_;
};

// How a field prints inside a log line (colours stripped around the key).
inline std::string FieldText(std::string_view key, std::string_view value) {
  return std::string(key) + "\x1b[0m=" + log::QuoteIfNeeded(value);
}

}  // namespace brimlow::testing
