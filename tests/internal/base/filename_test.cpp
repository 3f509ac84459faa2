#include "internal/base/filename.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace brimlow::base {
namespace {

using path::Style;
using ::testing::HasSubstr;

constexpr const char* kOk = "";

TEST(CheckFileNameTest, Names) {
  const struct {
    std::string name;
    const char* posix;  // kOk, or a piece of the refusal
    const char* windows;
  } cases[] = {
      {"a.png", kOk, kOk},
      {"Caf\xc3\xa9 Walls", kOk, kOk},
      {".hidden", kOk, kOk},
      {"a..b", kOk, kOk},
      {"", "is not a file name", "is not a file name"},
      {".", "is not a file name", "is not a file name"},
      {"..", "is not a file name", "is not a file name"},
      {std::string("a\0b", 3), "NUL byte", "NUL byte"},
      {"a/b", "path separator", "path separator"},
      {"a\\b", kOk, "path separator"},
      // Drive prefixes and alternate data streams.
      {"C:x", kOk, "drive or stream"},
      {"C:", kOk, "drive or stream"},
      {"a.png:hidden", kOk, "drive or stream"},
      {"a.png::$DATA", kOk, "drive or stream"},
      // Device names: any case, any extension, blanks before the dot.
      {"CON", kOk, "reserved device"},
      {"con", kOk, "reserved device"},
      {"Nul.png", kOk, "reserved device"},
      {"aux.tar.gz", kOk, "reserved device"},
      {"PRN .txt", kOk, "reserved device"},
      {"COM1", kOk, "reserved device"},
      {"com9.json", kOk, "reserved device"},
      {"COM0", kOk, "reserved device"},
      {"LPT5", kOk, "reserved device"},
      {"lpt\xc2\xb9", kOk, "reserved device"},
      {"COM\xc2\xb3.png", kOk, "reserved device"},
      {"CONIN$", kOk, "reserved device"},
      {"conout$.txt", kOk, "reserved device"},
      // Only the whole stem counts.
      {"CONSOLE", kOk, kOk},
      {"icon.png", kOk, kOk},
      {"xcon", kOk, kOk},
      {"COM10", kOk, kOk},
      {"LPT", kOk, kOk},
      {"COMA", kOk, kOk},
      {"com\xc2\xb4", kOk, kOk},
      {".con", kOk, kOk},
      {"con_x.png", kOk, kOk},
      // Characters Windows does not allow, named in the refusal.
      {"a<b", kOk, "holds \"<\""},
      {"a>b", kOk, "holds \">\""},
      {"say \"hi\".png", kOk, "holds \"\"\""},
      {"a|b", kOk, "holds \"|\""},
      {"what?.png", kOk, "holds \"?\""},
      {"*.png", kOk, "holds \"*\""},
      {"tab\there", kOk, "control character 0x09"},
      {"\x01", kOk, "control character 0x01"},
      {"bell\x1f", kOk, "control character 0x1F"},
      {"del\x7f.png", kOk, kOk},            // DEL is allowed
      {"wide \xef\xbc\x9f.png", kOk, kOk},  // a full-width question mark
      // Windows drops a trailing dot or blank, so "a." would be "a".
      {"a.", kOk, "ends in a dot or blank"},
      {"a ", kOk, "ends in a dot or blank"},
      {"...", kOk, "ends in a dot or blank"},
  };
  for (const auto& c : cases) {
    for (const Style style : {Style::Posix, Style::Windows}) {
      const char* want = style == Style::Posix ? c.posix : c.windows;
      SCOPED_TRACE("\"" + c.name + "\" in the " + (style == Style::Posix ? "POSIX" : "Windows") +
                   " style");
      const Error err = CheckFileName(c.name, style);
      if (std::string(want).empty()) {
        EXPECT_FALSE(err) << err.message();
      } else {
        ASSERT_TRUE(err);
        EXPECT_THAT(err.message(), HasSubstr(want));
      }
    }
  }
}

// Every element of a destination path must be one Windows can create as
// named, in a device form too.
TEST(CheckFolderPathTest, Paths) {
  const struct {
    std::string path;
    Style style;
    const char* why;  // kOk, or a piece of the refusal
  } cases[] = {
      {"C:\\Users\\me\\dest", Style::Windows, kOk},
      {"C:\\", Style::Windows, kOk},
      {"\\\\server\\share\\dest", Style::Windows, kOk},
      {"\\\\?\\C:\\Users\\me\\dest\\", Style::Windows, kOk},
      {"\\\\?\\UNC\\server\\share\\dest", Style::Windows, kOk},
      {"\\\\?\\Volume{0b1f}\\dest", Style::Windows, kOk},
      // The long form creates every element literally: none may be a name
      // Windows can not open again.
      {"\\\\?\\Z:\\x\\nul", Style::Windows, "\"nul\" is a reserved device name on Windows"},
      {"\\\\?\\Z:\\x\\g.", Style::Windows, "\"g.\" ends in a dot or blank, which Windows drops"},
      {"\\\\?\\C:\\x.\\y ", Style::Windows, "\"x.\" ends in a dot or blank"},
      {"\\\\?\\UNC\\srv\\share\\aux.txt\\y", Style::Windows,
       "\"aux.txt\" is a reserved device name"},
      {"\\\\?\\C:\\x\\..\\y", Style::Windows, "\"..\" is not a file name"},
      {"\\\\?\\C:\\a/b", Style::Windows, "\"a/b\" holds a path separator"},
      {"\\??\\C:\\x\\LPT1", Style::Windows, "\"LPT1\" is a reserved device name"},
      {"\\\\.\\CON", Style::Windows, "\"CON\" is a reserved device name on Windows"},
      {"\\\\.\\nul", Style::Windows, "\"nul\" is a reserved device name on Windows"},
      {"Z:\\x\\nul\\y", Style::Windows, "\"nul\" is a reserved device name on Windows"},
      {"Z:\\x\\Com1.txt", Style::Windows, "\"Com1.txt\" is a reserved device name"},
      {"Z:\\dest.", Style::Windows, "\"dest.\" ends in a dot or blank, which Windows drops"},
      {"Z:\\a \\b", Style::Windows, "\"a \" ends in a dot or blank"},
      {"Z:/a/b:c", Style::Windows, "\"b:c\" holds \":\""},
      {"/tmp/dest./CON/x ", Style::Posix, kOk},
      {"/", Style::Posix, kOk},
  };
  for (const auto& c : cases) {
    const Error err = CheckFolderPath(c.path, c.style);
    if (*c.why == '\0') {
      EXPECT_FALSE(err) << c.path << ": " << err.message();
    } else {
      EXPECT_THAT(err.message(), HasSubstr(c.why)) << c.path;
    }
  }
}

}  // namespace
}  // namespace brimlow::base
