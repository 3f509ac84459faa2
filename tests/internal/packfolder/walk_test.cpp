#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/base/path.h"
#include "internal/packfolder/pack_folder.h"
#include "tests/support/captured_log.h"
#include "tests/support/support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace brimlow::packfolder {
namespace {

using brimlow::testing::CapturedLog;
using brimlow::testing::FieldText;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// One row of a FileList, held by value so that whole lists can be compared in a single EXPECT_EQ,
// order included.
struct Entry {
  std::string resPath;
  std::string path;
  std::int64_t size;
  bool operator==(const Entry&) const = default;
};

// Found by GoogleTest through the type's namespace, so that a failed comparison prints readable
// rows instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.resPath << ", " << e.path << ", " << e.size << "}";
}

std::vector<Entry> entries(const PackFolder& p) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < p.FileList.size(); ++i) {
    out.push_back({p.FileList.ResPath(i), p.FileList.SourcePath(i), p.FileList.FileSize(i)});
  }
  return out;
}

TEST(BuildFileList, OrderAndResourcePaths) {
  TempDir dir;
  CapturedLog log;
  const std::string root = dir / "Stone";
  const std::string meta = R"({"name": "Stone", "id": "abcdefgh"})";
  WriteFileBytes(root + "/pack.json", meta);
  // Extensions match in any letter case, while the resource path keeps the spelling on disk.
  WriteFileBytes(root + "/Walls/Stone.PNG", "12345");
  WriteFileBytes(root + "/notes.txt", "not packed");
  WriteFileBytes(root + "/LICENSE", "no extension");
  WriteFileBytes(root + "/tiles.BRIMLOW_TILESET", "t");
  // An empty file is still packed, with size 0.
  WriteFileBytes(root + "/a/b/c.webp", "");
  WriteFileBytes(root + "/a_z.jpg", "jj");
  // A folder whose name ends in a packed extension is walked like any other, not listed as a file.
  WriteFileBytes(root + "/folder.png/inner.brimlow_tags", "tags");

  PackFolder p = NewPackFolder(log.scope(), "Stone", "abcdefgh", root);
  ASSERT_FALSE(p.BuildFileList()) << log.text();
  const std::vector<Entry> want = {
      {"res://packs/abcdefgh.json", path::Join(root, "pack.json"), 35},
      {"res://packs/abcdefgh/Walls/Stone.PNG", path::Join(root, "Walls/Stone.PNG"), 5},
      {"res://packs/abcdefgh/a/b/c.webp", path::Join(root, "a/b/c.webp"), 0},
      {"res://packs/abcdefgh/a_z.jpg", path::Join(root, "a_z.jpg"), 2},
      {"res://packs/abcdefgh/folder.png/inner.brimlow_tags",
       path::Join(root, "folder.png/inner.brimlow_tags"), 4},
      {"res://packs/abcdefgh/pack.json", path::Join(root, "pack.json"), 35},
      {"res://packs/abcdefgh/tiles.BRIMLOW_TILESET", path::Join(root, "tiles.BRIMLOW_TILESET"), 1},
  };
  EXPECT_EQ(entries(p), want);

  // The second text picks out the line about this one file, since LICENSE is logged with the same
  // message.
  const std::string skipped = log.line("Invalid file ext, not including.",
                                       FieldText("filePath", path::Join(root, "notes.txt")));
  EXPECT_NE(skipped.find(FieldText("ext", ".txt")), std::string::npos) << log.text();
  EXPECT_NE(skipped.find("validExts"), std::string::npos);
  EXPECT_NE(log.line("Invalid file ext", FieldText("filePath", path::Join(root, "LICENSE"))), "");
  EXPECT_NE(log.line("] including ", FieldText("filePath", path::Join(root, "Walls/Stone.PNG"))),
            "");
  EXPECT_NE(
      log.line("is directory, decending into...", FieldText("filePath", path::Join(root, "a/b"))),
      "");
}

// At level Warn neither the included files nor the skipped b.txt may leave a line. The 3 entries
// are pack.json twice and a.png.
TEST(BuildFileList, QuietBelowInfo) {
  TempDir dir;
  CapturedLog log(log::Level::Warn);
  WriteFileBytes(dir / "pack.json", "{}");
  WriteFileBytes(dir / "a.png", "x");
  WriteFileBytes(dir / "b.txt", "x");
  PackFolder p = NewPackFolder(log.scope(), "n", "abcdefgh", dir.path());
  ASSERT_FALSE(p.BuildFileList());
  EXPECT_EQ(p.FileList.size(), 3u);
  EXPECT_EQ(log.text(), "");
}

#ifndef _WIN32
// Covers links to a file, to a folder, to a folder under an image name, and to nothing. Even the
// dangling one must not make the walk fail.
TEST(BuildFileList, SymbolicLinks) {
  TempDir dir;
  CapturedLog log;
  const std::string real = dir / "real";
  WriteFileBytes(real + "/pack.json", "{}");
  WriteFileBytes(real + "/sub/b.png", "bb");
  WriteFileBytes(dir / "outside/secret.png", "s");
  std::filesystem::create_symlink(real + "/sub/b.png", real + "/a.png");
  std::filesystem::create_symlink(dir / "outside", real + "/linked");
  std::filesystem::create_symlink(dir / "outside", real + "/linked.png");
  std::filesystem::create_symlink(dir / "missing.png", real + "/dangling.png");
  std::filesystem::create_symlink(real, dir / "link");

  // Links inside the folder are left out; a linked root is followed.
  for (const std::string& root : {real, dir / "link"}) {
    SCOPED_TRACE(root);
    PackFolder p = NewPackFolder(log.scope(), "n", "abcdefgh", root);
    ASSERT_FALSE(p.BuildFileList()) << log.text();
    // Source paths start with the root as it was given: through the link they begin with link, not
    // with the folder it points to. The sizes are those of "{}" and "bb", 2 bytes each.
    const std::vector<Entry> want = {
        {"res://packs/abcdefgh.json", path::Join(root, "pack.json"), 2},
        {"res://packs/abcdefgh/pack.json", path::Join(root, "pack.json"), 2},
        {"res://packs/abcdefgh/sub/b.png", path::Join(root, "sub/b.png"), 2},
    };
    EXPECT_EQ(entries(p), want);
  }
}

TEST(BuildFileList, UnreadableFolderStopsTheWalk) {
  // Permission bits don't hold root back, so the locked folder would be read and no error would
  // come.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  CapturedLog log;
  WriteFileBytes(dir / "pack.json", "{}");
  WriteFileBytes(dir / "locked/a.png", "x");
  WriteFileBytes(dir / "z.png", "x");
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);

  PackFolder p = NewPackFolder(log.scope(), "n", "abcdefgh", dir.path());
  // One folder that can't be listed fails the whole call, although a.png in it is the only file
  // out of reach. The log names the folder, then reports the failed walk.
  const Error err = p.BuildFileList();
  ASSERT_TRUE(err);
  const std::string line = log.line("can't access file");
  EXPECT_NE(line.find(FieldText("filePath", path::Join(dir.path(), "locked"))), std::string::npos)
      << log.text();
  EXPECT_NE(line.find(FieldText("error", err.message())), std::string::npos) << line;
  EXPECT_NE(log.line("failed to walk directory"), "");
}
#endif

// Resource paths are the id and the path below the folder, joined and
// cleaned: ids with "." or ".." elements change what cleaning gives, and a
// folder given with "." elements or a trailing separator still yields clean
// file paths.
TEST(BuildFileList, UnusualIDsAndFolderPaths) {
  TempDir dir;
  CapturedLog log(log::Level::Warn);
  WriteFileBytes(dir / "in/pack.json", "{}");
  WriteFileBytes(dir / "in/sub/b.png", "bb");
  const struct {
    std::string id;
    std::string folder;
    std::vector<std::string> resPaths;
  } cases[] = {
      {"abcdefgh",
       dir / "in/./",
       {"res://packs/abcdefgh.json", "res://packs/abcdefgh/pack.json",
        "res://packs/abcdefgh/sub/b.png"}},
      {".", dir / "in", {"res://packs/..json", "res://packs/pack.json", "res://packs/sub/b.png"}},
      {"..", dir / "in", {"res://packs/...json", "res://pack.json", "res://sub/b.png"}},
      {"x/../y",
       dir / "in",
       {"res://packs/y.json", "res://packs/y/pack.json", "res://packs/y/sub/b.png"}},
      {"../../up",
       dir / "in",
       {"res://../up.json", "res://../up/pack.json", "res://../up/sub/b.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " in " + c.folder);
    PackFolder p = NewPackFolder(log.scope(), "n", c.id, c.folder);
    ASSERT_FALSE(p.BuildFileList()) << log.text();
    // Has to stop the test on a mismatch, since the loop below indexes three entries.
    ASSERT_EQ(p.FileList.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(p.FileList.ResPath(i), c.resPaths[i]);
    // Index 0 is the extra pack.json entry, so the files found by the walk start at 1.
    EXPECT_EQ(p.FileList.SourcePath(1), path::Join(dir.path(), "in/pack.json"));
    EXPECT_EQ(p.FileList.SourcePath(2), path::Join(dir.path(), "in/sub/b.png"));
  }
}

#ifndef _WIN32
// Two files under one resource path cannot both go into a pack; paths that
// differ only in letter case can, with a warning for each pair, since on
// Windows they name one file. (Neither can be set up on Windows.)
TEST(BuildFileList, ResourcePathClashes) {
  // Outside Windows a backslash is an ordinary character in a file name, but it becomes '/' in the
  // resource path. The file a\b.png and the file b.png in folder a thus both map to a/b.png.
  TempDir dir;
  CapturedLog log(log::Level::Warn);
  WriteFileBytes(dir / "in/pack.json", "{}");
  WriteFileBytes(dir / "in/a\\b.png", "1");
  WriteFileBytes(dir / "in/a/b.png", "2");
  PackFolder p = NewPackFolder(log.scope(), "n", "abcdefgh", dir / "in");
  const Error err = p.BuildFileList();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "duplicate resource path res://packs/abcdefgh/a/b.png");
  const std::string line = log.line("two files have the same resource path");
  // The file that comes later in the list is the one reported, with the earlier one as the other:
  // a/b.png precedes a\b.png.
  EXPECT_NE(line.find(FieldText("filePath", dir / "in/a\\b.png")), std::string::npos) << line;
  EXPECT_NE(line.find(FieldText("otherFilePath", dir / "in/a/b.png")), std::string::npos) << line;
  EXPECT_NE(line.find(FieldText("error", err.message())), std::string::npos) << line;

  // A second log, because the newline count below must not include the error lines of the first
  // part.
  CapturedLog warn(log::Level::Warn);
  for (const char* name : {"in2/pack.json", "in2/Walls/Stone.png", "in2/walls/stone.PNG",
                           "in2/walls/STONE.png", "in2/walls/stones.png"}) {
    WriteFileBytes(dir / name, "x");
  }
  PackFolder q = NewPackFolder(warn.scope(), "n", "abcdefgh", dir / "in2");
  ASSERT_FALSE(q.BuildFileList()) << warn.text();
  // Five files and the extra pack.json entry: clashes in letter case leave nothing out.
  EXPECT_EQ(q.FileList.size(), 6u);
  const std::string text = warn.text();
  // walls/STONE.png and walls/stone.PNG each clash with Walls/Stone.png.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  for (const char* later : {"in2/walls/STONE.png", "in2/walls/stone.PNG"}) {
    const std::string l =
        warn.line("differ only in letter case", FieldText("filePath", dir / later));
    EXPECT_NE(l.find(FieldText("otherFilePath", dir / "in2/Walls/Stone.png")), std::string::npos)
        << text;
    EXPECT_NE(l.find("WARN"), std::string::npos) << l;
  }
}
#endif

// Both calls must return an error, but from different steps: the first can't start its walk, while
// the second has a readable folder with a file to pack and fails for want of pack.json.
TEST(BuildFileList, MissingFolderOrPackJSON) {
  TempDir dir;
  CapturedLog log;
  PackFolder missing = NewPackFolder(log.scope(), "n", "abcdefgh", dir / "nope");
  EXPECT_TRUE(missing.BuildFileList());
  EXPECT_NE(log.line("can't access file"), "");
  EXPECT_NE(log.line("failed to walk directory"), "");

  WriteFileBytes(dir / "a.png", "x");
  PackFolder noMeta = NewPackFolder(log.scope(), "n", "abcdefgh", dir.path());
  EXPECT_TRUE(noMeta.BuildFileList());
  EXPECT_NE(log.line("can't stat pack.json"), "");
}

}  // namespace
}  // namespace brimlow::packfolder
