// The key prompt: its positions, its colours and its carry-over between pages.
#include <gtest/gtest.h>

#include "console/console.h"
#include "intro/prompt.h"
#include "tests/support/recorder.h"

namespace {

using test::Event;

// Two full 32-call cycles plus six calls, so the wrap from call 32 to 33 and from 64 to 65 are
// both exercised.
constexpr int kCalls = 70;

// Both data loads come before StartConsole, and no page or key loop runs, so the console writes
// recorded are the prompt's alone.
void SteppingProgram() {
  LoadConsoleData();
  LoadPromptData();
  StartConsole();
  for (int n = 0; n < kCalls; ++n) StepPrompt();
}

// Column that call n (from 1) draws at: one 32-step cycle out and back.
int DrawColumn(int n) {
  // m runs 0 to 31. The first half climbs from 29 to 44, the second falls from 43 to 28: call 17
  // has m = 16 and draws at 59 - 16 = 43.
  const int m = (n - 1) % 32;
  return m < 16 ? 29 + m : 59 - m;
}

TEST(StepPrompt, ErasesAtTheOldPlaceAndDrawsOneColumnOn) {
  test::MachineRun run({});
  run.Start(&SteppingProgram);
  const auto writes = run.recorder.Of(Event::Kind::kConsole);
  ASSERT_EQ(writes.size(), 2u * kCalls);
  for (int n = 1; n <= kCalls; ++n) {
    const Event& erase = writes[static_cast<std::size_t>(2 * (n - 1))];
    const Event& draw = writes[static_cast<std::size_t>(2 * (n - 1) + 1)];
    SCOPED_TRACE("call " + std::to_string(n));
    EXPECT_EQ(erase.text, PromptEraser);
    // Call 1 has no earlier draw to erase, so it erases at 28, the column where a cycle also ends.
    EXPECT_EQ(erase.a, n == 1 ? 28 : DrawColumn(n - 1));
    EXPECT_EQ(draw.text, PromptText);
    EXPECT_EQ(draw.a, DrawColumn(n));
    for (const Event* e : {&erase, &draw}) {
      EXPECT_EQ(e->b, 25);
      EXPECT_EQ(e->attr, 0x03) << "colour 3 on the start-up background";
    }
  }
}

TEST(StepPrompt, PositionsOfTheEdgeCalls) {
  struct Case {
    int call;
    int column;
  };
  const Case cases[] = {{1, 29}, {16, 44}, {17, 43}, {32, 28}, {33, 29}, {48, 44}, {64, 28}};
  for (const Case& c : cases) EXPECT_EQ(DrawColumn(c.call), c.column) << "call " << c.call;
}

TEST(StepPrompt, NeverTouchesTheBracket) {
  test::MachineRun run({});
  run.Start(&SteppingProgram);
  for (const Event& e : run.recorder.Of(Event::Kind::kConsole)) {
    EXPECT_GE(e.a, 28);
    // The rightmost draw starts at 44 and is nine characters long, so it ends at 44 + 9 - 1 = 52.
    EXPECT_LE(e.a + static_cast<int>(e.text.size()) - 1, 52);
  }
  EXPECT_EQ(run.CharAt(27, 25), ' ');
  // Call 64 draws at 28 and call 65 erases there. Call 70 leaves the text at 34, so column 28 is
  // blank by the end.
  EXPECT_EQ(run.AttrAt(28, 25), 0x03) << "erased cells keep colour 3";
}

// A key typed in page 1's tick n ends page 1 after n calls. The ticks'
// times come from a first run (30 ms each, plus the music's work).
struct CarryOver {
  int page1_calls;
  int first_page2_erase;
  int first_page2_draw;
};

TEST(StepPrompt, CarriesOnFromPage1IntoPage2) {
  const CarryOver cases[] = {{20, 40, 39}, {16, 44, 43}, {1, 29, 30}, {32, 28, 29}};
  for (const CarryOver& c : cases) {
    SCOPED_TRACE("page 1 ends after " + std::to_string(c.page1_calls) + " calls");
    test::MachineRun probe({test::KeyAt(20000), test::KeyAt(22000)});
    ASSERT_EQ(probe.Start(), 0);
    std::vector<Event> probe_draws;
    for (const Event& e : probe.recorder.Of(Event::Kind::kConsole)) {
      if (e.text == PromptText) probe_draws.push_back(e);
    }
    // Event times are in nanoseconds and keys in milliseconds. The extra 1 ms puts the key just
    // after the chosen draw, well before the next tick's.
    const double key1_ms =
        static_cast<double>(probe_draws[static_cast<std::size_t>(c.page1_calls - 1)].t) / 1e6 + 1;
    test::MachineRun run({test::KeyAt(key1_ms), test::KeyAt(key1_ms + 2000)});
    ASSERT_EQ(run.Start(), 0);
    std::vector<Event> prompt;
    for (const Event& e : run.recorder.Of(Event::Kind::kConsole)) {
      if (e.b == 25 && e.text.size() == 9) prompt.push_back(e);
    }
    // Each call writes an erase and then a draw, so after 20 calls indices 0 to 39 belong to page
    // 1 and 40 is page 2's first erase.
    const std::size_t first_on_page2 = 2 * static_cast<std::size_t>(c.page1_calls);
    ASSERT_GT(prompt.size(), first_on_page2 + 1);
    EXPECT_EQ(prompt[first_on_page2 - 1].a, DrawColumn(c.page1_calls));
    EXPECT_EQ(prompt[first_on_page2].a, c.first_page2_erase);
    EXPECT_EQ(prompt[first_on_page2 + 1].a, c.first_page2_draw);
  }
}

}  // namespace
