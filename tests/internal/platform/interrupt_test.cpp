#include "internal/platform/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/support/support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brimlow::interrupt {
namespace {

using brimlow::testing::TempDir;
using brimlow::testing::WriteFileBytes;

#ifndef _WIN32

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The signals end the process as their default action would, after the
// watched file is removed; a file no longer watched stays. SIGPIPE comes
// from a write to standard output whose reader went away.
TEST(InterruptDeathTest, SignalRemovesWatchedFilesAndEndsTheProcess) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    TempDir dir;
    const std::string watched = dir / "watched";
    const std::string forgotten = dir / "forgotten";
    const std::string beside = dir / "beside";
    EXPECT_EXIT(
        {
          Install();
          WriteFileBytes(watched, "x");
          WriteFileBytes(forgotten, "x");
          WriteFileBytes(beside, "x");
          Watch w;
          w.Start(watched);
          Watch f;
          f.Start(forgotten);
          f.Forget();
          const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
          Watch at;
          at.StartAt(folder, "beside");
          std::raise(sig);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(sig), "")
        << sig;
    EXPECT_FALSE(exists(watched)) << sig;
    EXPECT_FALSE(exists(beside)) << sig;
    EXPECT_TRUE(exists(forgotten)) << sig;
  }
}

// A signal during a Hold waits for its end; the file watched meanwhile is
// removed then.
TEST(InterruptDeathTest, HoldDefersTheSignal) {
  TempDir dir;
  const std::string watched = dir / "watched";
  const std::string after = dir / "after";
  EXPECT_EXIT(
      {
        Install();
        Watch w;
        {
          Hold hold;
          std::raise(SIGTERM);
          WriteFileBytes(watched, "x");
          w.Start(watched);
          WriteFileBytes(after, "x");
        }
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(exists(watched));
  EXPECT_TRUE(exists(after));
}

// Once the run's result stands, a signal from during the Hold of that step
// and any later one let the run finish with its own status.
TEST(InterruptDeathTest, SignalsPassOnceTheRunSucceeded) {
  EXPECT_EXIT(
      {
        Install();
        {
          Hold hold;
          std::raise(SIGTERM);
          RunSucceeded();
        }
        std::raise(SIGINT);
        std::raise(SIGHUP);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A signal that the parent set to be ignored stays ignored.
TEST(InterruptDeathTest, IgnoredSignalStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        Install();
        std::raise(SIGHUP);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

#endif

TEST(Interrupt, WatchSlotsAreFreedAndLongPathsRefused) {
  // Far more watches in turn than there are slots: each one frees its own.
  for (int i = 0; i < 100; ++i) {
    Watch w;
    ASSERT_TRUE(w.Start("some/file")) << i;
    Watch moved = std::move(w);
    EXPECT_FALSE(w.active());
    EXPECT_TRUE(moved.active());
  }
  Watch w;
  EXPECT_FALSE(w.Start(std::string(40000, 'a')));
  EXPECT_FALSE(w.Start(""));
}

}  // namespace
}  // namespace brimlow::interrupt
