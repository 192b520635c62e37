// Which images are modules, and how much of an odd-length file is read.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hsc/module.h"
#include "hsc/player.h"
#include "tests/support/hsc_module.h"

namespace {

using hsc_test::ModuleBuilder;

// A row with patterns above 0 expects success and leaves reason_part empty; a row with 0 expects
// both checks and the load to refuse the image.
struct SizeCase {
  const char* name;
  std::size_t size_bytes;
  std::size_t patterns;     // 0: not a module
  const char* reason_part;  // a piece of the reason for a non-module
};

// The sizes sit on both sides of each limit. A part of a pattern is dropped, so 2739 + 1151 bytes
// hold one pattern, while one byte more than 60338 completes a 51st pattern and is refused.
TEST(HscModule, SizeDecidesWhetherAnImageIsLaidOutAsAModuleAndHowManyPatternsItHolds) {
  const SizeCase cases[] = {
      {"empty", 0, 0, "empty"},
      {"one byte", 1, 0, "1 bytes, shorter than one pattern"},
      {"header only", 1587, 0, "shorter than one pattern (2739 bytes)"},
      {"one byte short of a pattern", 2738, 0, "2738 bytes"},
      {"one pattern", 2739, 1, ""},
      {"one pattern and a part", 2739 + 1151, 1, ""},
      {"odd length", 13107 + 1, 10, ""},
      {"fifty patterns", 1587 + 50 * 1152, 50, ""},
      {"fifty patterns and a part", 1587 + 51 * 1152 - 1, 50, ""},
      {"fifty-one patterns", 1587 + 51 * 1152, 0, "holds 51 patterns, more than 50"},
  };
  for (const SizeCase& c : cases) {
    const std::vector<std::uint8_t> image(c.size_bytes, 0);
    const std::string reason = hsc::CheckLayout(image);
    hsc::Player player;
    const bool loaded = player.Load(image);
    if (c.patterns == 0) {
      EXPECT_NE(reason.find(c.reason_part), std::string::npos) << c.name << ": " << reason;
      EXPECT_EQ(reason.find('\n'), std::string::npos) << c.name;
      // CheckModule must pass a layout fault on in the same words, so a caller that asks only
      // CheckModule gets the same message as one that asks CheckLayout.
      EXPECT_EQ(hsc::CheckModule(image), reason) << c.name;
      EXPECT_FALSE(loaded) << c.name;
      EXPECT_FALSE(player.loaded()) << c.name;
    } else {
      EXPECT_EQ(reason, "") << c.name;
      EXPECT_TRUE(loaded) << c.name;
      EXPECT_EQ(player.pattern_count(), c.patterns) << c.name;
    }
  }
  // 1587 bytes ahead of the patterns plus 51 x 1152, less one byte: the longest image that does
  // not complete a 51st pattern.
  EXPECT_EQ(hsc::kMaxModuleBytes, 60338u);
}

// Whole lines are appended until there is enough, then the excess is cut. The byte at offset 8 is
// the 'k' of Tracker, 6Bh, which is the value the refusal of this image names.
std::vector<std::uint8_t> Text(std::size_t size) {
  const std::string line = "HSC-Tracker module? No: a line of text, read as one.\r\n";
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) bytes.insert(bytes.end(), line.begin(), line.end());
  bytes.resize(size);
  return bytes;
}

// A RIFF WAVE header for 16-bit mono at 49,716 Hz, then silence.
std::vector<std::uint8_t> Wav(std::size_t size) {
  // The explicit lengths keep the zero bytes inside the literals; without them each string would
  // end at its first zero. The three parts make 44 bytes, and offset 8 holds the 'W' of WAVE, 57h.
  const std::string header =
      std::string("RIFF\x24\x2f\x00\x00WAVEfmt ", 16) +
      std::string("\x10\0\0\0\x01\0\x01\0\x34\xc2\0\0\x68\x84\x01\0\x02\0\x10\0", 20) +
      std::string("data\x00\x2f\x00\x00", 8);
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.resize(size, 0);
  return bytes;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

std::vector<std::uint8_t> WithOrder(std::size_t patterns,
                                    std::initializer_list<std::uint8_t> order) {
  ModuleBuilder module(patterns);
  module.Order(order);
  return module.bytes();
}

// The instruments lie at the start of the image, 12 bytes each, so byte 8 of instrument 127 is at
// 127 x 12 + 8 = 1532.
std::vector<std::uint8_t> WithInstrumentByte(std::size_t number, std::size_t byte,
                                             std::uint8_t value) {
  std::vector<std::uint8_t> bytes = ModuleBuilder{}.bytes();
  bytes[number * hsc::kInstrumentBytes + byte] = value;
  return bytes;
}

// The reason is compared whole, unlike the piece in SizeCase, so a change of wording or of the
// order of the checks shows up here.
struct NonModuleCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* reason;  // the whole reason
};

// Images the player could play (they are laid out as modules) that no
// tracker saved: refused with one line naming the first fault.
TEST(HscModule, RefusesImagesNoTrackerSavedNamingTheFault) {
  // Several order lists hold a playable entry that is not reached. With three patterns, {3, 0}
  // stops at the missing pattern 3 before the 0, and {0x82, 0, 0x80} goes from position 0 to 2 and
  // back without touching position 1.
  const NonModuleCase cases[] = {
      {"text", Text(4000), "instrument 00h: feedback and connection byte is 6Bh, past 0Fh"},
      {"a WAV file", Wav(20000), "instrument 00h: feedback and connection byte is 57h, past 0Fh"},
      {"C0h byte of the last instrument", WithInstrumentByte(127, 8, 0x10),
       "instrument 7Fh: feedback and connection byte is 10h, past 0Fh"},
      {"carrier waveform", WithInstrumentByte(5, 9, 0x04),
       "instrument 05h: carrier waveform byte is 04h, past 03h"},
      {"modulator waveform", WithInstrumentByte(64, 10, 0xFF),
       "instrument 40h: modulator waveform byte is FFh, past 03h"},
      {"order list: end at once", WithOrder(3, {0xFF}),
       "order list names no pattern the file holds"},
      {"order list: a pattern the file does not hold", WithOrder(3, {3, 0}),
       "order list names no pattern the file holds"},
      {"order list: 32h-7Fh", WithOrder(3, {0x32, 0}),
       "order list names no pattern the file holds"},
      {"order list: a jump past the pattern count ends it", WithOrder(2, {0x82, 0, 1}),
       "order list names no pattern the file holds"},
      {"order list: a jump onto an end mark", WithOrder(3, {0x82, 0, 0xFF}),
       "order list names no pattern the file holds"},
      {"order list: a jump onto itself", WithOrder(2, {0x80}),
       "order list jumps round without naming a pattern"},
      {"order list: jumps in a circle", WithOrder(3, {0x82, 0, 0x80}),
       "order list jumps round without naming a pattern"},
      {"instrument change past 7Fh", ModuleBuilder{2}.Cell(1, 63, 8, 0x80, 0x80).bytes(),
       "pattern 1, row 63, channel 8: instrument change to 80h, past 7Fh"},
      {"instrument change FFh to FFh", ModuleBuilder{}.Cell(0, 5, 3, 0xFF, 0xFF).bytes(),
       "pattern 0, row 5, channel 3: instrument change to FFh, past 7Fh"},
  };
  for (const NonModuleCase& c : cases) {
    EXPECT_EQ(hsc::CheckModule(c.bytes), c.reason) << c.name;
    // The show's loader takes whatever is laid out as a module.
    hsc::Player player;
    EXPECT_TRUE(player.Load(c.bytes)) << c.name;
  }
}

// To pass, each of the 128 instruments would need byte 8 at most 0Fh and bytes 9 and 10 at most
// 03h, a chance of 1 in 65,536 for a single instrument. The fixed seed makes a failure repeatable.
TEST(HscModule, RefusesRandomBytesOfEveryModuleSize) {
  std::mt19937 random(2026);
  for (int i = 0; i < 200; ++i) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(
        hsc::kMinModuleBytes, hsc::kMaxModuleBytes)(random);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    EXPECT_NE(hsc::CheckModule(bytes), "") << "image " << i << " of " << size << " bytes";
  }
}

// Four patterns of 64 rows give each of the 256 note values its own row, with the channel going
// round modulo 9. Note 200 lands in pattern 3, row 8, channel 2 with effect 200 - 128 = 72, a
// valid instrument number; note 7Fh gets effect 80h, which is allowed because it is no instrument
// change.
std::vector<std::uint8_t> EveryNoteByte() {
  ModuleBuilder module(4);
  for (unsigned n = 0; n < 256; ++n) {
    // Notes, key-offs and 0 with every effect; instrument changes to 0-127.
    const auto note = static_cast<std::uint8_t>(n);
    const auto effect = static_cast<std::uint8_t>(n < 128 ? 255 - n : n - 128);
    module.Cell(n / 64, n % 64, n % 9, note, effect);
  }
  return module.bytes();
}

// Only bytes 8, 9 and 10 have a limit below FFh here, so this record fails if the check becomes
// stricter on any byte.
std::vector<std::uint8_t> InstrumentsAtTheirLimits() {
  ModuleBuilder module;
  for (std::size_t i = 0; i < hsc::kInstrumentCount; ++i) {
    module.Instrument(i, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x03, 0x03, 0xFF});
  }
  return module.bytes();
}

struct ModuleCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// The counterpart of the refusals: legal but unusual images must give an empty reason, or real
// modules would be turned away.
TEST(HscModule, TakesEveryModuleATrackerCouldSave) {
  const std::vector<std::uint8_t> tune = hsc_test::ReadFile(hsc_test::TunePath());
  ASSERT_EQ(tune.size(), 14259u);
  // Fifty patterns end at 59187 bytes, so the resize adds 1151 bytes of EEh. Read as cells they
  // would be instrument changes to EEh and be refused; an empty reason therefore shows that the
  // check stops at the last whole pattern.
  std::vector<std::uint8_t> fifty = ModuleBuilder{50}.bytes();
  fifty.resize(hsc::kMaxModuleBytes, 0xEE);  // and a part of a 51st, not read
  const ModuleCase cases[] = {
      {"our tune", tune},
      {"our tune cut to its first pattern", Cut(tune, hsc::kMinModuleBytes)},
      {"our tune cut inside its third pattern", Cut(tune, hsc::kMinModuleBytes + 2 * 1152 - 7)},
      {"one empty pattern", ModuleBuilder{}.bytes()},
      {"fifty patterns and a part", fifty},
      {"instrument bytes at their limits", InstrumentsAtTheirLimits()},
      {"every note byte", EveryNoteByte()},
      {"order list starting with a jump", WithOrder(3, {0x82, 0xFF, 1})},
      {"order list starting with a jump to a jump", WithOrder(3, {0x82, 0, 0x81})},
      {"end marks and stray jumps after the first pattern", WithOrder(2, {1, 0x85, 0x80, 0x40})},
      {"order list playing the last pattern at position 49",
       [] {
         // B1h is a jump to 31h, position 49, and the entry put there names pattern 49, the last
         // one held. Both the jump target and the pattern number are thus at their highest valid
         // value.
         std::vector<std::uint8_t> b = WithOrder(50, {0xB1});
         b[hsc::kOrderOffset + 49] = 49;
         return b;
       }()},
  };
  for (const ModuleCase& c : cases) {
    EXPECT_EQ(hsc::CheckModule(c.bytes), "") << c.name;
  }
  // The corpus is optional, so its module is checked only when present and the cases above still
  // count without it.
  if (hsc_test::HaveCorpus()) {
    EXPECT_EQ(hsc::CheckModule(hsc_test::ReadFile(hsc_test::CorpusPath("SMKEREM.HSC"))), "");
  }
}

}  // namespace
