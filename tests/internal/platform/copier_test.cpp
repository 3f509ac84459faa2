#include "internal/platform/copier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "tests/support/support.h"

namespace brimlow {
namespace {

using brimlow::testing::Pattern;
using brimlow::testing::ReadFileBytes;
using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

// Bytes in memory handed out in short reads of at most `most` bytes, with
// no file behind them.
class memorySource final : public CopySource {
 public:
  explicit memorySource(std::string data, std::size_t most = 7000)
      : data_(std::move(data)), most_(most) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override {
    furthestAsked = std::max(furthestAsked, pos_ + n);
    if (pos_ == data_.size()) return {0, Error::EndOfInput()};
    const std::size_t got = std::min({n, data_.size() - pos_, most_});
    std::memcpy(buf, data_.data() + pos_, got);
    pos_ += got;
    return {got, Error()};
  }
  std::size_t pos() const { return pos_; }
  std::size_t furthestAsked = 0;

 private:
  std::string data_;
  std::size_t most_;
  std::size_t pos_ = 0;
};

// Adds up the bytes a copier says it copied (what the closing line counts).
class countingObserver final : public CopyObserver {
 public:
  void Copied(std::uint64_t bytes) override { total += bytes; }
  std::uint64_t total = 0;
};

File Open(const std::string& p, File::Mode mode) {
  Result<File> r = File::Open(p, mode);
  EXPECT_FALSE(r.err) << r.err.message();
  return std::move(r.value);
}

// An exact copy takes the bytes asked for and leaves the input right after
// them, where the next copy goes on; a probing copy also tells an input that
// holds more, or less, than asked for. Files go inside the system where it
// can, memory through the buffer (in reads of any size, down to one byte);
// both alike, across more than one buffer, and whichever way the copier
// takes: trying both ways in turn (a copy of more than one trial piece goes
// both ways), or told one.
TEST(CopierTest, CopiesExactlyTheBytesAskedFor) {
  const std::size_t big = 2 * CopyTrial::kPiece + CopySizes::kBuffer * 2 + 12345;
  const std::size_t two = CopyTrial::kPiece + 777;  // in-kernel, then the buffer
  // In kernel, through the buffer, and the last byte in kernel.
  const std::size_t threeTurns = 2 * CopyTrial::kPiece + 1;
  const std::size_t buffer = CopySizes::kBuffer;
  const struct {
    const char* name;
    std::size_t input;
    std::int64_t size;
    Copier::End end;
    std::int64_t written;
    bool longer;
  } cases[] = {
      {"exact, part", 100, 60, Copier::End::Exact, 60, false},
      {"exact, large part", big + 10, static_cast<std::int64_t>(big), Copier::End::Exact,
       static_cast<std::int64_t>(big), false},
      {"exact, nothing", 10, 0, Copier::End::Exact, 0, false},
      {"exact, input ends first", 50, 80, Copier::End::Exact, 50, false},
      {"probe, whole", big, static_cast<std::int64_t>(big), Copier::End::Probe,
       static_cast<std::int64_t>(big), false},
      {"probe, longer", big + 1, static_cast<std::int64_t>(big), Copier::End::Probe,
       static_cast<std::int64_t>(big), true},
      {"probe, shorter", 40, 41, Copier::End::Probe, 40, false},
      {"probe, empty", 0, 0, Copier::End::Probe, 0, false},
      {"exact, two pieces", two + 10, static_cast<std::int64_t>(two), Copier::End::Exact,
       static_cast<std::int64_t>(two), false},
      {"probe, two pieces", two, static_cast<std::int64_t>(two), Copier::End::Probe,
       static_cast<std::int64_t>(two), false},
      {"probe, two pieces, longer", two + 1, static_cast<std::int64_t>(two), Copier::End::Probe,
       static_cast<std::int64_t>(two), true},
      {"probe, two pieces, shorter", two, static_cast<std::int64_t>(two) + 1, Copier::End::Probe,
       static_cast<std::int64_t>(two), false},
      // Exactly one buffer asked for: the read that fills it is not the
      // end, and a byte more (a file grown since it was sized) shows.
      {"exact, three turns", threeTurns + 5, static_cast<std::int64_t>(threeTurns),
       Copier::End::Exact, static_cast<std::int64_t>(threeTurns), false},
      {"probe, three turns", threeTurns, static_cast<std::int64_t>(threeTurns), Copier::End::Probe,
       static_cast<std::int64_t>(threeTurns), false},
      {"probe, one buffer", buffer, static_cast<std::int64_t>(buffer), Copier::End::Probe,
       static_cast<std::int64_t>(buffer), false},
      {"probe, one buffer, longer", buffer + 1, static_cast<std::int64_t>(buffer),
       Copier::End::Probe, static_cast<std::int64_t>(buffer), true},
      {"exact, one buffer", buffer + 1, static_cast<std::int64_t>(buffer), Copier::End::Exact,
       static_cast<std::int64_t>(buffer), false},
  };
  const struct {
    const char* name;
    CopyTrial trial;
  } ways[] = {
      {"trying", CopyTrial()},
      {"in kernel", CopyTrial::Decided(CopyMethod::InKernel)},
      {"through the buffer", CopyTrial::Decided(CopyMethod::ReadWrite)},
  };
  TempDir dir;
  for (const auto& c : cases) {
    for (const auto& way : ways) {
      // 0: a file; else memory, read at most that many bytes at a time.
      for (const std::size_t most : {std::size_t{0}, std::size_t{7000}, std::size_t{1}}) {
        const bool fromFile = most == 0;
        if (!fromFile && &way != &ways[0]) continue;  // memory has one way
        if (most == 1 && c.input > 100000) continue;  // a write per byte
        SCOPED_TRACE(std::string(c.name) + (fromFile ? ", file, " + std::string(way.name)
                                                     : ", memory by " + std::to_string(most)));
        const std::string data = Pattern(c.input);
        const std::string out = dir / "out";
        File o = Open(out, File::Mode::ReadWriteCreate);
        countingObserver counted;
        Copier copier(&counted, way.trial);
        CopyResult r;
        std::size_t after = 0;  // where the input stands after the copy
        if (fromFile) {
          WriteFileBytes(dir / "in", data);
          File in = Open(dir / "in", File::Mode::Read);
          FileCopySource src(in);
          r = copier.Copy(src, o, c.size, c.end);
          std::string rest(c.input, '\0');
          std::size_t got = 0;
          while (got < rest.size()) {
            const Result<std::size_t> n = in.Read(rest.data() + got, rest.size() - got);
            if (n.err || n.value == 0) break;
            got += n.value;
          }
          after = c.input - got;
        } else {
          memorySource src(data, most);
          r = copier.Copy(src, o, c.size, c.end);
          after = src.pos();
          if (c.end == Copier::End::Exact) {
            EXPECT_LE(src.furthestAsked, static_cast<std::size_t>(c.size));
          }
        }
        ASSERT_FALSE(o.Close());
        EXPECT_FALSE(r.readErr);
        EXPECT_FALSE(r.writeErr);
        EXPECT_EQ(r.written, c.written);
        EXPECT_EQ(counted.total, static_cast<std::uint64_t>(c.written));  // every byte, once
        EXPECT_EQ(r.longer, c.longer);
        EXPECT_TRUE(ReadFileBytes(out) == data.substr(0, static_cast<std::size_t>(c.written)));
        if (c.end == Copier::End::Exact) {
          EXPECT_EQ(after, static_cast<std::size_t>(c.written));
        }
      }
    }
  }
}

// A file read through the copier's buffer, counting the reads.
class countingSource final : public CopySource {
 public:
  explicit countingSource(File& f) : f_(f) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override {
    ++reads;
    return f_.Read(buf, n);
  }
  File* file() override { return &f_; }
  int reads = 0;

 private:
  File& f_;
};

// The way a copy takes shows in the reads it makes: none in kernel, but the
// one a probing copy makes to see the end; through the buffer one per
// buffer, and none more where a short read showed the end. Trying both
// ways, a copy of three pieces goes in kernel, through the buffer, in
// kernel. A system with no in-kernel copy (Windows) reads everything
// through the buffer.
TEST(CopierTest, TakesTheWayChosenAndReadsNoMoreThanItNeeds) {
  const std::size_t three = 3 * CopyTrial::kPiece;
  const int buffers =
      static_cast<int>(CopyTrial::kPiece / static_cast<std::int64_t>(CopySizes::kBuffer));
  const struct {
    const char* name;
    CopyTrial trial;
    std::size_t size;
    Copier::End end;
    int reads;
    int readsWithoutInKernel;
  } cases[] = {
      {"in kernel, exact", CopyTrial::Decided(CopyMethod::InKernel), three, Copier::End::Exact, 0,
       3 * buffers},
      {"in kernel, probing", CopyTrial::Decided(CopyMethod::InKernel), three, Copier::End::Probe, 1,
       3 * buffers + 1},
      {"buffer, exact", CopyTrial::Decided(CopyMethod::ReadWrite), three, Copier::End::Exact,
       3 * buffers, 3 * buffers},
      {"buffer, probing, short", CopyTrial::Decided(CopyMethod::ReadWrite), 100, Copier::End::Probe,
       1, 1},
      {"trying, exact", CopyTrial(), three, Copier::End::Exact, buffers, 3 * buffers},
      {"trying, probing, short", CopyTrial(), 100, Copier::End::Probe, 1, 1},
  };
  TempDir dir;
  bool inKernel = false;
  {
    WriteFileBytes(dir / "in", "x");
    File in = Open(dir / "in", File::Mode::Read);
    File o = Open(dir / "out", File::Mode::ReadWriteCreate);
    inKernel = CopyInKernel(in, o, 1) == 1;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = Pattern(c.size);
    WriteFileBytes(dir / "in", data);
    File in = Open(dir / "in", File::Mode::Read);
    File o = Open(dir / "out", File::Mode::ReadWriteCreate);
    countingSource src(in);
    Copier copier(nullptr, c.trial);
    const CopyResult r = copier.Copy(src, o, static_cast<std::int64_t>(c.size), c.end);
    EXPECT_EQ(r.written, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(src.reads, inKernel ? c.reads : c.readsWithoutInKernel);
    ASSERT_FALSE(o.Close());
    EXPECT_TRUE(ReadFileBytes(dir / "out") == data);
  }
}

// An input that ends before the bytes asked for (a file that shrank) ends
// its copy short, but the system still copies the next files itself: only
// a system that copied nothing at all when asked is not asked again.
TEST(CopierTest, AnInputThatEndsEarlyKeepsTheInKernelCopy) {
  TempDir dir;
  WriteFileBytes(dir / "short", Pattern(100));
  WriteFileBytes(dir / "in", Pattern(CopySizes::kBuffer * 2));
  File o = Open(dir / "out", File::Mode::ReadWriteCreate);
  {
    File in = Open(dir / "short", File::Mode::Read);
    if (CopyInKernel(in, o, 1) != 1) GTEST_SKIP() << "no in-kernel copy here";
  }
  Copier copier(nullptr, CopyTrial::Decided(CopyMethod::InKernel));
  File shorter = Open(dir / "short", File::Mode::Read);
  FileCopySource first(shorter);
  EXPECT_EQ(copier.Copy(first, o, 200, Copier::End::Exact).written, 100);
  File in = Open(dir / "in", File::Mode::Read);
  countingSource second(in);
  const auto size = static_cast<std::int64_t>(CopySizes::kBuffer * 2);
  EXPECT_EQ(copier.Copy(second, o, size, Copier::End::Exact).written, size);
  EXPECT_EQ(second.reads, 0);
}

// One copy long enough for the trial to decide halfway, and copies after
// it: every byte arrives once, in order, and the input stands right after
// the bytes asked for.
TEST(CopierTest, TheWayChosenHalfwayGoesOnWhereTheTrialStopped) {
  const std::size_t first = (2 + 2 * CopyTrial::kPairs + 3) * CopyTrial::kPiece + 333;
  const std::size_t second = 3 * CopyTrial::kPiece + 5;
  const std::string data = Pattern(first + second + 100);
  TempDir dir;
  WriteFileBytes(dir / "in", data);
  File in = Open(dir / "in", File::Mode::Read);
  File o = Open(dir / "out", File::Mode::ReadWriteCreate);
  FileCopySource src(in);
  Copier copier;
  for (const std::size_t n : {first, second}) {
    const CopyResult r = copier.Copy(src, o, static_cast<std::int64_t>(n), Copier::End::Exact);
    EXPECT_FALSE(r.readErr);
    EXPECT_FALSE(r.writeErr);
    EXPECT_EQ(r.written, static_cast<std::int64_t>(n));
  }
  char rest[200];
  const Result<std::size_t> got = in.Read(rest, sizeof rest);
  ASSERT_FALSE(got.err);
  EXPECT_EQ(std::string(rest, got.value), data.substr(first + second));
  ASSERT_FALSE(o.Close());
  EXPECT_TRUE(ReadFileBytes(dir / "out") == data.substr(0, first + second));
}

// Small inputs gathered one behind the other come out whole and in order,
// however the buffer fills, with copies of larger inputs between them; an
// input of another length than the one given leaves nothing behind, and
// what was gathered before it still comes out. Every byte kept is counted
// once, the single byte of a 1-byte input too, and can be looked at right
// after it was gathered.
TEST(CopierTest, GathersSmallInputsInOrder) {
  const auto max = static_cast<std::size_t>(CopySizes::kGatherMax);
  const struct {
    std::size_t input;
    std::int64_t size;  // -1: copied, not gathered
    bool kept;
    bool longer;
  } steps[] = {
      {0, 0, true, false},
      {1, 1, true, false},
      {max, -1, true, false},
      {max, 8, false, true},
      {7, 8, false, false},
      {max, static_cast<std::int64_t>(max), true, false},
      {21005, 21005, true, false},
      {3 * max, -1, true, false},
      {max - 1, static_cast<std::int64_t>(max), false, false},
      {5, 0, false, true},
      {max, static_cast<std::int64_t>(max), true, false},
      {0, 3, false, false},
      {max - 2, static_cast<std::int64_t>(max - 2), true, false},
      // The buffer keeps exactly the room of the input's given size: the
      // byte more it holds still shows.
      {max, static_cast<std::int64_t>(max), true, false},
      {2, 2, true, false},
      {max + 1, static_cast<std::int64_t>(max), false, true},
  };
  TempDir dir;
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "file" : "memory");
    const std::string out = dir / "out";
    File o = Open(out, File::Mode::ReadWriteCreate);
    countingObserver counted;
    Copier copier(&counted);
    std::string expected;
    int n = 0;
    for (const auto& step : steps) {
      SCOPED_TRACE(++n);
      const std::string data = Pattern(step.input + static_cast<std::size_t>(n));
      const std::string input = data.substr(static_cast<std::size_t>(n));
      CopyResult r;
      const bool gather = step.size >= 0;
      const std::int64_t size = gather ? step.size : static_cast<std::int64_t>(step.input);
      if (fromFile) {
        WriteFileBytes(dir / "in", input);
        File in = Open(dir / "in", File::Mode::Read);
        FileCopySource src(in);
        r = gather ? copier.Gather(src, o, size) : copier.Copy(src, o, size, Copier::End::Probe);
      } else {
        memorySource src(input);
        r = gather ? copier.Gather(src, o, size) : copier.Copy(src, o, size, Copier::End::Probe);
      }
      EXPECT_FALSE(r.readErr);
      EXPECT_FALSE(r.writeErr);
      EXPECT_EQ(r.longer, step.longer);
      EXPECT_EQ(r.written, step.kept ? size : 0);
      if (!step.longer) {
        EXPECT_EQ(r.seen, static_cast<std::int64_t>(step.input));
      }
      if (step.kept) expected += input;
      EXPECT_EQ(counted.total, expected.size());
      // The bytes just gathered can be looked at, until the next call.
      const std::span<const std::uint8_t> last = copier.LastGathered();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.data()), last.size()),
                gather && step.kept ? input : "");
    }
    ASSERT_FALSE(copier.Flush(o));
    EXPECT_TRUE(copier.LastGathered().empty());
    ASSERT_FALSE(o.Close());
    EXPECT_TRUE(ReadFileBytes(out) == expected);
  }
}

}  // namespace
}  // namespace brimlow
