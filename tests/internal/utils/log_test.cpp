/*
 * Fixes the exact text of log lines and the behaviour of the scopes that write them. The format
 * tests call the pure functions directly: padding, quoting, showing control characters and turning
 * values into text. LoggerTest sends messages through scopes derived from one captured log and
 * reads the lines back with their times blanked, to check field inheritance and level filtering.
 * The last tests cover how the debug and info options choose a level, and that a fatal message
 * does not end the program.
 */
#include "internal/utils/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/captured_log.h"

namespace brimlow::log {
namespace {

// Terminal colour sequences: yellow for warnings, and the one that returns to the default.
const std::string kWarn = "\x1b[33m";
const std::string kReset = "\x1b[0m";

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

TEST(LogFormatTest, LineLayout) {
  // "héllo" is six bytes but five characters: the padding counts characters.
  const std::string line =
      FormatLine(Level::Warn, 7, "h\xc3\xa9llo\n", {{"a", "1"}, {"b", "x y"}, {"c", ""}});
  // The message is padded to 44 characters, here 5 plus 39 blanks, and its trailing newline is
  // dropped. One space follows, and each field brings its own leading space, which is why two
  // spaces precede the first. The value with a space is quoted, the empty one is not.
  EXPECT_EQ(line, kWarn + "WARN" + kReset + "[0007] h\xc3\xa9llo" + Blanks(39) + " " + " " + kWarn +
                      "a" + kReset + "=1" + " " + kWarn + "b" + kReset + "=\"x y\"" + " " + kWarn +
                      "c" + kReset + "=" + "\n");
}

TEST(LogFormatTest, LevelNamesAndColors) {
  const struct {
    Level level;
    std::string prefix;
  } cases[] = {
      {Level::Panic, "\x1b[31mPANI"}, {Level::Fatal, "\x1b[31mFATA"},
      {Level::Error, "\x1b[31mERRO"}, {Level::Warn, "\x1b[33mWARN"},
      {Level::Info, "\x1b[36mINFO"},  {Level::Debug, "\x1b[37mDEBU"},
      {Level::Trace, "\x1b[37mTRAC"},
  };
  for (const auto& c : cases) {
    const std::string line = FormatLine(c.level, 0, "m", {{"k", "v"}});
    // The colour sequence is five bytes long, from the escape byte to the m. Field keys reuse the
    // colour of the level.
    const std::string color = c.prefix.substr(0, 5);
    EXPECT_EQ(line,
              c.prefix + kReset + "[0000] m" + Blanks(43) + "  " + color + "k" + kReset + "=v\n");
  }
}

TEST(LogFormatTest, MessageEdges) {
  const std::string head = kWarn + "WARN" + kReset;
  // At 50 characters the message exceeds the 44-character column, so no padding is added and just
  // the separating space remains.
  const std::string longMessage(50, 'x');
  // Long messages are not cut; wide seconds are not cut either.
  EXPECT_EQ(FormatLine(Level::Warn, 12345, longMessage, {}),
            head + "[12345] " + longMessage + " \n");
  // Only one trailing newline goes; the other is padded like any character.
  EXPECT_EQ(FormatLine(Level::Warn, 0, "a\n\n", {}), head + "[0000] a\n" + Blanks(42) + " \n");
  EXPECT_EQ(FormatLine(Level::Warn, 0, "", {}), head + "[0000] " + Blanks(44) + " \n");
}

TEST(LogFormatTest, PadRightCountsCodePoints) {
  // The width is 3 throughout. "\xc3\xa9" is two bytes but one code point, so it gets two blanks;
  // "abcd" is already wider and is returned whole.
  const struct {
    std::string text;
    std::string padded;
  } cases[] = {
      {"", "   "},
      {"ab", "ab "},
      {"abcd", "abcd"},
      {"\xc3\xa9", "\xc3\xa9  "},                                 // é
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac "},  // two CJK characters
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80  "},                 // one four-byte character
      {"\xff\xfe", "\xff\xfe "},                                  // each bad byte counts as one
  };
  for (const auto& c : cases) EXPECT_EQ(PadRight(c.text, 3), c.padded) << c.text;
}

TEST(LogFormatTest, QuoteIfNeeded) {
  const struct {
    std::string value;
    std::string printed;
  } cases[] = {
      {"", ""},
      {"AZaz09-./_@^+", "AZaz09-./_@^+"},
      {"C:\\x", "\"C:\\\\x\""},
      // The characters next to the bare ranges 0-9, A-Z and a-z.
      {":", "\":\""},
      {"[", "\"[\""},
      {"`", "\"`\""},
      {"{", "\"{\""},
      {"a b", "\"a b\""},
      {"k=v", "\"k=v\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\x00\\x01\\x1f\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // printable stays raw
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"a\xff"
       "b",
       "\"a\\xffb\""},                                   // stray byte
      {"\xe2\x82", "\"\\xe2\\x82\""},                    // cut-off sequence
      {"\xc0\xaf", "\"\\xc0\\xaf\""},                    // overlong form
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},           // surrogate
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},  // past U+10FFFF
      {"\xc2\x85", "\"\\u0085\""},                       // C1 control
      {"\xc2\xa0", "\"\\u00a0\""},                       // no-break space
      {"\xc2\xad", "\"\\u00ad\""},                       // soft hyphen
      {"\xe2\x80\x8b\xe2\x80\xa8\xe2\x81\xa0", "\"\\u200b\\u2028\\u2060\""},
      {"\xef\xbb\xbf", "\"\\ufeff\""},          // byte order mark
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},     // replacement character
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},  // language tag
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteIfNeeded(c.value), c.printed) << c.value;
}

TEST(LogFormatTest, ShowControls) {
  // Unlike QuoteIfNeeded, this adds no quotes, leaves backslashes single and keeps invisible
  // characters such as the no-break space. It escapes control characters, invalid bytes and the
  // bidirectional controls U+202A to U+202E and U+2066 to U+2069, which can reorder the text on
  // screen. The last row holds the code points just outside those two ranges.
  const struct {
    std::string value;
    std::string shown;
  } cases[] = {
      // Ordinary names stay as they are, quotes, backslashes and all.
      {"out\\Tür & Tor \"(1)\".brimlow_pack", "out\\Tür & Tor \"(1)\".brimlow_pack"},
      {"\xc2\xa0\xc2\xad\xef\xbb\xbf\xf0\x9f\x98\x80",
       "\xc2\xa0\xc2\xad\xef\xbb\xbf\xf0\x9f\x98\x80"},
      {"x\x1b]0;PWNED\a\x1b[2J", "x\\x1b]0;PWNED\\a\\x1b[2J"},
      {std::string("\x00\t\n\r\x7f", 5), "\\x00\\t\\n\\r\\x7f"},
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\u0080\\u009b\\u009f"},  // C1 controls
      {"a\x9b"
       "b\x85",
       "a\\x9bb\\x85"},                     // raw C1 bytes
      {"\xff\xe2\x82", "\\xff\\xe2\\x82"},  // other bytes that are not UTF-8
      {"\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9",
       "\\u202a\\u202e\\u2066\\u2069"},  // bidirectional controls
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},  // their neighbours
  };
  for (const auto& c : cases) EXPECT_EQ(ShowControls(c.value), c.shown) << c.value;
}

TEST(LogFormatTest, ToLogText) {
  EXPECT_EQ(ToLogText(std::int64_t{-42}), "-42");
  // The largest unsigned value would come out as -1 if it passed through a signed type.
  EXPECT_EQ(ToLogText(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(ToLogText(std::int32_t{-7}), "-7");
  EXPECT_EQ(ToLogText(std::uint32_t{4000000000u}), "4000000000");
  EXPECT_EQ(ToLogText(Error("open x: no such file")), "open x: no such file");
  // Bytes are listed as numbers, not characters.
  EXPECT_EQ(ToLogText(std::vector<std::uint8_t>{0, 71, 255}), "[0 71 255]");
  EXPECT_EQ(ToLogText(std::vector<std::uint8_t>{}), "[]");
  // Strings are joined as they are, so the space inside "a b" looks the same as the separator.
  EXPECT_EQ(ToLogText(std::vector<std::string>{".png", "a b"}), "[.png a b]");
  EXPECT_EQ(ToLogText(std::vector<std::string>{}), "[]");
}

// A logger writing into a temporary file whose contents the test reads back.
class LoggerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a usable log
  // file.
  void SetUp() override { ASSERT_TRUE(log_.ready()); }

  // Scopes from repeated calls write to the same captured log, each with its own level.
  LogScope Root(Level level) { return log_.root(level); }

  // Everything written so far, with the elapsed seconds blanked out.
  std::vector<std::string> Lines() {
    const std::string text = log_.untimed("[----]");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      // The newline is left out of each stored line. After the last one, start lies at the end of
      // the text, unless the final line lacks its newline; empty text gives no lines and passes.
      lines.push_back(text.substr(start, nl - start));
    }
    EXPECT_EQ(start, text.size()) << "unterminated line";
    return lines;
  }

  // The value must be given as it is printed, with its quotes, since no quoting is done here.
  static std::string FieldText(const std::string& color, const std::string& key,
                               const std::string& value) {
    return " " + color + key + kReset + "=" + value;
  }

  brimlow::testing::CapturedLog log_;
};

TEST_F(LoggerTest, DerivedScopesKeepTheirParentUnchanged) {
  const LogScope root = Root(Level::Warn);
  const LogScope parent = root.with("path", "/in").with("FileNum", std::int64_t{3});
  // Setting a key again replaces its value, so path becomes /other here while parent keeps /in; in
  // many, b ends at 3.
  const LogScope child = parent.with("zeta", "z").with("path", "/other").withError(Error("bad x"));
  const LogScope many = parent.with("b", "2").with("a", "1").with("b", "3");

  // The parent logs after its children were derived, so a change leaking back from them would
  // appear in its line.
  parent.warn("parent");
  child.warn("child");
  many.warn("many");
  root.warn("root");

  const std::string head = kWarn + "WARN" + kReset + "[----] ";
  // Fields come out sorted by key, not in the order they were added. Capitals sort first, which
  // puts FileNum ahead of a and error.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         head + "parent" + Blanks(38) + " " + FieldText(kWarn, "FileNum", "3") +
                             FieldText(kWarn, "path", "/in"),
                         head + "child" + Blanks(39) + " " + FieldText(kWarn, "FileNum", "3") +
                             FieldText(kWarn, "error", "\"bad x\"") +
                             FieldText(kWarn, "path", "/other") + FieldText(kWarn, "zeta", "z"),
                         head + "many" + Blanks(40) + " " + FieldText(kWarn, "FileNum", "3") +
                             FieldText(kWarn, "a", "1") + FieldText(kWarn, "b", "3") +
                             FieldText(kWarn, "path", "/in"),
                         head + "root" + Blanks(40) + " ",
                     }));
}

TEST_F(LoggerTest, WritesOnlyEnabledLevels) {
  const LogScope warn = Root(Level::Warn);
  warn.debug("d1");
  warn.info("i1");
  warn.warn("w1");
  warn.error("e1");
  // A second root on the same log lets through what the first one holds back; Trace is still too
  // detailed for it.
  const LogScope debug = Root(Level::Debug);
  debug.log(Level::Trace, "t2");
  debug.debug("d2");
  debug.info("i2");

  std::vector<std::string> messages;
  // The first "] " closes the time, since the colour sequences before it contain no closing
  // bracket. The two characters after it are the whole message.
  for (const std::string& line : Lines()) messages.push_back(line.substr(line.find("] ") + 2, 2));
  EXPECT_EQ(messages, (std::vector<std::string>{"w1", "e1", "d2", "i2"}));
}

TEST_F(LoggerTest, UnattachedScopeLogsNothing) {
  const LogScope none;
  // Not even the most severe level is enabled, and a scope derived from this one stays silent too.
  EXPECT_FALSE(none.enabled(Level::Panic));
  none.with("k", "v").error("nothing");
  EXPECT_TRUE(Lines().empty());
}

TEST(LogRootTest, LevelFromOptions) {
  const struct {
    bool debug;
    bool info;
    Level level;
  } cases[] = {
      {false, false, Level::Warn},
      {false, true, Level::Info},
      {true, false, Level::Debug},
      {true, true, Level::Debug},
  };
  for (const auto& c : cases) {
    const LogScope root = NewRootLogger(c.debug, c.info);
    // Walks the levels by number, which relies on them running from the most severe at 0 to Trace
    // at the end: a level is enabled when its number is not above the root's.
    for (int l = 0; l <= static_cast<int>(Level::Trace); ++l) {
      EXPECT_EQ(root.enabled(static_cast<Level>(l)), l <= static_cast<int>(c.level))
          << c.debug << c.info << " level " << l;
    }
  }
}

TEST(LogScopeTest, FatalOnlyLogsItsLine) {
  testing::CapturedLog captured(Level::Warn);
  captured.scope().with("path", "/in").fatal("cannot go on");
  // Still here: the caller, not the logger, ends the run.
  captured.scope().warn("after");
  const std::string text = captured.text();
  // The gaps in the pattern skip the time, padding and colour sequences. Since a dot does not
  // match a newline, the level, message and field must all be on one line.
  EXPECT_TRUE(std::regex_search(text, std::regex("^\x1b\\[31mFATA.*cannot go on.*path.*=/in\n")))
      << text;
  EXPECT_NE(text.find("after"), std::string::npos) << text;
}

}  // namespace
}  // namespace brimlow::log
