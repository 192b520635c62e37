// The captures of make_opl3_capture (bench/make_opl3_capture.cpp): the
// whole OPL3 as music, and as a random program that writes twice a
// millisecond, for measuring the player on them.
#include "bench/opl3_tune.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dro/dro.h"

namespace bench {
namespace {

// Operator register offsets of channels 0-8 within a bank.
constexpr std::array<int, 9> kModulatorOffset = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                 0x0A, 0x10, 0x11, 0x12};

struct Operator {
  std::uint8_t r20 = 0x21;  // sustained, MULT 1
  std::uint8_t r40 = 0x00;  // KSL 0, TL 0
  std::uint8_t r60 = 0xF2;  // AR 15, DR 2
  std::uint8_t r80 = 0x46;  // SL 4, RR 6
  std::uint8_t re0 = 0x00;  // waveform
};

// A small random number generator of fixed seed, so the tune is the same.
class Lcg {
 public:
  unsigned Next(unsigned range) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % range;
  }

 private:
  std::uint32_t state_ = 20'240'601u;
};

class Score {
 public:
  explicit Score(dro::Writer& writer) : writer_(writer) {}

  void At(std::uint64_t ms) { now_ = ms; }
  // A refused write stays in the writer's error().
  void Set(int reg, int value) {
    writer_.Add(now_, static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
  }

  // Channel 0-17's register `base` (A0h, B0h, C0h).
  void SetChannel(int channel, int base, int value) {
    Set(0x100 * (channel / 9) + base + channel % 9, value);
  }
  // The operator at `offset` of channel 0-17's bank.
  void SetOperator(int channel, int offset, const Operator& op) {
    const int bank = 0x100 * (channel / 9);
    Set(bank + 0x20 + offset, op.r20);
    Set(bank + 0x40 + offset, op.r40);
    Set(bank + 0x60 + offset, op.r60);
    Set(bank + 0x80 + offset, op.r80);
    Set(bank + 0xE0 + offset, op.re0);
  }
  void SetTwoOp(int channel, const Operator& mod, const Operator& car, int c0) {
    const int m = kModulatorOffset[channel % 9];
    SetOperator(channel, m, mod);
    SetOperator(channel, m + 3, car);
    SetChannel(channel, 0xC0, c0);
  }
  // The four-operator voice whose first channel is `first` (0-2 or 9-11).
  void SetFourOp(int first, const std::array<Operator, 4>& ops, int c0_first, int c0_second) {
    const int m = kModulatorOffset[first % 9];
    const int n = kModulatorOffset[first % 9 + 3];
    SetOperator(first, m, ops[0]);
    SetOperator(first, m + 3, ops[1]);
    SetOperator(first, n, ops[2]);
    SetOperator(first, n + 3, ops[3]);
    SetChannel(first, 0xC0, c0_first);
    SetChannel(first + 3, 0xC0, c0_second);
  }

  // Key off the channel's last note, then on at MIDI note `note`.
  void Note(int channel, int note) {
    Off(channel);
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    int block = 0;
    long fnumber = 0;
    for (; block < 8; ++block) {
      fnumber = std::lround(hz * (1 << (20 - block)) / 49716.0);
      if (fnumber < 1024) break;
    }
    SetChannel(channel, 0xA0, static_cast<int>(fnumber & 0xFF));
    b0_[channel] = static_cast<int>(block << 2 | fnumber >> 8);
    SetChannel(channel, 0xB0, 0x20 | b0_[channel]);
  }
  void Off(int channel) { SetChannel(channel, 0xB0, b0_[channel]); }

 private:
  dro::Writer& writer_;
  std::uint64_t now_ = 0;
  std::array<int, 18> b0_{};
};

// Channels.
constexpr int kBass = 0;     // with 3: pair 0
constexpr int kLead = 1;     // with 4: pair 1
constexpr int kCounter = 9;  // with 12: pair 3
constexpr std::array<int, 4> kPads = {2, 5, 10, 11};
constexpr std::array<int, 5> kArps = {13, 14, 15, 16, 17};
// 104h: pairs 0, 1 and 3.
constexpr int kPairs = 0x0B;
// BDh: deep tremolo and vibrato, rhythm mode, and the five drums.
constexpr int kRhythm = 0xE0;
constexpr int kBassDrum = 0x10, kSnare = 0x08, kTom = 0x04, kCymbal = 0x02, kHiHat = 0x01;
// Side bits (C0h bits 4-7): A left, B right, C and D the second output.
constexpr int kLeft = 0x10, kRight = 0x20, kBoth = 0x30;

// Eight bars in A minor: the root and the chord's three notes (MIDI).
struct Chord {
  int root;
  std::array<int, 3> notes;
};
constexpr std::array<Chord, 8> kChords = {{{45, {57, 60, 64}},
                                           {41, {57, 60, 65}},
                                           {48, {55, 60, 64}},
                                           {43, {55, 59, 62}},
                                           {45, {57, 60, 64}},
                                           {38, {57, 62, 65}},
                                           {40, {56, 59, 64}},
                                           {45, {57, 60, 64}}}};
// A minor's scale over two octaves, from A4, for the melodies.
constexpr std::array<int, 15> kScale = {69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93};

void SetUp(Score& s) {
  s.Set(0x105, 0x01);  // OPL3 mode first, then the pairs
  s.Set(0x104, kPairs);
  s.Set(0x001, 0x00);
  s.Set(0x008, 0x00);
  // Bass: op1 -> op2 -> op3 -> op4 with feedback, a square (6) for bite.
  s.SetFourOp(kBass,
              {Operator{0x21, 0x1A, 0xF3, 0x35, 0x06}, Operator{0x22, 0x20, 0xF4, 0x45, 0x00},
               Operator{0x21, 0x18, 0xF3, 0x45, 0x01}, Operator{0x21, 0x00, 0xF2, 0x47, 0x00}},
              0x0C, kBoth);
  // Lead: (op1 -> op2) + (op3 -> op4), the alternating sine (4) and the
  // camel sine (5), with vibrato.
  s.SetFourOp(kLead,
              {Operator{0x61, 0x24, 0xF2, 0x24, 0x04}, Operator{0x61, 0x04, 0xF3, 0x26, 0x00},
               Operator{0x62, 0x28, 0xF2, 0x24, 0x05}, Operator{0x61, 0x08, 0xF3, 0x27, 0x00}},
              0x06, kBoth | 0x01);
  // Counter-melody in bank 1: op1 + (op2 -> op3 -> op4), the derived square (7).
  s.SetFourOp(kCounter,
              {Operator{0x21, 0x10, 0xF4, 0x36, 0x07}, Operator{0x24, 0x26, 0xF3, 0x35, 0x02},
               Operator{0x21, 0x22, 0xF3, 0x35, 0x00}, Operator{0x21, 0x06, 0xF4, 0x36, 0x00}},
              0x05, kRight);
  // Pads: soft FM with tremolo, each on its own side.
  const std::array<int, 4> pad_sides = {kLeft, kRight, kBoth, kLeft | 0x40};
  for (std::size_t i = 0; i < kPads.size(); ++i) {
    s.SetTwoOp(kPads[i], Operator{0xA1, 0x2A, 0x63, 0x13, static_cast<std::uint8_t>(i % 2)},
               Operator{0xA1, 0x0C, 0x52, 0x14, 0x00}, pad_sides[i] | 0x08);
  }
  // Arpeggios: plucked, additive and FM by turns, waveforms 4-7 and 1-3.
  const std::array<int, 5> arp_sides = {kLeft, kRight, kLeft, kRight, kBoth | 0x80};
  for (std::size_t i = 0; i < kArps.size(); ++i) {
    s.SetTwoOp(kArps[i], Operator{0x02, 0x22, 0xF6, 0x57, static_cast<std::uint8_t>(4 + i % 4)},
               Operator{0x01, 0x06, 0xF5, 0x57, static_cast<std::uint8_t>(1 + i % 3)},
               arp_sides[i] | (i % 2 == 0 ? 0x01 : 0x04));
  }
  // The drums: channel 6 (bass drum), 7 (hi-hat, snare), 8 (tom, cymbal).
  s.SetTwoOp(6, Operator{0x01, 0x0A, 0xF8, 0x66, 0x00}, Operator{0x01, 0x00, 0xF6, 0x56, 0x00},
             kBoth | 0x08);
  s.SetTwoOp(7, Operator{0x01, 0x00, 0xF7, 0x76, 0x00}, Operator{0x01, 0x00, 0xF7, 0x67, 0x00},
             kBoth);
  s.SetTwoOp(8, Operator{0x05, 0x03, 0xF8, 0x55, 0x00}, Operator{0x01, 0x03, 0xF6, 0x76, 0x00},
             kBoth);
  s.SetChannel(6, 0xA0, 0x57);
  s.SetChannel(6, 0xB0, 0x09);
  s.SetChannel(7, 0xA0, 0x57);
  s.SetChannel(7, 0xB0, 0x0A);
  s.SetChannel(8, 0xA0, 0x20);
  s.SetChannel(8, 0xB0, 0x09);
  s.Set(0x0BD, kRhythm);
}

int Drums(int bar, int step) {
  int hit = step % 2 == 0 ? kHiHat : 0;
  if (step == 0 || step == 7 || step == 10) hit |= kBassDrum;
  if (step == 4 || step == 12) hit |= kSnare;
  if (step == 0 && bar % 4 == 0) hit |= kCymbal;
  if (bar % 8 == 7 && step >= 12) hit |= kTom | (step % 2 == 1 ? kSnare : 0);  // the fill
  return hit;
}

// One step: every voice whose rhythm falls on it changes its note.
void Step(Score& s, Lcg& random, int bar, int step, int& lead_at, int& counter_at) {
  const Chord& chord = kChords[static_cast<std::size_t>(bar % 8)];
  if (const int hit = Drums(bar, step); hit != 0) {
    s.Set(0x0BD, kRhythm);
    s.Set(0x0BD, kRhythm | hit);
  }
  if (step % 3 == 0 || step == 14) s.Note(kBass, chord.root + (step == 6 ? 12 : 0));
  if (step == 0) {
    for (std::size_t i = 0; i < kPads.size(); ++i) {
      s.Note(kPads[i], i < 3 ? chord.notes[i] - 12 : chord.root + 12);
    }
  }
  // The lead walks the scale on most steps, resting on some.
  if (random.Next(8) != 0) {
    const int walk = static_cast<int>(random.Next(5)) - 2;
    lead_at = std::clamp(lead_at + walk, 0, static_cast<int>(kScale.size()) - 1);
    s.Note(kLead, kScale[static_cast<std::size_t>(lead_at)]);
    // Accents by level.
    s.Set(0x040 + kModulatorOffset[4] + 3, step % 4 == 0 ? 0x04 : 0x0C);
  } else {
    s.Off(kLead);
  }
  // The counter-melody on every other step, an octave below.
  if (step % 2 == 1) {
    counter_at = std::clamp(counter_at + static_cast<int>(random.Next(3)) - 1, 0, 7);
    s.Note(kCounter, kScale[static_cast<std::size_t>(counter_at)] - 12);
  }
  // The arpeggio on every step, a new voice each time so the last rings on.
  const int arp = chord.notes[static_cast<std::size_t>(step % 3)] + 12 * (step / 8);
  s.Note(kArps[static_cast<std::size_t>(step % 5)], arp);
}

}  // namespace

std::vector<std::uint8_t> Opl3TuneCapture(std::uint64_t seconds, std::string& error) {
  const std::uint64_t end_ms = seconds * 1000;
  dro::Writer writer(dro::Hardware::kOpl3);
  Score score(writer);
  Lcg random;
  SetUp(score);
  int lead_at = 7;
  int counter_at = 4;
  std::uint64_t t = 20;
  for (int i = 0; t < end_ms; ++i) {
    score.At(t);
    Step(score, random, i / 16, i % 16, lead_at, counter_at);
    t += i % 2 == 0 ? 115 : 85;
  }
  std::vector<std::uint8_t> image = writer.Finish(end_ms);
  error = writer.error();
  return image;
}

std::vector<std::uint8_t> Opl3RandomCapture(std::uint64_t seconds, std::string& error) {
  const std::uint64_t end_ms = seconds * 1000;
  dro::Writer writer(dro::Hardware::kOpl3);
  std::uint32_t state = 20'270'102u;
  const auto next = [&state](std::uint32_t range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % range);
  };
  constexpr std::array<int, 5> kGroups = {0x20, 0x40, 0x60, 0x80, 0xE0};
  constexpr std::array<int, 18> kOffsets = {0,  1,  2,  3,  4,  5,  8,  9,  10,
                                            11, 12, 13, 16, 17, 18, 19, 20, 21};
  const auto add = [&](std::uint64_t ms, int reg, int value) {
    writer.Add(ms, static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
  };
  add(0, 0x105, 0x01);
  add(0, 0x001, 0x20);
  for (std::uint64_t ms = 0; ms < end_ms; ++ms) {
    for (int k = 0; k < 2; ++k) {
      const int bank = 0x100 * next(2);
      const int value = next(256);
      const int kind = next(20);
      if (kind < 8) {
        add(ms,
            bank + kGroups[static_cast<std::size_t>(next(5))] +
                kOffsets[static_cast<std::size_t>(next(18))],
            value);
      } else if (kind < 15) {
        add(ms, bank + (next(2) == 0 ? 0xA0 : 0xB0) + next(9), value);
      } else if (kind < 17) {
        add(ms, bank + 0xC0 + next(9), value);
      } else if (kind < 19) {
        add(ms, 0xBD, value);
      } else if (next(8) == 0) {
        add(ms, 0x105, next(8) == 0 ? 0 : 1);
      } else {
        add(ms, 0x104, value & 0x3F);
      }
    }
  }
  std::vector<std::uint8_t> image = writer.Finish(end_ms);
  error = writer.error();
  return image;
}

}  // namespace bench
