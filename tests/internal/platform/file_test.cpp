#include "internal/platform/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/support.h"

namespace brimlow {
namespace {

using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

File MustOpen(const std::string& p, File::Mode mode) {
  Result<File> r = File::Open(p, mode);
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_TRUE(r.value.IsOpen());
  return std::move(r.value);
}

TEST(FileTest, WriteThenReadBack) {
  TempDir dir;
  const std::string p = dir / "f.bin";
  File f = MustOpen(p, File::Mode::ReadWriteCreate);
  EXPECT_EQ(f.Name(), p);

  const std::string data("head\0er-and-body", 16);
  std::size_t written = 99;
  ASSERT_FALSE(f.WriteAll(data.data(), data.size(), &written));
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(f.Size().value, 16);

  EXPECT_EQ(f.Seek(0, File::Whence::Start).value, 0);
  std::string back(data.size(), '?');
  std::size_t got = 0;
  ASSERT_FALSE(f.ReadFull(back.data(), back.size(), &got));
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(back, data);

  // Overwrite in the middle, then check the whole file on disk.
  EXPECT_EQ(f.Seek(4, File::Whence::Start).value, 4);
  ASSERT_FALSE(f.WriteAll("XY", 2));
  EXPECT_EQ(f.Seek(0, File::Whence::Current).value, 6);
  ASSERT_FALSE(f.Close());
  EXPECT_EQ(ReadFileBytes(p), std::string("headXYr-and-body"));
}

TEST(FileTest, EofVersusUnexpectedEof) {
  TempDir dir;
  const std::string p = dir / "five";
  WriteFileBytes(p, "12345");
  File f = MustOpen(p, File::Mode::Read);

  char buf[8] = {};
  std::size_t got = 99;
  const Error shortRead = f.ReadFull(buf, sizeof buf, &got);
  EXPECT_EQ(shortRead.message(), "unexpected EOF");
  EXPECT_TRUE(shortRead.IsUnexpectedEndOfInput());
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(std::string(buf, 5), "12345");

  // At the end: nothing at all is plain "EOF", for both read forms.
  EXPECT_EQ(f.ReadFull(buf, 4, &got).message(), "EOF");
  EXPECT_EQ(got, 0u);
  const Result<std::size_t> one = f.Read(buf, 4);
  EXPECT_EQ(one.value, 0u);
  EXPECT_EQ(one.err.message(), "EOF");
  EXPECT_TRUE(one.err.IsEndOfInput());

  // Zero-byte reads never report the end.
  EXPECT_FALSE(f.Read(buf, 0).err);
  EXPECT_FALSE(f.ReadFull(buf, 0));

  // An exact read that ends at the end is no error.
  ASSERT_EQ(f.Seek(-5, File::Whence::End).value, 0);
  EXPECT_FALSE(f.ReadFull(buf, 5, &got));
  EXPECT_EQ(got, 5u);
}

TEST(FileTest, SeekAndSize) {
  TempDir dir;
  const std::string p = dir / "ten";
  WriteFileBytes(p, "0123456789");
  File f = MustOpen(p, File::Mode::Read);
  EXPECT_EQ(f.Size().value, 10);

  struct SeekCase {
    std::int64_t offset;
    File::Whence whence;
    std::int64_t want;
  };
  const SeekCase cases[] = {
      {3, File::Whence::Start, 3},    {2, File::Whence::Current, 5},
      {-1, File::Whence::Current, 4}, {-4, File::Whence::End, 6},
      {0, File::Whence::End, 10},     {25, File::Whence::Start, 25},
      {0, File::Whence::Start, 0},    {5000000000LL, File::Whence::Start, 5000000000LL},
  };
  for (const SeekCase& c : cases) {
    const Result<std::int64_t> pos = f.Seek(c.offset, c.whence);
    ASSERT_FALSE(pos.err) << c.offset << ": " << pos.err.message();
    EXPECT_EQ(pos.value, c.want) << c.offset;
  }
  // Seeking past the end reads nothing and does not grow the file.
  char c = 0;
  EXPECT_EQ(f.Read(&c, 1).err.message(), "EOF");
  EXPECT_EQ(f.Size().value, 10);

  // A position before the start is refused and the position is kept.
  ASSERT_FALSE(f.Seek(7, File::Whence::Start).err);
  EXPECT_TRUE(f.Seek(-8, File::Whence::Current).err);
  EXPECT_TRUE(f.Seek(-11, File::Whence::End).err);
  EXPECT_TRUE(f.Seek(-1, File::Whence::Start).err);
  ASSERT_FALSE(f.Read(&c, 1).err);
  EXPECT_EQ(c, '7');
}

TEST(FileTest, OpenModes) {
  TempDir dir;
  const std::string missing = dir / "missing";
  EXPECT_EQ(File::Open(missing, File::Mode::Read).err.message(),
            "open " + missing + ": no such file or directory");
  EXPECT_FALSE(File::Open(missing, File::Mode::Read).value.IsOpen());

  const std::string p = dir / "existing";
  WriteFileBytes(p, "old content");
  {
    Result<File> excl = File::Open(p, File::Mode::ReadWriteExclusive);
    EXPECT_EQ(excl.err.message(), "open " + p + ": file exists");
    EXPECT_EQ(ReadFileBytes(p), "old content");
  }
  {
    File f = MustOpen(p, File::Mode::ReadWriteCreate);  // truncates
    EXPECT_EQ(f.Size().value, 0);
  }
  EXPECT_EQ(ReadFileBytes(p), "");

  const std::string fresh = dir / "fresh";
  {
    File f = MustOpen(fresh, File::Mode::ReadWriteExclusive);
    ASSERT_FALSE(f.WriteAll("new", 3));
  }
  EXPECT_EQ(ReadFileBytes(fresh), "new");

  // Read-only files refuse writes.
  File ro = MustOpen(fresh, File::Mode::Read);
  std::size_t written = 99;
  EXPECT_TRUE(ro.WriteAll("x", 1, &written));
  EXPECT_EQ(written, 0u);
}

// Only a regular file opens; what else stands at the path is refused on
// the open handle, at once (a FIFO without a writer must not block).
TEST(FileTest, OpenRegularOpensRegularFilesOnly) {
  TempDir dir;
  WriteFileBytes(dir / "file", "12345");
  std::filesystem::create_directory(dir / "folder");
#ifndef _WIN32
  std::filesystem::create_symlink(dir / "file", dir / "link");
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
#endif
  [[maybe_unused]] const auto notRegular = [](const std::string& p) {
    return "open " + p + ": not a regular file";
  };
  const struct {
    std::string path;
    File::Links links;
    std::string error;  // "" when it opens
  } cases[] = {
      {dir / "file", File::Links::NoFollow, ""},
      {dir / "file", File::Links::Follow, ""},
      {dir / "missing", File::Links::NoFollow,
       "open " + (dir / "missing") + ": no such file or directory"},
#ifndef _WIN32
      // The folder row is left out on Windows, which refuses to open a
      // folder as a file with its own text.
      {dir / "folder", File::Links::Follow, notRegular(dir / "folder")},
      {dir / "link", File::Links::Follow, ""},
      {dir / "link", File::Links::NoFollow, "open " + (dir / "link") + ": is a symbolic link"},
      {dir / "zero", File::Links::Follow, notRegular(dir / "zero")},
      {dir / "zero", File::Links::NoFollow, "open " + (dir / "zero") + ": is a symbolic link"},
      {dir / "fifo", File::Links::Follow, notRegular(dir / "fifo")},
      {dir / "fifo", File::Links::NoFollow, notRegular(dir / "fifo")},
      {"/dev/null", File::Links::NoFollow, notRegular("/dev/null")},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.links == File::Links::Follow ? " following" : " not following"));
    std::int64_t size = -1;
    Result<File> f = File::OpenRegular(c.path, c.links, &size);
    EXPECT_EQ(f.err.message(), c.error);
    EXPECT_EQ(f.value.IsOpen(), c.error.empty());
    if (!c.error.empty()) continue;
    EXPECT_EQ(size, 5);
    char buf[8];
    EXPECT_EQ(f.value.Read(buf, sizeof buf).value, 5u);
  }
#ifdef _WIN32
  EXPECT_TRUE(File::OpenRegular(dir / "folder", File::Links::Follow).err);
#endif
}

TEST(FileTest, CloseAndMove) {
  TempDir dir;
  const std::string p = dir / "f";
  WriteFileBytes(p, "abc");

  File a = MustOpen(p, File::Mode::Read);
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  ASSERT_TRUE(b.IsOpen());
  char c = 0;
  ASSERT_FALSE(b.Read(&c, 1).err);
  EXPECT_EQ(c, 'a');

  File d = MustOpen(p, File::Mode::Read);
  d = std::move(b);  // d's own file is closed, b's position comes along
  ASSERT_FALSE(d.Read(&c, 1).err);
  EXPECT_EQ(c, 'b');

  EXPECT_FALSE(d.Close());
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.Close().message(), "close " + p + ": file already closed");
  EXPECT_TRUE(d.Read(&c, 1).err);
  EXPECT_TRUE(d.WriteAll("x", 1));
  EXPECT_TRUE(d.Seek(0, File::Whence::Start).err);
  EXPECT_TRUE(d.Size().err);
  EXPECT_TRUE(File().Close());
}

// Whatever the system manages to copy, both files move on by exactly that
// much and the output holds exactly those bytes, so reads and writes can
// carry on from there; on Linux the system copies everything.
TEST(FileTest, CopyInKernelMovesBytesOrStopsForReadsAndWrites) {
  TempDir dir;
  std::string data(300000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>((i * 31 + i / 509) & 0xFF);
  }
  WriteFileBytes(dir / "src", data);
  File src = MustOpen(dir / "src", File::Mode::Read);
  File out = MustOpen(dir / "out", File::Mode::ReadWriteCreate);
  ASSERT_FALSE(out.WriteAll("head", 4));
  ASSERT_EQ(src.Seek(1000, File::Whence::Start).value, 1000);

  EXPECT_EQ(CopyInKernel(src, out, 0), 0);
  const std::int64_t moved = CopyInKernel(src, out, 200000);
  ASSERT_GE(moved, 0);
  ASSERT_LE(moved, 200000);
#ifdef __linux__
  EXPECT_EQ(moved, 200000);
#endif
  EXPECT_EQ(src.Seek(0, File::Whence::Current).value, 1000 + moved);
  EXPECT_EQ(out.Seek(0, File::Whence::Current).value, 4 + moved);

  // Asked for more than is left, it stops at the end of the input.
  const std::int64_t rest = CopyInKernel(src, out, std::int64_t{1} << 40);
  ASSERT_GE(rest, 0);
  ASSERT_LE(moved + rest, 299000);
#ifdef __linux__
  EXPECT_EQ(moved + rest, 299000);
#endif
  ASSERT_FALSE(out.Close());
  EXPECT_TRUE(ReadFileBytes(dir / "out") ==
              "head" + data.substr(1000, static_cast<std::size_t>(moved + rest)));

  // An output that takes no writes: nothing is moved, nothing is reported,
  // and the write that follows reports the failure.
  ASSERT_EQ(src.Seek(0, File::Whence::Start).value, 0);
  File readOnly = MustOpen(dir / "out", File::Mode::Read);
  EXPECT_EQ(CopyInKernel(src, readOnly, 1000), 0);
  EXPECT_EQ(src.Seek(0, File::Whence::Current).value, 0);
  EXPECT_TRUE(readOnly.WriteAll(data.data(), 1000));
}

#ifndef _WIN32
TEST(FileTest, DestructorReleasesDescriptor) {
  TempDir dir;
  WriteFileBytes(dir / "f", "abc");
  int fd = -1;
  {
    File f = MustOpen(dir / "f", File::Mode::Read);
    fd = f.fd();
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(FileTest, ReadFullLoopsOverShortReads) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer hands the bytes over in pieces, so single reads come up short.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (const char* piece : {"ab", "cde", "f"}) {
      (void)!::write(fd, piece, std::char_traits<char>::length(piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
  });
  File f = MustOpen(fifo, File::Mode::Read);
  char buf[6] = {};
  std::size_t got = 0;
  const Error err = f.ReadFull(buf, sizeof buf, &got);
  writer.join();
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
}
#endif

}  // namespace
}  // namespace brimlow
