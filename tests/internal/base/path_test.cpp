/*
 * Checks the path functions as pure text operations, with no file system involved. Nearly all
 * tests are tables whose rows carry their own style, so the POSIX and Windows rules are both
 * exercised on whichever platform runs them; Join is the exception, as it takes the native style.
 * The tables build on each other: the Rel test uses JoinList and Clean to confirm its results.
 */
#include "internal/base/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brimlow::path {
namespace {

constexpr Style P = Style::Posix;
constexpr Style W = Style::Windows;

// Goes into the failure messages, since the same input can stand in the table once for each style.
const char* StyleName(Style s) { return s == P ? "posix" : "windows"; }

// For Clean, want is also fed back in as input, so it must itself be in clean form.
struct Case {
  Style style;
  std::string in;
  std::string want;
};

TEST(PathTest, Clean) {
  // A ".." removes the element before it, and is kept only when a relative path has none left. In
  // "abc/def/../../../ghi/jkl/../../../mno" the first two use up abc and def and the third stays;
  // ghi and jkl go the same way and one more stays, giving "../../mno". At a root the surplus ones
  // vanish. On Windows the volume is never removed, and a drive without a path becomes "c:.", the
  // current folder of that drive.
  const std::vector<Case> cases = {
      {P, "", "."},
      {P, ".", "."},
      {P, "abc/def", "abc/def"},
      {P, "../../abc", "../../abc"},
      {P, "/", "/"},
      {P, "abc/def/", "abc/def"},
      {P, "./", "."},
      {P, "../../", "../.."},
      {P, "abc//def//ghi", "abc/def/ghi"},
      {P, "///abc//", "/abc"},
      {P, "/./abc/def", "/abc/def"},
      {P, "abc/.", "abc"},
      {P, "abc/def/../ghi/../jkl", "abc/jkl"},
      {P, "abc/def/../..", "."},
      {P, "/abc/def/../../..", "/"},
      {P, "abc/def/../../..", ".."},
      {P, "abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {P, "abc/../../././../def", "../../def"},
      {P, "a\\b/../c", "c"},  // a backslash is an ordinary character here
      {P, "..a/.b/...", "..a/.b/..."},
      {W, "", "."},
      {W, "c:", "c:."},
      {W, "c:\\", "c:\\"},
      {W, "c:/abc/./def/", "c:\\abc\\def"},
      {W, "c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
      {W, "c:\\abc\\def\\..\\..", "c:\\"},
      {W, "c:\\..\\abc", "c:\\abc"},
      {W, "c:..\\abc", "c:..\\abc"},
      {W, "c:\\b:\\..\\..\\..\\d", "c:\\d"},
      {W, "/", "\\"},
      {W, "a/b\\c//d", "a\\b\\c\\d"},
      {W, "\\\\host\\share\\foo\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
      {W, "//host/share/foo/../baz", "\\\\host\\share\\baz"},
      {W, "\\\\a\\b", "\\\\a\\b"},
      {W, "\\\\i\\..\\c$", "\\\\i\\..\\c$"},
      {W, "//abc//", "\\\\abc\\\\"},
      {W, "\\\\.\\C:\\a\\..\\..\\..\\..\\bar", "\\\\.\\C:\\bar"},
      {W, "\\\\?\\C:\\", "\\\\?\\C:\\"},
      // Cleaning never turns a relative path into a drive or device path.
      {W, "a/../c:", ".\\c:"},
      {W, "a\\..\\c:\\x", ".\\c:\\x"},
      {W, ".\\c:foo", ".\\c:foo"},
      {W, "\\a\\..\\??\\c:\\x", "\\.\\??\\c:\\x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Clean(c.in, c.style), c.want) << StyleName(c.style) << " Clean(" << c.in << ")";
    // Cleaning is idempotent.
    EXPECT_EQ(Clean(c.want, c.style), c.want) << StyleName(c.style) << " Clean(" << c.want << ")";
  }
}

TEST(PathTest, JoinList) {
  struct JoinCase {
    Style style;
    std::vector<std::string_view> parts;
    std::string want;
  };
  // Empty elements are skipped and the rest is cleaned as a whole, so a later element may climb
  // out of an earlier one: "/a/b" with "../../../c" gives "/c". A later element with a leading
  // slash does not restart the path. After a bare "C:" no separator is added, because "C:a" and
  // "C:\a" are different places.
  const std::vector<JoinCase> cases = {
      {P, {}, ""},
      {P, {"", ""}, ""},
      {P, {"a", "b", "c"}, "a/b/c"},
      {P, {"a", ""}, "a"},
      {P, {"", "b"}, "b"},
      {P, {"a", "", "b"}, "a/b"},
      {P, {"/", "a"}, "/a"},
      {P, {"/", ""}, "/"},
      {P, {"a/", "b"}, "a/b"},
      {P, {"a", "/b"}, "a/b"},
      {P, {"/a/b", "../../../c"}, "/c"},
      {P, {"a", "../../b"}, "../b"},
      {W, {"directory", "file"}, "directory\\file"},
      {W, {"C:\\Windows\\", "System32"}, "C:\\Windows\\System32"},
      {W, {"C:\\Windows\\", ""}, "C:\\Windows"},
      {W, {"C:", "a", "b"}, "C:a\\b"},
      {W, {"C:", "", "b"}, "C:b"},
      {W, {"C:", ""}, "C:."},
      {W, {"C:", "\\a"}, "C:\\a"},
      {W, {"C:.", "a"}, "C:a"},
      {W, {"//host/share", "foo/bar"}, "\\\\host\\share\\foo\\bar"},
      {W, {"\\", "a", "b"}, "\\a\\b"},
      // Separate elements never make up a UNC path.
      {W, {"\\", "\\\\a\\b", "c"}, "\\a\\b\\c"},
      {W, {"\\\\", "a", "b"}, "\\\\a\\b"},
      {W, {"a:\\b\\c", "x\\..\\y:\\..\\..\\z"}, "a:\\b\\z"},
  };
  for (const JoinCase& c : cases) {
    // Brackets around each part keep empty parts visible in a failure message.
    std::string shown;
    for (std::string_view p : c.parts) {
      shown += '[';
      shown += p;
      shown += ']';
    }
    EXPECT_EQ(JoinList(c.parts, c.style), c.want) << StyleName(c.style) << " Join" << shown;
  }
}

// Mixes a literal, a string and a string_view, the argument types Join has to accept together.
TEST(PathTest, JoinTemplateUsesNativeStyle) {
  EXPECT_EQ(Join("a", std::string("b"), std::string_view("../c")),
            JoinList({"a", "b", "../c"}, kNative));
}

TEST(PathTest, Rel) {
  struct RelCase {
    Style style;
    std::string base, target;
    std::string want;  // "" = must fail
  };
  // Both paths are cleaned, their shared leading elements dropped, and one ".." written for each
  // element left in the base: from "a/b/c" to "a/c/d" only "a" is shared, so the result is
  // "../../c/d". It fails when the text alone can not tell: from ".." to "a" the name of the
  // current folder would be needed, and a rooted path has no relation to an unrooted one, nor one
  // drive to another.
  const std::vector<RelCase> cases = {
      {P, "a/b", "a/b", "."},
      {P, "a/b/.", "a/b", "."},
      {P, "./a/b", "a/b", "."},
      {P, "ab/cd", "ab/cde", "../cde"},
      {P, "ab/cd", "ab/c", "../c"},
      {P, "a/b", "a/b/c/d", "c/d"},
      {P, "a/b", "a/b/../c", "../c"},
      {P, "a/b/../c", "a/b", "../b"},
      {P, "a/b/c", "a/c/d", "../../c/d"},
      {P, "a/b/c/d/", "a/b", "../.."},
      {P, "../../a/b", "../../a/b/c/d", "c/d"},
      {P, "/a/b", "/a/b/c/d", "c/d"},
      {P, "/ab/cd", "/ab/cde", "../cde"},
      {P, "/", "/a/b", "a/b"},
      {P, "/a/b", "/", "../.."},
      {P, ".", "a/b", "a/b"},
      {P, ".", "..", ".."},
      {P, "..", ".", ""},
      {P, "..", "a", ""},
      {P, "../..", "..", ""},
      {P, "a", "/a", ""},
      {P, "/a", "a", ""},
      {W, "C:a\\b\\c", "C:a/b/d", "..\\d"},
      {W, "C:\\Projects", "c:\\projects\\src", "src"},
      {W, "C:\\Projects\\a\\..", "c:\\projects", "."},
      {W, "\\\\host\\share", "\\\\host\\share\\file.txt", "file.txt"},
      {W, "C:\\a", "C:\\b\\c", "..\\b\\c"},
      {W, "C:\\", "D:\\", ""},
      {W, "C:", "D:", ""},
      {W, "C:\\a", "\\a\\b", ""},
      {W, "\\a", "a", ""},
  };
  for (const RelCase& c : cases) {
    const Result<std::string> got = Rel(c.base, c.target, c.style);
    const std::string what =
        std::string(StyleName(c.style)) + " Rel(" + c.base + ", " + c.target + ")";
    if (c.want.empty()) {
      EXPECT_TRUE(got.err) << what << " gave " << got.value;
      // The message quotes both paths as they were given, not in cleaned form.
      EXPECT_EQ(got.err.message(), "Rel: can't make " + c.target + " relative to " + c.base)
          << what;
      continue;
    }
    // Ends the test here on an error, since the value checked below would mean nothing.
    ASSERT_FALSE(got.err) << what << ": " << got.err.message();
    EXPECT_EQ(got.value, c.want) << what;
    // The defining property: joining the result to base gives the target.
    if (c.style == P) {
      // Left out for Windows, where elements match regardless of case: joining "src" to
      // "C:\Projects" gives "C:\Projects\src", which is not the same text as the target
      // "c:\projects\src".
      EXPECT_EQ(JoinList({c.base, got.value}, c.style), Clean(c.target, c.style)) << what;
    }
  }
}

TEST(PathTest, BaseDirExt) {
  struct PartsCase {
    Style style;
    std::string in, base, dir, ext;
  };
  // Base ignores trailing slashes but Dir and Ext do not: "a.dir/" has the base "a.dir", yet its
  // folder is also "a.dir" and its extension is empty. An extension runs from the last dot of the
  // last element, so ".x" is all extension. On Windows Dir gives cleaned separators, and Base of a
  // bare volume or its root is a single backslash.
  const std::vector<PartsCase> cases = {
      {P, "", ".", ".", ""},
      {P, ".", ".", ".", "."},
      {P, "/.", ".", "/", "."},
      {P, "/", "/", "/", ""},
      {P, "////", "/", "/", ""},
      {P, "/foo", "foo", "/", ""},
      {P, "x/", "x", "x", ""},
      {P, "abc", "abc", ".", ""},
      {P, "abc/def", "def", "abc", ""},
      {P, "a/b/.x", ".x", "a/b", ".x"},
      {P, "a/b/c.", "c.", "a/b", "."},
      {P, "a/b/c.tar.gz", "c.tar.gz", "a/b", ".gz"},
      {P, "a.dir/b", "b", "a.dir", ""},
      {P, "a.dir/", "a.dir", "a.dir", ""},
      {P, "a.dir\\b", "a.dir\\b", ".", ".dir\\b"},
      {W, "a.dir\\b", "b", "a.dir", ""},
      {W, "c:\\", "\\", "c:\\", ""},
      {W, "c:.", ".", "c:.", "."},
      {W, "c:\\a\\b.png", "b.png", "c:\\a", ".png"},
      {W, "c:a\\b", "b", "c:a", ""},
      {W, "c:a/b/c", "c", "c:a\\b", ""},
      {W, "\\\\host\\share", "\\", "\\\\host\\share", ""},
      {W, "\\\\host\\share\\", "\\", "\\\\host\\share\\", ""},
      {W, "\\\\host\\share\\a", "a", "\\\\host\\share\\", ""},
      {W, "//host/share/a/b", "b", "\\\\host\\share\\a", ""},
  };
  for (const PartsCase& c : cases) {
    const std::string what = std::string(StyleName(c.style)) + " " + c.in;
    EXPECT_EQ(Base(c.in, c.style), c.base) << "Base " << what;
    EXPECT_EQ(Dir(c.in, c.style), c.dir) << "Dir " << what;
    EXPECT_EQ(Ext(c.in, c.style), c.ext) << "Ext " << what;
  }
}

TEST(PathTest, VolumeNameAndIsAbs) {
  struct AbsCase {
    Style style;
    std::string in, volume;
    bool abs;
  };
  // The volume is returned as written, with its slashes and case unchanged. On Windows a leading
  // backslash alone is not absolute, since the drive is still open, and neither is "c:a", which
  // depends on that drive's current folder; a share is absolute even with nothing after it.
  const std::vector<AbsCase> cases = {
      {P, "", "", false},
      {P, "/", "", true},
      {P, "/a/b", "", true},
      {P, "a/b", "", false},
      {P, "C:\\a", "", false},
      {P, "//host/share", "", true},
      {W, "", "", false},
      {W, "/", "", false},
      {W, "\\", "", false},
      {W, "\\Windows", "", false},
      {W, "c\\", "", false},
      {W, "C:", "C:", false},
      {W, "c::", "c:", false},
      {W, "c:a\\b", "c:", false},
      {W, "C:\\", "C:", true},
      {W, "c:/a/b", "c:", true},
      {W, "\\\\host", "\\\\host", true},
      {W, "\\\\host\\share", "\\\\host\\share", true},
      {W, "\\\\host\\share\\foo", "\\\\host\\share", true},
      {W, "//host/share/foo/bar", "//host/share", true},
      {W, "\\\\host\\\\share", "\\\\host\\", true},
      {W, "\\\\.\\c:\\a", "\\\\.\\c:", true},
      {W, "\\\\?\\c:\\a", "\\\\?\\c:", true},
      {W, "\\??\\c:\\a", "\\??\\c:", true},
      {W, "\\\\.\\UNC\\host\\share\\a", "\\\\.\\UNC\\host\\share", true},
      {W, "\\\\.abc\\x\\y", "\\\\.abc\\x", true},  // a host name, not a device
  };
  for (const AbsCase& c : cases) {
    const std::string what = std::string(StyleName(c.style)) + " " + c.in;
    EXPECT_EQ(VolumeName(c.in, c.style), c.volume) << "VolumeName " << what;
    EXPECT_EQ(IsAbs(c.in, c.style), c.abs) << "IsAbs " << what;
  }
}

TEST(PathTest, IsStrictlyWithin) {
  struct WithinCase {
    Style style;
    std::string root, p;
    bool want;
  };
  // The root itself does not count as within, however it is spelled. Paths are compared by whole
  // elements after cleaning, so "/a/bc" is outside "/a/b", and "..b" is an ordinary name rather
  // than a step up. Windows rows ignore case and the kind of slash; "c:x" and "\x" are not within
  // "." because neither is relative to the current folder.
  const std::vector<WithinCase> cases = {
      {P, "/a/b", "/a/b/c", true},
      {P, "/a/b", "/a/b/c/d.png", true},
      {P, "/a/b/", "/a/b//c", true},
      {P, "/a/b", "/a/b", false},
      {P, "/a/b", "/a/b/", false},
      {P, "/a/b", "/a/b/c/..", false},
      {P, "/a/b", "/a/bc", false},
      {P, "/a/b", "/a", false},
      {P, "/a/b", "/a/b/../c", false},
      {P, "/a/b", "/a/b/../b/c", true},
      {P, "/a/b", "/A/B/c", false},
      {P, "/", "/x", true},
      {P, "/", "/", false},
      {P, "a", "a/b", true},
      {P, "a", "/a/b", false},
      {P, ".", "b", true},
      {P, ".", "..b", true},
      {P, ".", ".", false},
      {P, ".", "..", false},
      {P, ".", "../b", false},
      {P, ".", "/b", false},
      {W, "C:\\a", "c:\\A\\x", true},
      {W, "C:\\a", "C:/a/x", true},
      {W, "C:\\", "C:\\x", true},
      {W, "C:\\a", "C:\\a", false},
      {W, "C:\\a", "C:\\ab", false},
      {W, "C:\\a", "D:\\a\\x", false},
      {W, "C:\\a", "C:\\a\\..\\..\\x", false},
      {W, "\\\\host\\share", "\\\\host\\share\\x", true},
      {W, "\\\\host\\share", "\\\\host\\sharex", false},
      {W, ".", "c:x", false},
      {W, ".", "\\x", false},
  };
  for (const WithinCase& c : cases) {
    EXPECT_EQ(IsStrictlyWithin(c.root, c.p, c.style), c.want)
        << StyleName(c.style) << " IsStrictlyWithin(" << c.root << ", " << c.p << ")";
  }
}

}  // namespace
}  // namespace brimlow::path
