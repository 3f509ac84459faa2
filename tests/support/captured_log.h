#pragma once

// A logger whose lines go to a temporary file that the test reads back.

#include <cstdio>
#include <memory>
#include <string>

#include "internal/utils/log.h"

namespace brimlow::testing {

class CapturedLog {
 public:
  explicit CapturedLog(log::Level level = log::Level::Debug)
      : file_(std::tmpfile()), scope_(std::make_shared<const log::Logger>(file_, level)) {}
  ~CapturedLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  const log::LogScope& scope() const { return scope_; }

  // Everything logged so far, byte for byte; later lines are appended.
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  std::FILE* file_;
  log::LogScope scope_;
};

}  // namespace brimlow::testing
