#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/path.h"
#include "pkg/pack/packer.h"
#include "tests/pkg/pack/pack_fixture.h"
#include "tests/support/pack_builder.h"
#include "tests/support/support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace brimlow::pack {
namespace {

using brimlow::testing::BuildPack;
using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;
using testing::CapturedLog;
using testing::FieldText;

std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A pack folder with pack.json, a.png and an empty file, its file list built.
struct PackFolder {
  TempDir dir;
  CapturedLog log;
  std::string meta = R"({"name": "x", "id": "abcdefgh"})";
  Packer packer;

  explicit PackFolder(std::string name = "Stone") {
    WriteFileBytes(dir / "in/pack.json", meta);
    WriteFileBytes(dir / "in/a.png", "0123456789");
    WriteFileBytes(dir / "in/empty.json", "");
    packer = NewPacker(log.scope(), std::move(name), "abcdefgh", dir / "in");
    EXPECT_FALSE(packer.BuildFileList());
  }

  std::string expected() const {
    return BuildPack({{"res://packs/abcdefgh.json", meta},
                      {"res://packs/abcdefgh/a.png", "0123456789"},
                      {"res://packs/abcdefgh/empty.json", ""},
                      {"res://packs/abcdefgh/pack.json", meta}});
  }
};

TEST(PackPackage, WritesTheWholePackIntoANewFolderChain) {
  PackFolder f("My Pack");
  ASSERT_FALSE(f.packer.PackPackage(f.dir / "out/x/y")) << f.log.text();
  EXPECT_EQ(ReadFileBytes(f.dir / "out/x/y/My Pack.brimlow_pack"), f.expected());
  EXPECT_EQ(names(f.dir / "out/x/y"), std::vector<std::string>{"My Pack.brimlow_pack"});
  const std::string done = f.log.line("packing complete");
  EXPECT_NE(done.find(FieldText("outPackagePath",
                                path::Join(f.dir.path(), "out/x/y/My Pack.brimlow_pack"))),
            std::string::npos)
      << done;
}

TEST(PackPackage, ExistingPackNeedsOverwrite) {
  PackFolder f;
  const std::string pack = f.dir / "out/Stone.brimlow_pack";
  WriteFileBytes(pack, "old pack");

  const Error err = f.packer.PackPackage(f.dir / "out");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "file exists");
  const std::string line =
      f.log.line("package file already exists at destination and Overwrite not enabled");
  EXPECT_NE(line.find(FieldText("error", "file exists")), std::string::npos) << f.log.text();
  EXPECT_EQ(ReadFileBytes(pack), "old pack");

  f.packer.Overwrite = true;
  ASSERT_FALSE(f.packer.PackPackage(f.dir / "out")) << f.log.text();
  EXPECT_NE(f.log.line("overwriting file"), "");
  EXPECT_EQ(ReadFileBytes(pack), f.expected());
  EXPECT_EQ(names(f.dir / "out"), std::vector<std::string>{"Stone.brimlow_pack"});
}

TEST(PackPackage, FailedWriteKeepsTheOldPack) {
  PackFolder f;
  const std::string pack = f.dir / "out/Stone.brimlow_pack";
  WriteFileBytes(pack, "good old pack");
  std::filesystem::remove(f.dir / "in/a.png");  // gone after the walk

  f.packer.Overwrite = true;
  const Error err = f.packer.PackPackage(f.dir / "out");
  ASSERT_TRUE(err);
  const std::string line = f.log.line("failed to write package file");
  EXPECT_NE(line.find(FieldText("error", err.message())), std::string::npos) << f.log.text();
  EXPECT_EQ(ReadFileBytes(pack), "good old pack");
  EXPECT_EQ(names(f.dir / "out"), std::vector<std::string>{"Stone.brimlow_pack"});
}

// Packing borrows the packer's records and gives them back as they were,
// whether the pack was written or not.
TEST(PackPackage, FileListIsLeftAsItWas) {
  const auto fields = [](const Packer& p) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < p.FileList.size(); ++i) {
      out.push_back(p.FileList.SourcePath(i) + "|" + std::to_string(p.FileList.FileSize(i)) + "|" +
                    p.FileList.ResPath(i));
    }
    return out;
  };
  PackFolder f;
  const std::vector<std::string> before = fields(f.packer);
  ASSERT_FALSE(f.packer.PackPackage(f.dir / "out")) << f.log.text();
  EXPECT_EQ(fields(f.packer), before);
  EXPECT_EQ(ReadFileBytes(f.dir / "out/Stone.brimlow_pack"), f.expected());

  std::filesystem::remove(f.dir / "in/a.png");
  EXPECT_TRUE(f.packer.PackPackage(f.dir / "out2"));
  EXPECT_EQ(fields(f.packer), before);
}

// A destination that cannot be used ends packing with an Error line that
// says why.
TEST(PackPackage, DestinationThatCannotBeUsed) {
  const struct {
    const char* what;
    const char* out;
    const char* logged;
    const char* error;  // nullptr: the system's text
  } cases[] = {
      {"a file", "out", "can't use destination folder", "out folder already exists as a file"},
      {"below a file", "out/sub", "can't create destination folder", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackFolder f;
    WriteFileBytes(f.dir / "out", "a file");
    const Error err = f.packer.PackPackage(f.dir / c.out);
    ASSERT_TRUE(err);
    if (c.error != nullptr) {
      EXPECT_EQ(err.message(), c.error);
    }
    const std::string line = f.log.line(c.logged);
    EXPECT_NE(line.find(FieldText("error", err.message())), std::string::npos) << f.log.text();
    EXPECT_NE(line.find(FieldText("outPackagePath", path::Join(f.dir.path(), c.out))),
              std::string::npos)
        << line;
    EXPECT_EQ(ReadFileBytes(f.dir / "out"), "a file");
  }
}

// Whatever the walk listed may change before it is copied. The table was
// laid out from the walk, so a file of another length, or one that is no
// longer a regular file, ends the packing: the Error lines name the file
// and say why, and the unfinished pack is removed.
TEST(PackPackage, SourceChangedAfterTheWalk) {
  const auto rewrite = [](std::string content) {
    return [content](const std::string& p) { WriteFileBytes(p, content); };
  };
  const auto remove = [](const std::string& p) { std::filesystem::remove(p); };
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
    const char* logged;  // the writer's line
    const char* check;   // the line above "failed to write package file"
  } cases[] = {
      {"grown", rewrite("0123456789 and more"), "failed to write file", "write error"},
      {"shrunk", rewrite("0123"), "failed to write file", "write error"},
      {"removed", remove, "error reading file", "read error"},
#ifndef _WIN32
      {"swapped for a link to /dev/zero",
       [&](const std::string& p) {
         remove(p);
         std::filesystem::create_symlink("/dev/zero", p);
       },
       "error reading file", "read error"},
      {"swapped for a link to a file of the same length",
       [&](const std::string& p) {
         WriteFileBytes(p + ".other", "9876543210");
         remove(p);
         std::filesystem::create_symlink(p + ".other", p);
       },
       "error reading file", "read error"},
      {"swapped for a FIFO",
       [&](const std::string& p) {
         remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       "error reading file", "read error"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackFolder f;
    const std::string source = path::Join(f.dir.path(), "in/a.png");
    f.packer.BeforeCopy = [&] { c.change(source); };
    const Error err = f.packer.PackPackage(f.dir / "out");
    ASSERT_TRUE(err);
    const std::string line = f.log.line(c.logged);
    EXPECT_NE(line.find(FieldText("file", source)), std::string::npos) << f.log.text();
    EXPECT_NE(line.find(FieldText("error", err.message())), std::string::npos) << line;
    EXPECT_NE(f.log.line(c.check, FieldText("error", err.message())), "") << f.log.text();
    const std::string other = std::string(c.check) == "read error" ? "write error" : "read error";
    EXPECT_EQ(f.log.line(other), "") << f.log.text();
    EXPECT_NE(f.log.line("failed to write package file"), "");
    EXPECT_EQ(names(f.dir / "out"), std::vector<std::string>{});
  }
}

// A folder the walk went through may be swapped for a link to somewhere
// else before its files are copied (the files there of the same names and
// lengths). The link is not followed: packing ends with an Error line
// naming the folder, and no pack is left.
TEST(PackPackage, FolderSwappedForALinkAfterTheWalk) {
  for (const std::string folder : {"z", "z/deep"}) {
    SCOPED_TRACE(folder);
    TempDir dir;
    CapturedLog log;
    const std::string in = path::Join(dir.path(), "in");
    WriteFileBytes(dir / "in/pack.json", "{}");
    WriteFileBytes(dir / "in/a.png", "first");
    WriteFileBytes(dir / "in/z/b.png", "0123456789");
    WriteFileBytes(dir / "in/z/deep/c.png", "abcdef");
    WriteFileBytes(dir / "outside/b.png", "secret-bit");
    WriteFileBytes(dir / "outside/c.png", "secret");
    WriteFileBytes(dir / "outside/deep/c.png", "secret");
    Packer packer = NewPacker(log.scope(), "Stone", "abcdefgh", in);
    ASSERT_FALSE(packer.BuildFileList()) << log.text();

    const std::string swapped = path::Join(in, folder);
    std::error_code linked;
    packer.BeforeCopy = [&] {
      std::filesystem::rename(swapped, swapped + ".orig");
      std::filesystem::create_directory_symlink(path::Join(dir.path(), "outside"), swapped, linked);
    };
    const Error err = packer.PackPackage(dir / "out");
    if (linked) GTEST_SKIP() << "no links to folders here: " << linked.message();
    ASSERT_TRUE(err) << "the pack holds the files of the folder linked to";
    EXPECT_EQ(err.message(), "folder path crosses a symbolic link: " + swapped);
    const std::string line = log.line("error reading file");
    EXPECT_NE(line.find(FieldText("error", err.message())), std::string::npos) << log.text();
    EXPECT_NE(log.line("read error", FieldText("error", err.message())), "") << log.text();
    EXPECT_NE(log.line("failed to write package file"), "");
    EXPECT_EQ(names(dir / "out"), std::vector<std::string>{});
  }
}

// Folders are held open along the path of the file being copied, a bounded
// number at once: a tree deeper than that packs like any other, folders
// let go of are opened again on the way back up.
TEST(PackPackage, DeepTree) {
  TempDir dir;
  CapturedLog log(log::Level::Warn);
  const std::string meta = R"({"name": "x", "id": "abcdefgh"})";
  WriteFileBytes(dir / "in/pack.json", meta);
  std::string rel;
  std::vector<std::pair<std::string, std::string>> files;  // rel path, content
  for (int level = 1; level <= 150; ++level) {
    rel.append("d").append(std::to_string(level)).push_back('/');
    // A file at the deepest level and at some on the way: each is reached
    // after the walk came back up from the folders below it.
    if (level % 40 == 1 || level == 150)
      files.emplace_back(rel + "z.png", std::string("at ").append(rel));
  }
  for (const auto& [r, content] : files) WriteFileBytes(dir / ("in/" + r), content);
  Packer packer = NewPacker(log.scope(), "Stone", "abcdefgh", dir / "in");
  ASSERT_FALSE(packer.BuildFileList()) << log.text();
  ASSERT_FALSE(packer.PackPackage(dir / "out")) << log.text();

  std::vector<brimlow::testing::PackEntry> want = {{"res://packs/abcdefgh.json", meta}};
  // Walk order: the folder below a file's folder comes before the file.
  for (auto f = files.rbegin(); f != files.rend(); ++f) {
    want.push_back({"res://packs/abcdefgh/" + f->first, f->second});
  }
  want.push_back({"res://packs/abcdefgh/pack.json", meta});
  EXPECT_EQ(ReadFileBytes(dir / "out/Stone.brimlow_pack"), BuildPack(want));
}

TEST(PackPackage, FolderAtThePackPath) {
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    PackFolder f;
    std::filesystem::create_directories(f.dir / "out/Stone.brimlow_pack/keep");
    f.packer.Overwrite = overwrite;
    ASSERT_TRUE(f.packer.PackPackage(f.dir / "out"));
    EXPECT_NE(f.log.line("can not open package file for writing"), "") << f.log.text();
    EXPECT_EQ(names(f.dir / "out"), std::vector<std::string>{"Stone.brimlow_pack"});
    EXPECT_TRUE(std::filesystem::is_directory(f.dir / "out/Stone.brimlow_pack/keep"));
  }
}

TEST(PackPackage, NamesThatAreNotFileNames) {
  // name, and the part of the refusal that says why
  std::vector<std::pair<std::string, std::string>> bad = {
      {"", "is not a file name"}, {".", "is not a file name"}, {"..", "is not a file name"},
      {"a/b", "path separator"},  {"../up", "path separator"}, {"/abs", "path separator"},
      {"a\\b", "path separator"}, {"..\\", "path separator"},  {std::string("a\0b", 3), "NUL byte"},
  };
#ifdef _WIN32
  // Refused before anything is created; elsewhere they are packed.
  bad.insert(bad.end(), {{"CON", "reserved device name"},
                         {"Forest?", "holds \"?\""},
                         {"Walls: Part 1", "holds \":\""},
                         {"a<b>", "holds \"<\""},
                         {"x.", "ends in a dot or blank"}});
#endif
  for (const auto& [name, why] : bad) {
    SCOPED_TRACE(name);
    PackFolder f(name);
    const Error err = f.packer.PackPackage(f.dir / "out");
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), ::testing::StartsWith(
                                   "pack name can not be used as a file name: \"" + name + "\" "));
    EXPECT_THAT(err.message(), ::testing::HasSubstr(why));
    EXPECT_THAT(err.message(), ::testing::EndsWith("; change \"name\" in pack.json"));
    const std::string line = f.log.line("invalid pack name");
    EXPECT_NE(line.find(FieldText("error", err.message())), std::string::npos) << f.log.text();
    EXPECT_EQ(names(f.dir.path()), std::vector<std::string>{"in"});
  }
}

#ifndef _WIN32
TEST(PackPackage, LinkAtThePackPathIsReplacedNotFollowed) {
  PackFolder f;
  std::filesystem::create_directories(f.dir / "out");
  WriteFileBytes(f.dir / "target", "someone else's file");
  std::filesystem::create_symlink(f.dir / "target", f.dir / "out/Stone.brimlow_pack");
  std::filesystem::create_directories(f.dir / "out3");
  std::filesystem::create_symlink(f.dir / "missing", f.dir / "out3/Stone.brimlow_pack");

  // A dangling link counts as an existing pack.
  EXPECT_TRUE(f.packer.PackPackage(f.dir / "out3"));
  EXPECT_NE(f.log.line("package file already exists"), "");

  f.packer.Overwrite = true;
  for (const char* out : {"out", "out3"}) {
    SCOPED_TRACE(out);
    ASSERT_FALSE(f.packer.PackPackage(f.dir / out)) << f.log.text();
    const std::string pack = f.dir / out + std::string("/Stone.brimlow_pack");
    EXPECT_FALSE(std::filesystem::is_symlink(pack));
    EXPECT_EQ(ReadFileBytes(pack), f.expected());
  }
  EXPECT_EQ(ReadFileBytes(f.dir / "target"), "someone else's file");
  EXPECT_FALSE(std::filesystem::exists(f.dir / "missing"));
}

TEST(PackPackage, NewPackModeFollowsTheCreationMask) {
  PackFolder f;
  testing::ScopedUmask mask(027);
  ASSERT_FALSE(f.packer.PackPackage(f.dir / "out"));
  EXPECT_EQ(testing::ModeBits(f.dir / "out/Stone.brimlow_pack"), 0640u);
}
#endif

}  // namespace
}  // namespace brimlow::pack
