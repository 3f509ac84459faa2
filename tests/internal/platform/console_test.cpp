#include "internal/platform/console.h"

#include <gtest/gtest.h>

namespace brimlow::console {
namespace {

ConsoleQuery Faked(unsigned processes, bool interactive) {
  ConsoleQuery q;
  q.attachedProcesses = [processes] { return processes; };
  q.interactive = [interactive] { return interactive; };
  return q;
}

TEST(ConsoleTest, WaitsForEnterOnlyWhenAloneOnAConsoleAPersonUses) {
  const struct {
    unsigned processes;
    bool interactive;
    bool wait;
  } cases[] = {
      {1, true, true},    // started from Explorer: the window closes with the program
      {2, true, false},   // a Command Prompt or PowerShell shares the window
      {3, true, false},   // a script run from a shell
      {0, true, false},   // no console, or the system can not tell
      {1, false, false},  // input, output or error redirected
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShouldWaitForEnter(Faked(c.processes, c.interactive)), c.wait)
        << c.processes << " process(es), interactive " << c.interactive;
  }
}

TEST(ConsoleTest, ATrailingQuoteIsTheBackslashThatWasMeant) {
  const struct {
    const char* given;
    const char* meant;
  } cases[] = {
      {R"(C:\Packs\Ruins")", R"(C:\Packs\Ruins\)"},  // typed "C:\Packs\Ruins\"
      {R"(Ruins")", R"(Ruins\)"},
      {R"(C:\Packs\Ruins)", R"(C:\Packs\Ruins)"},
      {R"(-name=Ruins")", R"(-name=Ruins")"},          // an option, not a path
      {R"(Ann "the" Maker")", R"(Ann "the" Maker")"},  // quotes meant as quotes
      {R"(in" out)", R"(in" out)"},                    // a quoted pair kept together
      {R"(")", R"(")"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrailingQuoteAsBackslash(c.given), c.meant) << c.given;
}

}  // namespace
}  // namespace brimlow::console
