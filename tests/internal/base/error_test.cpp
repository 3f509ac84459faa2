#include "internal/base/error.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

// The end of the input is told by kind: a message that merely reads "EOF"
// is some other error, and the kinds keep their exact texts.
TEST(ErrorTest, EndOfInputIsAKind) {
  struct Case {
    const char* name;
    Error err;
    bool isError, end, unexpectedEnd;
    const char* message;
  };
  const Case cases[] = {
      {"none", Error(), false, false, false, ""},
      {"end", Error::EndOfInput(), true, true, false, "EOF"},
      {"unexpected end", Error::UnexpectedEndOfInput(), true, false, true, "unexpected EOF"},
      {"text only", Error("EOF"), true, false, false, "EOF"},
      {"other", Error("disk full"), true, false, false, "disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<bool>(c.err), c.isError);
    EXPECT_EQ(c.err.IsEndOfInput(), c.end);
    EXPECT_EQ(c.err.IsUnexpectedEndOfInput(), c.unexpectedEnd);
    EXPECT_EQ(c.err.message(), c.message);
  }
  // The kind survives copies, as errors are passed on by value.
  const Error copy = Error::EndOfInput();
  Error moved = copy;
  EXPECT_TRUE(moved.IsEndOfInput());
}

}  // namespace
}  // namespace brimlow
