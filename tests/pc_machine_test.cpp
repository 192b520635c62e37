// The modelled PC: keyboard queue, Ctrl-Break, timer, video BIOS, AdLib card.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/virtual_host.h"

namespace {

// Bundles a machine with its virtual host. The host must stay declared first, because the machine
// is constructed from it and has to be destroyed before it.
struct Pc {
  explicit Pc(std::vector<pc::ScriptedKey> keys = {}) : host(std::move(keys)), machine(host) {}
  pc::VirtualHost host;
  pc::Machine machine;
};

// Counts the two notifications the keyboard tests look at.
struct Counter : pc::Observer {
  int beeps = 0;
  int breaks = 0;
  void OnBeep(pc::Nanos) override { ++beeps; }
  void OnCtrlBreak(pc::Nanos) override { ++breaks; }
};

TEST(Keyboard, TheQueueHolds15KeystrokesAndAFullQueueBeeps) {
  Pc pc;
  Counter counter;
  pc.machine.AddObserver(&counter);
  // A ring of 16 words holds 15 keys, since one word stays free to tell full from empty. Keys 16
  // and 17 are therefore refused, with a beep each.
  for (int i = 0; i < 17; ++i) pc.machine.TypeKey(static_cast<std::uint16_t>(0x1E00 + i));
  EXPECT_EQ(counter.beeps, 2);
  // The oldest keys survive: 1E00h to 1E0Eh come back in order and the two late ones are lost.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(pc.machine.KeyboardReadKey(), 0x1E00 + i);
  EXPECT_FALSE(pc.machine.KeyboardHasKey());
  // Head and tail wrap round the 16-word ring at 0040:001E-003D.
  for (int i = 0; i < 40; ++i) {
    pc.machine.TypeKey(static_cast<std::uint16_t>(i));
    EXPECT_EQ(pc.machine.KeyboardReadKey(), i);
    const std::uint16_t tail = pc.machine.PeekBiosWord(pc::kKeyboardTail);
    EXPECT_GE(tail, pc::kKeyboardBufferStart);
    // The end offset is exclusive: a tail that reaches it has to be back at the start already.
    EXPECT_LT(tail, pc::kKeyboardBufferEnd);
  }
}

TEST(Keyboard, CtrlBreakEmptiesTheQueueStoresAZeroKeystrokeAndRaisesInt1B) {
  Pc pc;
  Counter counter;
  pc.machine.AddObserver(&counter);
  static int raised = 0;
  // The handler is a lambda without captures and can only count in a static, which keeps its value
  // if the test is repeated in one process.
  raised = 0;
  pc.machine.SetVector(pc::kCtrlBreakVector, {[](void*) { ++raised; }, nullptr});
  pc.machine.TypeKey(0x1E61);
  pc.machine.TypeKey(0x3062);
  pc.machine.CtrlBreak();
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(counter.breaks, 1);
  ASSERT_TRUE(pc.machine.KeyboardHasKey());
  // Both typed keys are gone, and the zero word is the only entry left.
  EXPECT_EQ(pc.machine.KeyboardReadKey(), 0x0000);
  EXPECT_FALSE(pc.machine.KeyboardHasKey());
}

void TimerProgram() {
  pc::Machine& pc = pc::ThePC();
  static int hooked = 0;
  // Cleared on entry because the static outlives a run.
  hooked = 0;
  pc.SetVector(pc::kUserTimerVector, {[](void*) { ++hooked; }, nullptr});
  // The wait is in microseconds: 10 s at 18.2065 Hz is 182.07 ticks, so 182 have been delivered.
  pc.BiosWait(10'000'000);  // 10 s
  // 18.2065 ticks a second.
  EXPECT_EQ(pc.TickCount(), 182u);
  EXPECT_EQ(hooked, 182);
  // With interrupts off a tick waits for them to come back on, one at most.
  pc.DisableInterrupts();
  // From 10.0 to 10.2 s ticks 183, 184 and 185 fall due, but only one can stay pending, so the
  // count rises by one when interrupts return.
  pc.BiosWait(200'000);
  EXPECT_EQ(pc.TickCount(), 182u);
  pc.EnableInterrupts();
  EXPECT_EQ(pc.TickCount(), 183u);
  // An empty handler unhooks the vector, so no hook is left when the program ends.
  pc.SetVector(pc::kUserTimerVector, {});
}

TEST(Timer, TicksAt18Point2HzThroughInt1C) {
  Pc pc;
  EXPECT_EQ(pc.machine.Run(&TimerProgram), 0);
  // One tick is 65,536 clocks of 1,193,182 Hz, or about 54.925 ms.
  EXPECT_EQ(pc::TickTime(1), 54'925'401);
  // Multiplying ticks, 65,536 and 10^9 directly gives about 7.8 * 10^19, more than 64 bits hold,
  // so the conversion must avoid that product.
  EXPECT_EQ(pc::TickTime(1'193'182), 65'536 * pc::kNanosPerSecond) << "exact, no overflow";
}

TEST(Timer, AHookLeftInPlaceOutlivesTheProgram) {
  Pc pc;
  // The program returns without restoring the vector, which the machine has to notice after Run.
  pc.machine.Run([] { pc::ThePC().SetVector(pc::kUserTimerVector, {[](void*) {}, nullptr}); });
  EXPECT_TRUE(pc.machine.HookOutlivedProgram());
}

TEST(Video, Mode3ClearsAllOfTheBufferAndLoadsTheDefaultPalette) {
  Pc pc;
  std::uint8_t* text = pc.machine.TextMemory();
  // A filler that differs from a blank cell shows up any part of the buffer the mode set leaves
  // untouched, beyond the visible page too.
  std::fill(text, text + pc::kTextBufferBytes, 0x55);
  pc.machine.VideoSetMode(3);
  const pc::VideoState& video = pc.machine.Video();
  for (std::size_t i = 0; i < pc::kTextBufferBytes; i += 2) {
    // Each cell is a character byte followed by its attribute: a space in light grey on black.
    ASSERT_EQ(video.text[i], 0x20);
    ASSERT_EQ(video.text[i + 1], 0x07);
  }
  // The sixteen text colours show through DAC registers 0-5, 20, 7, 56-63.
  struct Colour {
    int colour;
    std::array<std::uint8_t, 3> rgb;
  };
  const Colour colours[] = {
      {0, {0, 0, 0}},       {1, {0, 0, 170}},     {3, {0, 170, 170}},    {6, {170, 85, 0}},
      {7, {170, 170, 170}}, {8, {85, 85, 85}},    {9, {85, 85, 255}},    {10, {85, 255, 85}},
      {12, {255, 85, 85}},  {14, {255, 255, 85}}, {15, {255, 255, 255}},
  };
  for (const Colour& c : colours) EXPECT_EQ(video.ColourRgb(c.colour), c.rgb) << c.colour;
  // The BIOS keeps the cursor shape here, start line in the high byte and end line in the low
  // byte.
  EXPECT_EQ(pc.machine.PeekBiosWord(0x60), 0x0607);
  EXPECT_TRUE(video.CursorVisible());
}

TEST(Video, DacBlockWritesKeepSixBitsAndReadBack) {
  Pc pc;
  std::uint8_t rgb[6] = {0xFF, 0x40, 0x3F, 1, 2, 3};
  pc.machine.VideoWriteDacBlock(62, 2, rgb);
  std::uint8_t back[6] = {};
  pc.machine.VideoReadDacBlock(62, 2, back);
  // Only the low six bits remain: FFh becomes 3Fh and 40h becomes 0.
  const std::uint8_t expected[6] = {0x3F, 0x00, 0x3F, 1, 2, 3};
  EXPECT_TRUE(std::equal(back, back + 6, expected));
}

TEST(Video, CursorShapesAsTheBiosDrawsThemOnSixteenLineCells) {
  struct Case {
    std::uint8_t start, end;
    bool visible;
    std::uint8_t first_line, last_line;
  };
  // Shapes are given for an 8-line cell and drawn on 16 lines, so 6-7 becomes 13-14 and 0-7
  // becomes 0-15.
  const Case cases[] = {
      {0x06, 0x07, true, 13, 14},   // the underline
      {0x14, 0x00, false, 20, 0},   // start below the cell: none
      {0x00, 0x07, true, 0, 15},    // a full block
      {0x26, 0x07, false, 13, 14},  // bit 5: cursor off
      {0x07, 0x06, false, 7, 6},    // start after end: none
  };
  for (const Case& c : cases) {
    Pc pc;
    pc.machine.VideoSetCursorShape(c.start, c.end);
    const pc::VideoState& video = pc.machine.Video();
    EXPECT_EQ(video.CursorVisible(), c.visible) << int(c.start) << "," << int(c.end);
    // For hidden cursors the line numbers in the table are not compared.
    if (c.visible) {
      EXPECT_EQ(video.cursor_start_line, c.first_line);
      EXPECT_EQ(video.cursor_end_line, c.last_line);
    }
  }
}

TEST(Video, StartupCellIsReadUnderTheCursor) {
  pc::VirtualHost host;
  pc::Machine machine(host, pc::PowerOnState{0x1E, 3, 7});
  // The attribute 1Eh is in the high byte and a space in the low byte.
  EXPECT_EQ(machine.VideoReadCharAttr(0), 0x1E20);
  std::uint8_t row = 0, column = 0;
  machine.VideoGetCursorPosition(0, row, column);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 7);
}

// The AdLib card is found the way programs look for it.
void ProbeProgram() {
  pc::Machine& pc = pc::ThePC();
  // The address port selects the register that the data port then writes, so the order of the two
  // matters.
  const auto write = [&](std::uint8_t reg, std::uint8_t value) {
    pc.Out(pc::kAdlibAddressPort, reg);
    pc.Out(pc::kAdlibDataPort, value);
  };
  // 60h masks both timers and 80h clears their flags, so the first status read starts from a known
  // state.
  write(0x04, 0x60);
  write(0x04, 0x80);
  const std::uint8_t s1 = pc.In(pc::kAdlibAddressPort);
  write(0x02, 0xFF);
  write(0x04, 0x21);
  // Preset FFh overflows after one 80 us tick, so 100 us is long enough.
  pc.BiosWait(100);
  const std::uint8_t s2 = pc.In(pc::kAdlibAddressPort);
  write(0x04, 0x60);
  write(0x04, 0x80);
  EXPECT_EQ(s1, 0x06);
  // C6h is the IRQ bit 80h, the timer 1 flag 40h and the fixed low bits 06h.
  EXPECT_EQ(s2, 0xC6);
  EXPECT_EQ(pc.In(pc::kAdlibAddressPort), 0x06);
  EXPECT_EQ(pc.Adlib().Registers()[0x02], 0xFF);
}

TEST(AdlibCard, AnswersTheTimerProbe) {
  Pc pc;
  EXPECT_EQ(pc.machine.Run(&ProbeProgram), 0);
}

TEST(VirtualHost, TypesScriptedKeysAtTheirTimesAndStopsAtItsLimit) {
  // The keys are listed out of time order on purpose; the last two arguments are the time limit of
  // 1 s and the exit code for reaching it.
  pc::VirtualHost host({{5 * pc::kNanosPerMs, 0x1C0D, false}, {1 * pc::kNanosPerMs, 0x011B, false}},
                       pc::kNanosPerSecond, 124);
  pc::Machine machine(host);
  const int code = machine.Run([] {
    pc::Machine& pc = pc::ThePC();
    // At 2 ms only the key due at 1 ms has been typed; the next wait passes the 5 ms one.
    pc.BiosWait(2000);
    EXPECT_EQ(pc.KeyboardReadKey(), 0x011B) << "keys go in time order";
    pc.BiosWait(10'000);
    EXPECT_EQ(pc.KeyboardReadKey(), 0x1C0D);
    // This wait crosses the 1 s limit, so the run ends inside it and the line below is not
    // reached.
    pc.BiosWait(5'000'000);
    ADD_FAILURE() << "ran past the limit";
  });
  EXPECT_EQ(code, 124);
  EXPECT_TRUE(host.ReachedLimit());
  // The clock stops at the limit itself, not at the end of the 5 s wait.
  EXPECT_EQ(host.Now(), pc::kNanosPerSecond);
}

}  // namespace
