#include "internal/structures/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "tests/support/faulty_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/support.h"

namespace brimlow::structures {
namespace {

using brimlow::testing::MemorySource;

using brimlow::testing::Pattern;

struct Outcome {
  std::string bytes;
  std::size_t got = 0;
  std::string err;
  bool operator==(const Outcome&) const = default;
};

Outcome ReadSome(ByteSource& r, std::size_t n) {
  Outcome o;
  o.bytes.assign(n, '\0');
  o.err = ReadFull(r, o.bytes.data(), n, &o.got).message();
  o.bytes.resize(o.got);
  return o;
}

// The same reads, of every size from nothing to more than the buffer, give
// the same bytes, counts and errors with the buffer as without it, also
// from inputs that return short reads and from one that fails part way.
TEST(BufferedSourceTest, ReadsAsTheInputItselfWould) {
  const std::string data = Pattern(5000);
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> size(0, 150);
  for (const std::size_t maxRead : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    for (const std::int64_t failFrom : {std::int64_t{-1}, std::int64_t{3333}}) {
      SCOPED_TRACE("maxRead " + std::to_string(maxRead) + " failFrom " + std::to_string(failFrom));
      const auto make = [&]() -> std::unique_ptr<ByteSource> {
        if (failFrom >= 0) return std::make_unique<brimlow::testing::FaultySource>(data, failFrom);
        return std::make_unique<MemorySource>(data, maxRead);
      };
      std::unique_ptr<ByteSource> plain = make();
      std::unique_ptr<ByteSource> inner = make();
      BufferedSource buffered(*inner, 64);
      for (int i = 0; i < 200; ++i) {
        const std::size_t n = size(rng);
        const Outcome want = ReadSome(*plain, n);
        ASSERT_EQ(ReadSome(buffered, n), want) << "read " << i << " of " << n << " bytes";
        if (want.err == "EOF") break;
      }
    }
  }
}

TEST(BufferedSourceTest, SeekHandsTheInputBackWhereTheReaderStands) {
  MemorySource inner(Pattern(1000));
  BufferedSource buffered(inner, 256);
  ASSERT_EQ(ReadSome(buffered, 10).got, 10u);
  // The input itself has gone ahead to fill the buffer.
  EXPECT_EQ(inner.Seek(0, Whence::Current).value, 256);

  const Result<std::int64_t> here = buffered.Seek(0, Whence::Current);
  ASSERT_FALSE(here.err);
  EXPECT_EQ(here.value, 10);
  EXPECT_EQ(inner.Seek(0, Whence::Current).value, 10);
  EXPECT_EQ(ReadSome(buffered, 5).bytes, Pattern(1000).substr(10, 5));

  // Relative and absolute seeks count from where the reader stands.
  EXPECT_EQ(buffered.Seek(-3, Whence::Current).value, 12);
  EXPECT_EQ(ReadSome(buffered, 4).bytes, Pattern(1000).substr(12, 4));
  EXPECT_EQ(buffered.Seek(990, Whence::Start).value, 990);
  EXPECT_EQ(ReadSome(buffered, 20).err, "unexpected EOF");
  EXPECT_EQ(buffered.Size().value, 1000);
}

}  // namespace
}  // namespace brimlow::structures
