/*
 * Runs DirChain against real folders in a temporary directory: a chain opens at a root, folder
 * names are pushed one at a time, and listing, opening and stat calls then take a bare name in the
 * deepest folder pushed. The first test goes down two levels and back up one, so its later checks
 * depend on the Truncate before them. The second pins down the error texts, which carry the full
 * path although only a bare name was pushed.
 */
#include "internal/platform/dir_chain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "internal/base/path.h"
#include "tests/support/support.h"

namespace brimlow::fs {
namespace {

using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// Reads at most 64 bytes. The error is dropped because a shorter file ends in an unexpected EOF;
// the count in got then cuts the buffer down, to 5 characters for "bytes".
std::string readAll(File& f) {
  std::string out(64, '\0');
  std::size_t got = 0;
  (void)f.ReadFull(out.data(), out.size(), &got);
  out.resize(got);
  return out;
}

TEST(DirChain, ListsAndOpensBelowTheRoot) {
  TempDir dir;
  const std::string root = path::Join(dir.path(), "root");
  WriteFileBytes(dir / "root/a/b/f.png", "bytes");
  WriteFileBytes(dir / "root/a/g.txt", "g");
  Result<DirChain> opened = DirChain::Open(root);
  ASSERT_FALSE(opened.err) << opened.err.message();
  DirChain& chain = opened.value;
  ASSERT_FALSE(chain.Push("a"));
  ASSERT_FALSE(chain.Push("b"));
  EXPECT_EQ(chain.Depth(), 2u);
  EXPECT_EQ(chain.Name(1), "a");
  EXPECT_EQ(chain.Name(2), "b");
  EXPECT_EQ(chain.Path(), path::Join(root, "a/b"));

  // Starts at a value no file can have, so the 5 below must come from OpenRegular.
  std::int64_t size = -1;
  Result<File> f = chain.OpenRegular("f.png", path::Join(root, "a/b/f.png"), &size);
  ASSERT_FALSE(f.err) << f.err.message();
  EXPECT_EQ(size, 5);
  EXPECT_EQ(readAll(f.value), "bytes");

  // The argument is the depth to keep: of a/b only a stays, so the listing shows b and g.txt but
  // not f.png, which lies one level deeper.
  chain.Truncate(1);
  EXPECT_EQ(chain.Path(), path::Join(root, "a"));
  const Result<std::vector<ListedEntry>> listed = chain.List();
  ASSERT_FALSE(listed.err) << listed.err.message();
  ASSERT_EQ(listed.value.size(), 2u);
  EXPECT_EQ(listed.value[0].name, "b");
  EXPECT_EQ(listed.value[1].name, "g.txt");
  // Where the listing tells the kind, it is the entry's own.
  if (listed.value[0].known) {
    EXPECT_EQ(listed.value[0].kind, Kind::Directory);
  }
  if (listed.value[1].known) {
    EXPECT_EQ(listed.value[1].kind, Kind::Regular);
  }
  const Result<FileStat> st = chain.Lstat("g.txt", path::Join(root, "a/g.txt"));
  ASSERT_FALSE(st.err) << st.err.message();
  EXPECT_EQ(st.value.kind, Kind::Regular);
  EXPECT_EQ(st.value.size, 1u);
}

// A link where a folder is pushed is refused, not followed, and so is a
// link where a file is opened; the chain stays where it was.
TEST(DirChain, NeverThroughALink) {
  TempDir dir;
  const std::string root = path::Join(dir.path(), "root");
  WriteFileBytes(dir / "root/file.png", "f");
  WriteFileBytes(dir / "outside/f.png", "secret");
  std::error_code ec;
  std::filesystem::create_directory_symlink(path::Join(dir.path(), "outside"),
                                            path::Join(root, "link"), ec);
  if (ec) GTEST_SKIP() << "no links to folders here: " << ec.message();
  // This overwrites ec, which from here on tells only whether the file link exists; the last block
  // depends on it.
  std::filesystem::create_symlink(path::Join(dir.path(), "outside/f.png"),
                                  path::Join(root, "flink.png"), ec);

  Result<DirChain> opened = DirChain::Open(root);
  ASSERT_FALSE(opened.err) << opened.err.message();
  DirChain& chain = opened.value;
  const Error linked = chain.Push("link");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked.message(), "folder path crosses a symbolic link: " + path::Join(root, "link"));
  EXPECT_EQ(chain.Depth(), 0u);
  EXPECT_EQ(chain.Path(), root);

  // The refused link left the depth at 0, so this name is looked up in the root itself. A plain
  // file fails with a different text than a link.
  const Error file = chain.Push("file.png");
  ASSERT_TRUE(file);
  EXPECT_EQ(file.message(), "open " + path::Join(root, "file.png") + ": not a directory");

  if (!ec) {
    const std::string shown = path::Join(root, "flink.png");
    const Result<File> f = chain.OpenRegular("flink.png", shown, nullptr);
    ASSERT_TRUE(f.err);
    EXPECT_EQ(f.err.message(), "open " + shown + ": is a symbolic link");
  }
}

}  // namespace
}  // namespace brimlow::fs
