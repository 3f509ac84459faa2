#pragma once

#include <optional>
#include <string>
#include <utility>

namespace brimlow {

// An error is a value holding a message; a default-constructed Error means
// "no error". Test it with `if (err)`. The end of the input is a kind of its
// own, so that readers decide it by kind and never by comparing texts.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The input ended before any byte of a read ("EOF").
  static Error EndOfInput() { return Error("EOF", Kind::kEndOfInput); }
  // The input ended after some bytes of a read that needed more
  // ("unexpected EOF").
  static Error UnexpectedEndOfInput() { return Error("unexpected EOF", Kind::kUnexpectedEnd); }
  // A write found no room left on the disk.
  static Error DiskFull(std::string message) { return Error(std::move(message), Kind::kDiskFull); }

  explicit operator bool() const { return message_.has_value(); }
  bool IsEndOfInput() const { return kind_ == Kind::kEndOfInput; }
  bool IsUnexpectedEndOfInput() const { return kind_ == Kind::kUnexpectedEnd; }
  bool IsDiskFull() const { return kind_ == Kind::kDiskFull; }
  // The message text; empty for "no error".
  const std::string& message() const {
    static const std::string kEmpty;
    return message_ ? *message_ : kEmpty;
  }

 private:
  enum class Kind { kOther, kEndOfInput, kUnexpectedEnd, kDiskFull };
  Error(std::string message, Kind kind) : message_(std::move(message)), kind_(kind) {}

  std::optional<std::string> message_;
  Kind kind_ = Kind::kOther;
};

// A value together with the error of the operation that produced it. The
// value is only meaningful when `err` is empty.
template <typename T>
struct Result {
  T value{};
  Error err;
};

}  // namespace brimlow
