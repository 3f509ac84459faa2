#include "internal/platform/copy_trial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brimlow {
namespace {

constexpr CopyMethod K = CopyMethod::InKernel;
constexpr CopyMethod RW = CopyMethod::ReadWrite;

// Plays a trial of copies of `size` bytes in pieces of kPiece: the way it
// asks for, timed by `cost(way, piece)` (ns per byte), until it decides or
// `pieces` pieces are done. Returns the ways taken.
template <typename Cost>
std::vector<CopyMethod> Play(CopyTrial& t, std::int64_t size, int pieces, Cost cost) {
  std::vector<CopyMethod> ways;
  for (int i = 0; i < pieces && !t.Decided(size); ++i) {
    const CopyTrial::Turn turn = t.Next(size, size);
    EXPECT_EQ(turn.bytes, std::min(size, CopyTrial::kPiece));
    ways.push_back(turn.method);
    t.Took(size, turn.method, turn.bytes,
           static_cast<std::int64_t>(cost(turn.method, i) * static_cast<double>(turn.bytes)));
  }
  return ways;
}

// The pair a piece of the trial belongs to (the first two pieces: -1).
int pair(int i) { return i < 2 ? -1 : (i - 2) / 2; }

// The ways alternate from the in-kernel copy. The first piece each way is
// not counted; after that, each in-kernel piece and the piece through the
// buffer after it make a pair, and the majority of the pairs decides. A
// tie, or a system that holds up a few pieces of the faster way, does not.
TEST(CopyTrialTest, TheMajorityOfNeighbouringPairsDecides) {
  const std::int64_t size = std::int64_t{4} << 20;
  const struct {
    const char* name;
    double (*cost)(CopyMethod, int);
    CopyMethod chosen;
  } cases[] = {
      {"buffer faster", [](CopyMethod m, int) { return m == RW ? 0.9 : 1.0; }, RW},
      {"in kernel faster", [](CopyMethod m, int) { return m == RW ? 1.0 : 0.9; }, K},
      {"level", [](CopyMethod, int) { return 1.0; }, K},
      // A clock too coarse to see an in-kernel piece: a cost of 0 still pairs.
      {"in kernel timed at zero", [](CopyMethod m, int) { return m == RW ? 1.0 : 0.0; }, K},
      // Half of the pairs each way: a tie keeps the in-kernel copy.
      {"tie", [](CopyMethod m, int i) { return (pair(i) % 2 == 0) == (m == RW) ? 0.9 : 1.0; }, K},
      // One pair more for the buffer.
      {"buffer by one pair",
       [](CopyMethod m, int i) {
         return (pair(i) % 2 == 0 || pair(i) == 1) == (m == RW) ? 0.9 : 1.0;
       },
       RW},
      // Three buffer pieces held up twentyfold: their sum would favour the
      // in-kernel copy, their count does not.
      {"buffer faster, three held up",
       [](CopyMethod m, int i) {
         return m == RW ? (i == 5 || i == 9 || i == 13 ? 20.0 : 0.9) : 1.0;
       },
       RW},
      // The first piece each way, slow, is not counted.
      {"first pieces not counted",
       [](CopyMethod m, int i) { return i < 2 ? (m == RW ? 1.0 : 50.0) : 1.0; }, K},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CopyTrial t;
    const std::vector<CopyMethod> ways = Play(t, size, 1000, c.cost);
    ASSERT_TRUE(t.Decided(size));
    ASSERT_EQ(ways.size(), 2u + 2u * CopyTrial::kPairs);
    for (std::size_t i = 0; i < ways.size(); ++i) EXPECT_EQ(ways[i], i % 2 == 0 ? K : RW) << i;
    const CopyTrial::Turn after = t.Next(size, size);
    EXPECT_EQ(after.method, c.chosen);
    EXPECT_EQ(after.bytes, size);  // once decided, in larger pieces
    EXPECT_EQ(t.Next(size, 3 * CopyTrial::kWatchedPiece).bytes, CopyTrial::kWatchedPiece);
  }
}

// The way chosen stays timed: averaged over its last pieces, once it takes
// more than kSlower times what the other way took in the trial, the class
// is tried again, in kernel first; short spells and slow pieces of the
// other way do not count.
TEST(CopyTrialTest, AWayThatBecomesSlowIsTriedAgain) {
  const std::int64_t size = std::int64_t{64} << 20;
  const struct {
    const char* name;
    std::vector<double> chosenCosts;  // the buffer's, after a trial of 0.9 against 1.0
    bool triedAgain;
  } cases[] = {
      {"as fast as in the trial", {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9}, false},
      {"a little slower than the other way",
       {1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2},
       false},
      {"one piece held up", {0.9, 2.0, 0.9, 0.9, 0.9, 0.9}, false},
      {"twice as slow for good", {1.8, 1.8, 1.8}, true},
      {"a third slower for good", {1.4, 1.4, 1.4, 1.4, 1.4, 1.4, 1.4, 1.4, 1.4, 1.4}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CopyTrial t;
    Play(t, size, 1000, [](CopyMethod m, int) { return m == RW ? 0.9 : 1.0; });
    ASSERT_TRUE(t.Decided(size));
    ASSERT_TRUE(t.Timed(size));
    for (const double cost : c.chosenCosts) {
      if (!t.Decided(size)) break;
      const CopyTrial::Turn turn = t.Next(size, size);
      ASSERT_EQ(turn.method, RW);
      t.Took(size, RW, turn.bytes,
             static_cast<std::int64_t>(cost * static_cast<double>(turn.bytes)));
    }
    EXPECT_EQ(t.Decided(size), !c.triedAgain);
    if (c.triedAgain) {
      EXPECT_EQ(t.Next(size, size).method, K);
      EXPECT_EQ(t.Next(size, size).bytes, CopyTrial::kPiece);
      // Already warm: the first in-kernel piece counts.
      const std::vector<CopyMethod> ways =
          Play(t, size, 1000, [](CopyMethod m, int) { return m == RW ? 1.8 : 1.0; });
      EXPECT_EQ(ways.size(), 2u * CopyTrial::kPairs);
      EXPECT_EQ(t.Next(size, size).method, K);
    }
  }
}

// Each size class has a trial of its own; copies that move nothing or fail
// (not told) leave a trial where it was; a decided trial stays decided.
TEST(CopyTrialTest, SizeClassesAreTriedApart) {
  CopyTrial t;
  const std::int64_t large = std::int64_t{3} << 30;
  const std::int64_t small = 40 << 10;
  const std::int64_t middle = 200 << 10;
  Play(t, large, 1000, [](CopyMethod m, int) { return m == RW ? 0.5 : 1.0; });
  EXPECT_TRUE(t.Decided(large));
  EXPECT_TRUE(t.Decided(CopyTrial::kPiece));  // 1 MiB and up: one class
  EXPECT_FALSE(t.Decided(small));
  EXPECT_FALSE(t.Decided(middle));
  EXPECT_FALSE(t.Decided(CopyTrial::kPiece - 1));

  t.Took(small, K, 0, 1);
  EXPECT_EQ(t.Next(small, small).method, K);
  Play(t, small, 1000, [](CopyMethod m, int) { return m == RW ? 1.0 : 0.5; });
  EXPECT_TRUE(t.Decided(small));
  EXPECT_TRUE(t.Decided(1));  // below 64 KiB: one class
  EXPECT_EQ(t.Next(small, small).method, K);
  EXPECT_EQ(t.Next(large, large).method, RW);
  EXPECT_FALSE(t.Decided(middle));

  t.Took(large, K, CopyTrial::kPiece, 1);
  EXPECT_EQ(t.Next(large, 10).method, RW);
  EXPECT_EQ(t.Next(large, 10).bytes, 10);

  // A way told from outside: the whole copy in one go, never timed.
  for (const CopyMethod m : {K, RW}) {
    const CopyTrial told = CopyTrial::Decided(m);
    for (const std::int64_t size : {std::int64_t{0}, small, middle, large}) {
      EXPECT_TRUE(told.Decided(size));
      EXPECT_FALSE(told.Timed(size));
      EXPECT_EQ(told.Next(size, size).method, m);
      EXPECT_EQ(told.Next(size, size).bytes, size);
    }
  }
}

}  // namespace
}  // namespace brimlow
