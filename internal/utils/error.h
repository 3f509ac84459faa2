#pragma once

#include <optional>
#include <string>
#include <utility>

namespace brimlow {

// An error is a value holding a message; a default-constructed Error means
// "no error". Test it with `if (err)`.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  explicit operator bool() const { return message_.has_value(); }
  // The message text; empty for "no error".
  const std::string& message() const {
    static const std::string kEmpty;
    return message_ ? *message_ : kEmpty;
  }

 private:
  std::optional<std::string> message_;
};

// A value together with the error of the operation that produced it. The
// value is only meaningful when `err` is empty.
template <typename T>
struct Result {
  T value{};
  Error err;
};

}  // namespace brimlow
