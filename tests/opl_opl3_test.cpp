// The whole OPL3 through the chip: short register programs, all written
// before sample 0, and the samples their sides must give, grouped by
// feature. Most figures are the chip notes' checkpoints; the others follow
// from the notes' rules in a line or two, as the comment beside each says.
// The compatible mode's own points (no waveform gate, no CSM, the status
// bits) are in opl_variant_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "opl/chip.h"
#include "tests/support/opl3_checkpoints.h"

namespace opl_test {
namespace {

using Kind = Expectation::Kind;

RegisterProgram join(RegisterProgram a, const RegisterProgram& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each write replaces the program's writes to its register, in place, or
// goes at the end when the program has none.
RegisterProgram with(RegisterProgram p, std::initializer_list<RegisterWrite> changes) {
  for (const RegisterWrite& c : changes) {
    bool found = false;
    for (RegisterWrite& w : p) {
      if (w.reg == c.reg) {
        w.value = c.value;
        found = true;
      }
    }
    if (!found) p.push_back(c);
  }
  return p;
}

RegisterProgram without(RegisterProgram p, std::uint16_t reg) {
  std::erase_if(p, [reg](const RegisterWrite& w) { return w.reg == reg; });
  return p;
}

RegisterWrite w(int reg, int value, std::size_t at = 0) {
  return {static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value), at};
}

// T(c, ws, s): one plain tone on channel c. The modulator never attacks and,
// as a half-sine, outputs +0; the carrier sounds at full volume with
// waveform `ws`; C0h = s; F = 577, block 4, key on. Sample 0 is the key-on
// sample; from sample 1 the phase is (4616 n >> 9) & 1023. With
// `modulator_heard` the roles swap in additive mode (C0h = s | 1).
RegisterProgram tone(int c, int ws, int s = 0x30, bool opl3_mode = true,
                     bool modulator_heard = false) {
  const int bank = 0x100 * (c / 9);
  const int k = c % 9;
  const int m = (k / 3) * 8 + k % 3;
  RegisterProgram p;
  if (opl3_mode) p.push_back(w(0x105, 0x01));
  const auto op = [&](int offset, bool heard) {
    p.push_back(w(bank + 0x20 + offset, 0x01));
    p.push_back(w(bank + 0x40 + offset, heard ? 0x00 : 0x3F));
    p.push_back(w(bank + 0x60 + offset, heard ? 0xF0 : 0x00));
    p.push_back(w(bank + 0x80 + offset, 0x00));
    p.push_back(w(bank + 0xE0 + offset, heard ? ws : 0x01));
  };
  op(m, modulator_heard);
  op(m + 3, !modulator_heard);
  p.push_back(w(bank + 0xC0 + k, modulator_heard ? s | 1 : s));
  p.push_back(w(bank + 0xA0 + k, 0x41));
  p.push_back(w(bank + 0xB0 + k, 0x32));
  return p;
}

RegisterProgram tones(int first, int last, int ws, int s = 0x30) {
  RegisterProgram p;
  for (int c = first; c <= last; ++c) p = join(p, tone(c, ws, s));
  return p;
}

// T(0, ws, 30h) at F = 512, block 1: an increment of 512, so from sample 1
// the carrier's phase is the sample number (mod 1024), at attenuation 0.
RegisterProgram phase_walk(int ws) {
  return with(tone(0, ws), {w(0xA0, 0x00), w(0xB0, 0x26)});
}

// P(CON1, CON2): the four-operator voice of the pair whose first channel is
// `first` (0 or 9), every operator at full volume as a sine, F = 577,
// block 4, key on.
RegisterProgram pair_voice(int con1, int con2, int first = 0) {
  const int bank = first == 0 ? 0 : 0x100;
  RegisterProgram p = {w(0x105, 0x01), w(0x104, first == 0 ? 0x01 : 0x08)};
  for (const int offset : {0x00, 0x03, 0x08, 0x0B}) {
    p.push_back(w(bank + 0x20 + offset, 0x01));
    p.push_back(w(bank + 0x40 + offset, 0x00));
    p.push_back(w(bank + 0x60 + offset, 0xF0));
    p.push_back(w(bank + 0x80 + offset, 0x00));
    p.push_back(w(bank + 0xE0 + offset, 0x00));
  }
  p.push_back(w(bank + 0xC0, 0x30 + con1));
  p.push_back(w(bank + 0xC3, 0x30 + con2));
  p.push_back(w(bank + 0xA0, 0x41));
  p.push_back(w(bank + 0xB0, 0x32));
  return p;
}

// P(0, 0) with op1-op3 silent (they never attack and are half-sines):
// op4 alone, and channel 3's own A3h/B3h written after 104h (here after
// everything).
RegisterProgram op4_alone(int c0, int c3) {
  RegisterProgram p = pair_voice(0, 0);
  for (const int offset : {0x00, 0x03, 0x08})
    p = with(p, {w(0x60 + offset, 0), w(0xE0 + offset, 1)});
  return with(p, {w(0xC0, c0), w(0xC3, c3), w(0xA3, 0x2C), w(0xB3, 0x29)});
}

// The channel 7 snare alone, at F-number 0, rhythm on with its key: it
// sounds phase 0 (+12) for a noise bit 0 and phase 256 (+4084) for a 1.
RegisterProgram snare(bool opl3_mode) {
  RegisterProgram p = {w(0x34, 0x01), w(0x54, 0x00), w(0x74, 0xF0),
                       w(0x94, 0x00), w(0xF4, 0x00), w(0xBD, 0x28)};
  if (opl3_mode) p.insert(p.begin(), w(0x105, 0x01));
  return p;
}

// T(0, 0, 30h) with strong key scaling on the carrier and DR 12: the rate
// is 48 + K, and K = 9 with NTS 0 (F-number bit 9) or 8 with NTS 1 (bit 8);
// SL 15 lets it decay.
RegisterProgram key_scaled_tone() {
  return with(tone(0, 0), {w(0x23, 0x11), w(0x63, 0xFC), w(0x83, 0xF0)});
}

const std::vector<int> kTone = {0, 238, 463, 686, 906, 1126};
const std::vector<int> kToneOneLate = {0, 0, 238, 463, 686, 906};
const std::vector<int> kToneTwoLate = {0, 0, 0, 238, 463};
const std::vector<int> kPair00 = {0, -3913, 980, 388, -4075, -3211, -2217, 1030};

std::vector<int> one_late(const std::vector<int>& v) {
  std::vector<int> late = {0};
  late.insert(late.end(), v.begin(), v.end());
  return late;
}

// A signal on `on` (values at sample 0 on, one sample later on `late`) and
// nothing on the other sides.
std::vector<Expectation> only(int on, const std::vector<int>& v, int late = 0,
                              const std::vector<int>& late_v = {}) {
  std::vector<Expectation> e;
  if (on != 0) e.push_back(values(on, 0, v));
  if (late != 0) e.push_back(values(late, 0, late_v));
  if ((on | late) != kAllSides) e.push_back(constant(kAllSides & ~(on | late), 0, 200, 0));
  return e;
}

}  // namespace

std::vector<Opl3Checkpoint> opl3_checkpoints() {
  std::vector<Opl3Checkpoint> t;
  const auto add = [&t](const char* feature, std::string name, RegisterProgram p,
                        std::vector<Expectation> e, bool latch = true, int status = -1) {
    const auto ordinal = std::count_if(
        t.begin(), t.end(), [feature](const Opl3Checkpoint& c) { return c.feature == feature; });
    t.push_back({feature, std::move(name), std::move(p), std::move(e), latch, status,
                 static_cast<int>(ordinal)});
  };

  // --- the side latch timing: A takes slots 0-14 of this sample and 15-35
  // of the last; B slots 0-32 of the last and 33-35 of the one before.
  add("SideLatchTiming", "T(0, 0, 30h)", tone(0, 0),
      {values(kSideA, 0, kTone), values(kSideB, 0, kToneOneLate)});
  add("SideLatchTiming", "T(5, 0, 30h), a carrier in slot 11", tone(5, 0),
      {values(kSideA, 0, kTone), values(kSideB, 0, kToneOneLate)});
  for (const int c : {6, 8, 9, 12, 14}) {
    add("SideLatchTiming", "T(" + std::to_string(c) + ", 0, 30h)", tone(c, 0),
        {values(kSidesAB, 0, kToneOneLate)});
  }
  for (const int c : {15, 17}) {
    add("SideLatchTiming", "T(" + std::to_string(c) + ", 0, 30h)", tone(c, 0),
        {values(kSideA, 0, {0, 0, 238, 463, 686}), values(kSideB, 0, kToneTwoLate)});
  }
  // Per slot: channel 6's modulator (slot 12) is heard a sample before its
  // carrier would be; channel 15's and 17's (slots 30, 32) reach B with A.
  add("SideLatchTiming", "channel 6's modulator in additive mode", tone(6, 0, 0x30, true, true),
      {values(kSideA, 0, kTone), values(kSideB, 0, kToneOneLate)});
  add("SideLatchTiming", "channel 15's modulator in additive mode", tone(15, 0, 0x30, true, true),
      {values(kSidesAB, 0, kToneOneLate)});
  add("SideLatchTiming", "channel 17's modulator (slot 32) in additive mode",
      tone(17, 0, 0x30, true, true), {values(kSidesAB, 0, kToneOneLate)});
  // Each side is summed from the slot outputs as they stand at its point of
  // the pass, by the registers as they stand in that pass: a write between
  // samples 7 and 8 acts on A(8) for every slot, and on B from B(9), which
  // pass 8 forms.
  add("SideLatchTiming", "rhythm on before sample 8: A doubles channel 6 at once",
      join(tone(6, 0, 0x30, false), {w(0xBD, 0x20, 8)}),
      {values(kSideA, 7, {1342, 3100, 3520}), values(kSideB, 7, {1342, 1550, 3520})});
  add("SideLatchTiming", "C and D on for channel 17 before sample 8",
      join(tone(17, 0), {w(0x1C8, 0xF0, 8)}),
      {values(kSideA, 7, {1342, 1550, 1760}), values(kSideB, 7, {1126, 1342, 1550}),
       values(kSideC, 7, {0, 1550, 1760}), values(kSideD, 8, {0, 1550, 1760})});
  // A phase that stands still (F-number 0) under a held level gives the same
  // output sample after sample, until a write changes it; A and B hear the
  // change as late as any other of channel 9's carrier.
  add("SideLatchTiming", "channel 9 held at F-number 0, square, then TL 32 before sample 100",
      {w(0x105, 0x01), w(0x120, 0x01), w(0x140, 0x3F), w(0x160, 0xF0), w(0x180, 0x00),
       w(0x1E0, 0x01), w(0x123, 0x01), w(0x143, 0x00), w(0x163, 0xF0), w(0x183, 0x00),
       w(0x1E3, 0x06), w(0x1C0, 0x30), w(0x1A0, 0x00), w(0x1B0, 0x30), w(0x143, 0x20, 100)},
      {constant(kSidesAB, 2, 99, 4084), values(kSidesAB, 100, {4084, 255, 255})});
  for (const int c : {0, 6, 9, 15, 17}) {
    add("SideLatchTiming", "T(" + std::to_string(c) + ", 0, 30h) without the latch timing",
        tone(c, 0), {values(kSidesAB, 0, kTone)}, false);
  }

  // --- output selection: C0h bits 4-7 with NEW = 1.
  add("SideSelection", "T(0, 0, 10h): A only", tone(0, 0, 0x10), only(kSideA, kTone));
  add("SideSelection", "T(0, 0, 20h): B only", tone(0, 0, 0x20), only(0, {}, kSideB, kToneOneLate));
  add("SideSelection", "T(0, 0, 40h): C only", tone(0, 0, 0x40), only(kSideC, kTone));
  add("SideSelection", "T(0, 0, 80h): D only", tone(0, 0, 0x80), only(0, {}, kSideD, kToneOneLate));
  add("SideSelection", "T(0, 0, 00h): nowhere", tone(0, 0, 0x00), only(0, {}));
  // C is taken with A, D with B.
  add("SideSelection", "T(0, 0, F0h): everywhere", tone(0, 0, 0xF0),
      only(kSideA | kSideC, kTone, kSideB | kSideD, kToneOneLate));
  add("SideSelection", "T(9, 0, 10h): a second-bank channel on A only", tone(9, 0, 0x10),
      only(kSideA, kToneOneLate));
  add("SideSelection", "T(17, 0, 80h): D only, two samples late", tone(17, 0, 0x80),
      only(0, {}, kSideD, kToneTwoLate));

  // --- NEW: the compatible mode, and NEW taken at the E0h and C0h writes.
  for (const int s : {0x00, 0x10, 0xC0, 0xF0}) {
    add("Opl3Mode", "T(0, 0, " + std::to_string(s) + ") with NEW = 0: A and B",
        tone(0, 0, s, false), only(kSideA, kTone, kSideB, kToneOneLate));
  }
  add("Opl3Mode", "T(0, 0, 10h) with NEW = 0, then 105h = 01h: still A and B",
      join(tone(0, 0, 0x10, false), {w(0x105, 0x01)}), only(kSideA, kTone, kSideB, kToneOneLate));
  // Changing NEW re-reads neither register: the side bits stay.
  add("Opl3Mode", "T(0, 0, 10h), then 105h = 00h: still A only",
      join(tone(0, 0, 0x10), {w(0x105, 0x00)}), only(kSideA, kTone));
  // Every channel starts enabled for A and B, also after NEW = 1, until its
  // C0h is written.
  add("Opl3Mode", "T(0, 0, 30h) without its C0h write: A and B from reset",
      without(tone(0, 0, 0x00), 0xC0), only(kSideA, kTone, kSideB, kToneOneLate));
  add("Opl3Mode", "T(9, 0, 30h) with NEW = 0: a second-bank channel plays", tone(9, 0, 0x30, false),
      {values(kSidesAB, 0, kToneOneLate)});
  add("Opl3Mode", "T(0, 5, 30h) with NEW = 0, then 105h = 01h: the half-sine",
      join(tone(0, 5, 0x30, false), {w(0x105, 0x01)}), {values(kSideA, 0, kTone)});
  add("Opl3Mode", "T(0, 5, 30h), then 105h = 00h: still the camel sine",
      join(tone(0, 5), {w(0x105, 0x00)}), {values(kSideA, 0, {0, 463, 906, 1342, 1760, 2156})});
  add("Opl3Mode", "01h = FFh and 08h = 80h, then T(0, 0, 30h): unchanged",
      join({w(0x01, 0xFF), w(0x08, 0x80)}, tone(0, 0)),
      {values(kSideA, 0, kTone), values(kSideB, 0, kToneOneLate)});

  // --- waveforms 4-7.
  add("Waveforms", "T(0, 6, 30h): the square", tone(0, 6),
      {constant(kSideA, 1, 56, 4084), constant(kSideA, 57, 113, -4085),
       constant(kSideA, 114, 120, 4084)});
  add("Waveforms", "T(0, 7, 30h): the derived square", tone(0, 7),
      {values(kSideA, 0, {0, 3362, 2766, 2276, 1873}), values(kSideA, 56, {0, -1}),
       values(kSideA, 113, {-3667, 3828})});
  add("Waveforms", "T(0, 4, 30h): the alternating sine", tone(0, 4),
      {values(kSideA, 0, {0, 463, 906, 1342, 1760}), positive(kSideA, 1, 28),
       negative(kSideA, 29, 56), constant(kSideA, 57, 113, 0)});
  add("Waveforms", "T(0, 5, 30h): the camel sine", tone(0, 5),
      {values(kSideA, 28, {162, 263}), positive(kSideA, 1, 56), constant(kSideA, 57, 113, 0)});
  // Bank 1 keeps E0h bits 2-0 too.
  // Slot 34: A a sample late, B two.
  add("Waveforms", "T(16, 6, 30h): the square on a second-bank channel", tone(16, 6),
      {constant(kSideA, 2, 57, 4084), constant(kSideA, 58, 114, -4085),
       constant(kSideB, 3, 58, 4084), constant(kSideB, 59, 115, -4085)});
  {
    // The operator's output at ATT 0 for phase p, read at sample p (p = 0
    // at sample 1024).
    const std::vector<int> phases = {0,   1,   32,  64,  128, 192, 255,  256,
                                     320, 384, 511, 512, 640, 768, 1000, 1023};
    const std::vector<std::vector<int>> table = {
        {12, 62, 1575, 2896, 4084, 2866, 12, -13, -2897, -4085, -13, 0, 0, 0, 0, 0},
        {12, 62, 1575, 2896, 4084, 2866, 12, 12, 2896, 4084, 12, 0, 0, 0, 0, 0},
        {4084, 4084, 4084, 4084, 4084, 4084, 4084, 4084, 4084, 4084, 4084, -4085, -4085, -4085,
         -4085, -4085},
        {4084, 3998, 2042, 1021, 255, 63, 16, 15, 3, 0, 0, -1, -2, -17, -2483, -4085},
    };
    for (int ws = 4; ws <= 7; ++ws) {
      std::vector<Expectation> e;
      for (std::size_t i = 0; i < phases.size(); ++i) {
        const std::size_t n = phases[i] == 0 ? 1024 : static_cast<std::size_t>(phases[i]);
        e.push_back(values(kSideA, n, {table[static_cast<std::size_t>(ws - 4)][i]}));
      }
      add("Waveforms", "WS " + std::to_string(ws) + " phase by phase", phase_walk(ws), e);
    }
  }

  // --- four-operator voices.
  add("FourOperator", "P(0, 0)", pair_voice(0, 0),
      {values(kSideA, 0, kPair00), values(kSideB, 0, one_late(kPair00)),
       constant(kSidesCD, 0, 40, 0)});
  add("FourOperator", "P(0, 1)", pair_voice(0, 1),
      {values(kSideA, 0, {0, 8148, 1520, -7722, -3924, 6420, 6164, -3738}),
       values(kSideB, 0, {0, 0, 8148, 1520, -7722, -3924, 6420, 6164, -3738})});
  add("FourOperator", "P(1, 0)", pair_voice(1, 0),
      {values(kSideA, 0, {0, -75, -3612, 4770, 3694, 4812, 2917, 5624}),
       values(kSideB, 0, {0, 0, -75, -3612, 4770, 3694, 4812, 2917, 5624})});
  add("FourOperator", "P(1, 1)", pair_voice(1, 1),
      {values(kSideA, 0, {0, 4550, 1686, -2489, -150, 5462, 5766, 1231}),
       values(kSideB, 0, {0, 0, 4550, 1686, -2489, -150, 5462, 5766, 1231})});
  // Slots 18-27: A and B a sample late, together.
  add("FourOperator", "P(0, 0) on the second bank's pair 9 + 12", pair_voice(0, 0, 9),
      {values(kSidesAB, 0, one_late(kPair00))});
  add("FourOperator", "P(0, 0) with C0h = 3Eh: op1's feedback from the first channel",
      with(pair_voice(0, 0), {w(0xC0, 0x3E)}),
      {values(kSideA, 0, {0, -3913, 2442, 3210, -1849, 586, 1596, -3667})});
  add("FourOperator", "P(0, 0) with C3h = 3Eh: the second channel's FB is ignored",
      with(pair_voice(0, 0), {w(0xC3, 0x3E)}), {values(kSideA, 0, kPair00)});
  add("FourOperator", "op4 alone, at the first channel's pitch; A3h/B3h discarded",
      op4_alone(0x00, 0x30), only(kSideA, kTone, kSideB, kToneOneLate));
  add("FourOperator", "op4 alone with C0h = 30h, C3h = 00h: silent, sides from C3h",
      op4_alone(0x30, 0x00), only(0, {}));
  add("FourOperator", "op4 alone with C3h = 10h: A only", op4_alone(0x00, 0x10),
      only(kSideA, kTone));
  // op4's phase runs at channel 0's pitch while unkeyed: negative zeros
  // from sample 57, so the silence is checked before that.
  add("FourOperator", "op4 alone keyed only by B3h = 32h: silent",
      with(op4_alone(0x00, 0x30), {w(0xB0, 0x12), w(0xB3, 0x32)}), {constant(kAllSides, 0, 50, 0)});
  add("FourOperator", "P(0, 0) with 104h before 105h: two channels keyed together",
      join({w(0x104, 0x01), w(0xC0, 0x30), w(0xC3, 0x30)},
           without(without(without(pair_voice(0, 0), 0x104), 0xC0), 0xC3)),
      {values(kSideA, 0, {0, 8148, 1520, -7722}), same_as(pair_voice(0, 1), 40)});
  // The key comes with the first channel's B0h writes only: channel 0 keyed
  // before the pair was joined, an A0h write (no key) after, and a B0h
  // write to channel 2, outside the pair, leave channel 3 unkeyed.
  add("FourOperator", "a B0h write to channel 2 keys nothing in pair 0 + 3",
      {w(0x104, 0x01), w(0x2B, 0x01), w(0x4B, 0x00), w(0x6B, 0xF0), w(0x8B, 0x00), w(0xB0, 0x32),
       w(0x105, 0x01), w(0xA0, 0x41), w(0xB2, 0x00)},
      {constant(kAllSides, 0, 50, 0)});
  // A 104h change with NEW = 1 acts at once; the second channel keeps the
  // pitch and key the first one's B0h gave it.
  add("FourOperator", "P(0, 0), then 104h = 00h: two channels, as P(0, 1)",
      join(pair_voice(0, 0), {w(0x104, 0x00)}), {same_as(pair_voice(0, 1), 40)});
  // A 105h write rebuilds nothing.
  add("FourOperator", "P(0, 0), then 105h = 00h: still four operators",
      join(pair_voice(0, 0), {w(0x105, 0x00)}), {same_as(pair_voice(0, 0), 40)});
  // An A0h write to the first channel gives the second its F-number and K,
  // not its block: op4 plays at the block channel 3's own B3h gave it while
  // the pair was split. A B0h write gives the block too.
  const RegisterProgram op4_own_block =
      join(op4_alone(0x00, 0x30), {w(0x104, 0x00), w(0xB3, 0x2E), w(0x104, 0x01)});
  add("FourOperator", "op4 alone at block 3, then A0h = 41h: an A0h write copies no block",
      join(op4_own_block, {w(0xA0, 0x41)}),
      {values(kSideA, 0, {0, 112, 238, 338, 463, 563, 686, 785})});
  add("FourOperator", "op4 alone at block 3, then B0h = 32h: a B0h write copies the block",
      join(op4_own_block, {w(0xB0, 0x32)}), only(kSideA, kTone, kSideB, kToneOneLate));
  // A rebuild at NEW = 0 wires only the channel written as a two-operator
  // channel; the other keeps the voice's wiring.
  const std::vector<int> op3_op4 = {0, 4074, 760, -3861, -1962, 3210, 3082, -1869};
  add("FourOperator", "P(0, 0), then 105h = 00h and C3h = 30h: op3 -> op4 alone",
      join(pair_voice(0, 0), {w(0x105, 0x00), w(0xC3, 0x30)}),
      {values(kSideA, 0, op3_op4), values(kSideB, 0, one_late(op3_op4))});
  const std::vector<int> op1_op2_and_voice = {0, 161, 1740, -3473, -6037, -1, 865, -839};
  add("FourOperator", "P(0, 0), then 105h = 00h and C0h = 30h: op1 -> op2, op3 still on op2",
      join(pair_voice(0, 0), {w(0x105, 0x00), w(0xC0, 0x30)}),
      {values(kSideA, 0, op1_op2_and_voice), values(kSideB, 0, one_late(op1_op2_and_voice))});
  add("FourOperator", "P(0, 0), then 105h = 00h and 104h = 01h: the first channel alone",
      join(pair_voice(0, 0), {w(0x105, 0x00), w(0x104, 0x01)}),
      {values(kSideA, 0, op1_op2_and_voice)});
  add("FourOperator", "P(0, 0), then 105h = 00h and 104h = 00h: two channels",
      join(pair_voice(0, 0), {w(0x105, 0x00), w(0x104, 0x00)}), {same_as(pair_voice(0, 1), 40)});
  add("FourOperator", "P(0, 0), then 105h = 00h, C0h = 30h and C3h = 30h: two channels",
      join(pair_voice(0, 0), {w(0x105, 0x00), w(0xC0, 0x30), w(0xC3, 0x30)}),
      {same_as(pair_voice(0, 1), 40)});
  // The next rebuild at NEW = 1 wires the whole pair again.
  add("FourOperator", "P(0, 0) split by C3h at NEW = 0, then 105h = 01h and C0h = 30h: whole",
      join(pair_voice(0, 0), {w(0x105, 0x00), w(0xC3, 0x30), w(0x105, 0x01), w(0xC0, 0x30)}),
      {same_as(pair_voice(0, 0), 40)});
  // The same on the second bank's pair 9 + 12: A and B a sample late.
  add("FourOperator", "P(0, 0) on pair 9 + 12, then 105h = 00h and 1C3h = 30h",
      join(pair_voice(0, 0, 9), {w(0x105, 0x00), w(0x1C3, 0x30)}),
      {values(kSidesAB, 0, one_late(op3_op4))});
  add("FourOperator", "P(0, 0) on pair 9 + 12, then 105h = 00h and 1C0h = 30h",
      join(pair_voice(0, 0, 9), {w(0x105, 0x00), w(0x1C0, 0x30)}),
      {values(kSidesAB, 0, one_late(op1_op2_and_voice))});

  // --- the noise register, 36 steps a sample. A(n) = B(n) = 2 SD(n - 1).
  {
    const std::vector<int> sd = {0,  12, 12, 4084, 12, 4084, 12, 4084,
                                 12, 12, 12, 4084, 12, 12,   12, 4084};
    std::vector<int> out = {0};
    for (const int v : sd) out.push_back(2 * v);
    add("Noise", "the snare with NEW = 0", snare(false),
        {values(kSidesAB, 0, out), constant(kSidesCD, 0, 16, 0)});
    add("Noise", "the snare with NEW = 1", snare(true), {values(kSidesAB, 0, out)});
  }

  // --- each side saturated on its own.
  add("Saturation", "T(c, 6, 30h) on channels 0-7", tones(0, 7, 6),
      {values(kSidesAB, 20, {32672}), values(kSidesAB, 80, {-32680})});
  add("Saturation", "T(c, 6, 30h) on channels 0-8", tones(0, 8, 6),
      {values(kSidesAB, 20, {32767}), values(kSidesAB, 80, {-32768})});
  add("Saturation", "T(c, 6, 30h) on channels 0-17", tones(0, 17, 6),
      {values(kSidesAB, 20, {32767}), values(kSidesAB, 80, {-32768})});
  add("Saturation", "nine channels on A, one on B", join(tones(0, 8, 6, 0x10), tone(9, 6, 0x20)),
      {values(kSideA, 20, {32767}), values(kSideB, 20, {4084}), values(kSideA, 80, {-32768}),
       values(kSideB, 80, {-4085}), constant(kSidesCD, 0, 80, 0)});

  // --- registers that do nothing on the OPL3.
  add("Quirks", "1BDh = 30h: no rhythm in the second bank", join(tone(6, 0), {w(0x1BD, 0x30)}),
      {values(kSidesAB, 0, kToneOneLate)});
  add("Quirks", "BDh = 20h: channels 15-17 stay melodic", join(tone(15, 0), {w(0xBD, 0x20)}),
      {values(kSideB, 0, kToneTwoLate)});
  add("Quirks", "102h = FFh does not reach timer 1", {w(0x102, 0xFF), w(0x04, 0x01)},
      {constant(kAllSides, 0, 7, 0)}, true, 0x00);
  add("Quirks", "02h = FFh does", {w(0x02, 0xFF), w(0x04, 0x01)}, {constant(kAllSides, 0, 7, 0)},
      true, 0xC0);
  add("Quirks", "103h = FFh does not reach timer 2", {w(0x103, 0xFF), w(0x04, 0x02)},
      {constant(kAllSides, 0, 39, 0)}, true, 0x00);
  add("Quirks", "03h = FFh does", {w(0x03, 0xFF), w(0x04, 0x02)}, {constant(kAllSides, 0, 39, 0)},
      true, 0xA0);
  add("Quirks", "104h is no timer control", {w(0x02, 0xFF), w(0x104, 0x03)},
      {constant(kAllSides, 0, 7, 0)}, true, 0x00);
  add("Quirks", "108h = 40h is no NTS", join({w(0x108, 0x40)}, key_scaled_tone()),
      {same_as(key_scaled_tone(), 60)});
  add("Quirks", "08h = 40h is", join({w(0x08, 0x40)}, key_scaled_tone()),
      {differs_from(key_scaled_tone(), 60)});
  return t;
}

namespace {

Rendering render_chip(const RegisterProgram& program, bool latch, std::size_t n) {
  opl::Chip chip(opl::ChipType::kYmf262, {.side_latch_timing = latch});
  Rendering r;
  r.sides.resize(n);
  std::size_t done = 0;
  play(
      program, n, [&chip](const RegisterWrite& wr) { chip.write(wr.reg, wr.value); },
      [&](std::size_t count) {
        chip.generate_sides(r.sides.data() + done, count);
        done += count;
      });
  r.status = chip.read_status();
  return r;
}

class OplOpl3Checkpoint : public testing::TestWithParam<Opl3Checkpoint> {};

TEST_P(OplOpl3Checkpoint, Chip) {
  const Opl3Checkpoint& c = GetParam();
  EXPECT_EQ(check_checkpoint(c, render_chip), "") << c.name;
}

std::string checkpoint_name(const testing::TestParamInfo<Opl3Checkpoint>& p) {
  return p.param.feature + "_" + std::to_string(p.param.ordinal);
}

INSTANTIATE_TEST_SUITE_P(Opl3, OplOpl3Checkpoint, testing::ValuesIn(opl3_checkpoints()),
                         checkpoint_name);

// The stereo and mono outputs are sides A and B of the same samples.
TEST(OplOpl3, StereoAndMonoAreSidesAAndB) {
  const RegisterProgram p = join(tone(0, 0, 0x10), tone(15, 6, 0x20));
  const Rendering sides = render_chip(p, true, 200);
  opl::Chip stereo(opl::ChipType::kYmf262);
  opl::Chip mono(opl::ChipType::kYmf262);
  for (const RegisterWrite& wr : p) {
    stereo.write(wr.reg, wr.value);
    mono.write(wr.reg, wr.value);
  }
  std::vector<std::int16_t> lr(400);
  std::vector<std::int16_t> a(200);
  stereo.generate_stereo(lr.data(), 200);
  mono.generate(a.data(), 200);
  for (std::size_t n = 0; n < 200; ++n) {
    EXPECT_EQ(lr[2 * n], sides.sides[n].a) << n;
    EXPECT_EQ(lr[2 * n + 1], sides.sides[n].b) << n;
    EXPECT_EQ(a[n], sides.sides[n].a) << n;
  }
}

// The pairs playing as four operators now: NEW and 104h as the connections
// were last built.
TEST(OplOpl3, FourOperatorPairsAsBuilt) {
  opl::Chip chip(opl::ChipType::kYmf262);
  chip.write(0x104, 0x29);
  EXPECT_EQ(chip.four_op_pairs(), 0);  // NEW = 0 when 104h was written
  EXPECT_FALSE(chip.opl3_mode());
  chip.write(0x105, 0x01);
  EXPECT_TRUE(chip.opl3_mode());
  chip.write(0x104, 0x29);
  EXPECT_EQ(chip.four_op_pairs(), 0x29);
  chip.write(0x104, 0xFF);
  EXPECT_EQ(chip.four_op_pairs(), 0x3F);
  opl::Chip ym(opl::ChipType::kYm3812);
  ym.write(0x105, 0x01);
  ym.write(0x104, 0x3F);
  EXPECT_EQ(ym.four_op_pairs(), 0);
  EXPECT_FALSE(ym.opl3_mode());
}

}  // namespace
}  // namespace opl_test
