// The chip against a plain model of the same facts, one slot after another
// and one sample at a time, with no cached values and no shortcuts, on
// random register programs: the samples of every side and the status byte
// must be equal everywhere. The model covers the YM3812 and the whole
// OPL3: both banks, NEW as it stood at each write, four-operator pairs,
// waveforms 0-7, side bits A-D, the side latch timing, 36 noise steps a
// sample. Every value it uses is read from the registers, or from what a
// write stored, as they stand at that slot. The chip renders runs of many
// samples at once, its key-change samples apart, its attenuation with the
// tremolo worked out beforehand and all modulators before the carriers;
// this model does none of that.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "opl/chip.h"
#include "opl/rom_tables.h"
#include "tests/support/opl3_checkpoints.h"

namespace {

// Everything held per sample and per slot, read from the registers, or from
// what a write stored, as they stand each time. Register numbers are 9 bits
// (100h | reg for the second bank).
class PlainModel {
 public:
  PlainModel(opl::ChipType type, const opl::Options& options)
      : opl3_(type == opl::ChipType::kYmf262), options_(options) {
    sides_.fill(kSideA | kSideB);
  }

  // A 9-bit register number: bank 1 is 100h | reg. The YM3812 has bank 0 only.
  void write(std::uint16_t reg9, std::uint8_t value) {
    const int bank = (reg9 >> 8) & 1;
    const int reg = reg9 & 0xFF;
    if (bank == 1 && !opl3_) return;
    if (bank == 1 && reg == 0x04) {
      // At NEW = 1 every pair joined or split; at NEW = 0 the first channel
      // of a pair whose bit is set alone, both channels of the others.
      connection_select_ = value & 0x3F;
      for (int p = 0; p < 6; ++p) {
        if (joined(p)) {
          join(p);
        } else {
          rebuild_alone(first_of_pair(p));
          if (((connection_select_ >> p) & 1) == 0) rebuild_alone(first_of_pair(p) + 3);
        }
      }
      return;
    }
    if (bank == 1 && reg == 0x05) {
      new_ = (value & 1) != 0;
      return;
    }
    // 101h-103h and 108h do nothing; 1BDh is no rhythm register.
    if (bank == 1 && (reg < 0x20 || reg == 0xBD)) return;
    if (reg >= 0xE0) {
      const int slot = slot_of_offset(reg & 0x1F);
      if (slot < 0) return;
      if (!opl3_ && (regs_[0x01] & 0x20) == 0) return;  // the YM3812's gate
      ops_[static_cast<std::size_t>(18 * bank + slot)].ws = value & (opl3_ && new_ ? 7 : 3);
      return;
    }
    if (reg == 0x08 && opl3_) value &= 0x40;
    const bool channel_reg = reg >= 0xA0 && reg < 0xD0 && reg != 0xBD && (reg & 0x0F) < 9;
    if (channel_reg && (reg & 0xF0) != 0xC0) {
      write_frequency(9 * bank + (reg & 0x0F), reg & 0xF0, value);
      return;
    }
    regs_[static_cast<std::size_t>(256 * bank + reg)] = value;
    if (bank == 0 && reg == 0x02) t1_.preset = value;
    if (bank == 0 && reg == 0x03) t2_.preset = value;
    if (bank == 0 && reg == 0x04) control_timers(value);
    if (channel_reg) {  // C0h: the side bits as NEW stands now, and the channel rebuilt
      const int c = 9 * bank + (reg & 0x0F);
      sides_[static_cast<std::size_t>(c)] = new_ ? value >> 4 : kSideA | kSideB;
      const int p = std::max(pair_of(c, 0), pair_of(c, 1));
      if (p >= 0 && joined(p)) {
        join(p);  // the whole pair into its voice
      } else {
        rebuild_alone(c);  // this channel alone; the other keeps its wiring
      }
    }
  }

  std::uint8_t status() const {
    int s = opl3_ ? 0x00 : 0x06;
    if (t1_.flag) s |= 0x40;
    if (t2_.flag) s |= 0x20;
    if ((t1_.flag && !t1_.mask) || (t2_.flag && !t2_.mask)) s |= 0x80;
    return static_cast<std::uint8_t>(s);
  }

  opl::Sides sample() {
    Outputs before{};
    for (std::size_t s = 0; s < before.size(); ++s) before[s] = ops_[s].o1;
    Outputs now{};
    std::uint32_t h = 0;
    const bool rhythm = rhythm_on();
    const int slots = opl3_ ? 36 : 18;
    for (int s = 0; s < slots; ++s) {
      now[static_cast<std::size_t>(s)] = run_slot(s, rhythm, now, before, h);
      step_noise();
    }
    opl::Sides out;
    if (!opl3_) {
      out.a = out.b = mix(-1, channels(now, before));
    } else if (!options_.side_latch_timing) {
      const Channels c = channels(now, before);
      out = {mix(0, c), mix(1, c), mix(2, c), mix(3, c)};
    } else {
      // A and C are summed between slots 14 and 15 of this pass; B and D
      // between slots 32 and 33, and they leave with the next sample.
      Outputs left{};
      Outputs right{};
      for (std::size_t s = 0; s < now.size(); ++s) {
        left[s] = s <= 14 ? now[s] : before[s];
        right[s] = s <= 32 ? now[s] : before[s];
      }
      const Channels l = channels(left, before);
      const Channels r = channels(right, before);
      out = {mix(0, l), right_.b, mix(2, l), right_.d};
      right_.b = mix(1, r);
      right_.d = mix(3, r);
    }
    end_of_sample();
    return out;
  }

 private:
  using Outputs = std::array<int, 36>;
  using Channels = std::array<int, 18>;
  static constexpr int kSideA = 1;
  static constexpr int kSideB = 2;

  struct Op {
    std::uint32_t acc = 0;
    int level = 511;
    int state = 3;  // attack, decay, sustain, release
    int o1 = 0;     // the last output
    int o2 = 0;     // the one before
    int ws = 0;
  };
  // What A0h/B0h writes stored for a channel (copied into the second
  // channel of a joined pair).
  struct Frequency {
    int fnum = 0;
    int block = 0;
    int key_scale = 0;
    bool key = false;
  };
  struct Tm {
    int preset = 0;
    int count = 0;
    bool run = false;
    bool mask = false;
    bool flag = false;
  };

  static int slot_of_offset(int o) { return (o > 0x15 || (o & 7) > 5) ? -1 : o - 2 * (o >> 3); }
  static int offset_of_slot(int s) { return s + 2 * (s / 6); }
  // Slot (0-35) of a channel's (0-17) operator 1 (op 0) or operator 2 (op 1).
  static int slot_of(int c, int op) { return 18 * (c / 9) + (c % 9 / 3) * 6 + c % 3 + 3 * op; }
  static int channel_of(int s) { return 9 * (s / 18) + (s % 18 / 6) * 3 + s % 3; }
  static bool is_carrier(int s) { return (s % 6) >= 3; }
  static int first_of_pair(int p) { return p < 3 ? p : 9 + p - 3; }
  static std::uint32_t bit(std::uint32_t v, int n) { return (v >> n) & 1u; }
  static std::int16_t saturate(int v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
  }

  int reg(int base, int s) const {
    return regs_[static_cast<std::size_t>(256 * (s / 18) + base + offset_of_slot(s % 18))];
  }
  int c0(int c) const { return regs_[static_cast<std::size_t>(256 * (c / 9) + 0xC0 + c % 9)]; }
  bool rhythm_on() const { return (regs_[0xBD] & 0x20) != 0; }
  bool rhythm_channel(int c, bool rhythm) const { return rhythm && c >= 6 && c <= 8; }
  bool joined(int p) const { return opl3_ && new_ && ((connection_select_ >> p) & 1) != 0; }
  // The pair whose first (which = 0) or second (which = 1) channel is c, or -1.
  static int pair_of(int c, int which) {
    const int k = c % 9 - 3 * which;
    return k >= 0 && k < 3 ? 3 * (c / 9) + k : -1;
  }
  // How each channel was wired by its last rebuild: into a four-operator
  // voice, with the two CON bits the join saw, or as a channel of its own.
  struct Wiring {
    bool in_voice = false;
    bool con1 = false;
    bool con2 = false;
  };
  void join(int p) {
    const int f = first_of_pair(p);
    const Wiring voice{true, (c0(f) & 1) != 0, (c0(f + 3) & 1) != 0};
    wiring_[static_cast<std::size_t>(f)] = voice;
    wiring_[static_cast<std::size_t>(f + 3)] = voice;
  }
  void rebuild_alone(int c) { wiring_[static_cast<std::size_t>(c)] = Wiring{}; }
  const Wiring& wiring(int c) const { return wiring_[static_cast<std::size_t>(c)]; }
  // Whether channel c is wired into a voice as its first (which = 0) or
  // second (which = 1) channel.
  bool in_voice_as(int c, int which) const { return pair_of(c, which) >= 0 && wiring(c).in_voice; }

  void write_frequency(int c, int group, std::uint8_t value) {
    // The second channel of a joined pair takes no A0h/B0h of its own.
    const int second_of = pair_of(c, 1);
    if (second_of >= 0 && joined(second_of)) return;
    Frequency& f = freq_[static_cast<std::size_t>(c)];
    if (group == 0xA0) {
      f.fnum = (f.fnum & 0x300) | value;
    } else {
      f.fnum = (f.fnum & 0xFF) | ((value & 3) << 8);
      f.block = (value >> 2) & 7;
      f.key = (value & 0x20) != 0;
    }
    const int nts = (regs_[0x08] >> 6) & 1;
    f.key_scale = 2 * f.block + ((f.fnum >> (nts != 0 ? 8 : 9)) & 1);
    const int first_of = pair_of(c, 0);
    // The first channel of a joined pair gives the second its F-number and
    // K at every A0h/B0h write, and its block and key at every B0h write.
    // The block goes with B0h alone: after A0h the second keeps its own.
    if (first_of >= 0 && joined(first_of)) {
      Frequency& second = freq_[static_cast<std::size_t>(c + 3)];
      const Frequency own = second;
      second = f;
      if (group == 0xA0) {
        second.key = own.key;
        second.block = own.block;
      }
    }
  }

  void control_timers(std::uint8_t v) {
    if ((v & 0x80) != 0) {
      t1_.flag = t2_.flag = false;
      return;
    }
    const auto control = [](Tm& t, bool start, bool mask) {
      if (start && !t.run) t.count = t.preset;
      t.run = start;
      t.mask = mask;
    };
    control(t1_, (v & 1) != 0, (v & 0x40) != 0);
    control(t2_, (v & 2) != 0, (v & 0x20) != 0);
  }
  static bool tick(Tm& t) {
    if (!t.run || ++t.count <= 255) return false;
    t.count = t.preset;
    if (!t.mask) t.flag = true;
    return true;
  }

  bool key(int s) const {
    bool k = freq_[static_cast<std::size_t>(channel_of(s))].key || csm_pulse_;
    if (rhythm_on() && s >= 12 && s <= 17) {
      static constexpr std::array<int, 6> kBits = {0x10, 0x01, 0x04,
                                                   0x10, 0x08, 0x02};  // slots 12-17
      if ((regs_[0xBD] & kBits[static_cast<std::size_t>(s - 12)]) != 0) k = true;
    }
    return k;
  }

  int shift(int rate) const {
    const int rh = rate >> 2;
    const int rl = rate & 3;
    if (rh == 0) return 0;
    if (rh <= 11) {
      if (parity_ == 0) return 0;
      if (rh + z_ == 12) return 1;
      if (rh + z_ == 13) return (rl >> 1) & 1;
      if (rh + z_ == 14) return rl & 1;
      return 0;
    }
    static constexpr int kT[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
    const int s = std::min(3, (rh - 12) + kT[rl][l_]);
    return s == 0 ? parity_ : s;
  }
  static int rate_of(int rr, int ks) { return rr == 0 ? 0 : std::min(63, 4 * rr + ks); }

  static int log_sine(int i) { return opl::kLogSine[static_cast<std::size_t>(i)]; }

  static int wave(int ws, int p, int att) {
    p &= 1023;
    constexpr int kSilent = 4096;
    const bool b9 = (p & 512) != 0;
    const bool b8 = (p & 256) != 0;
    const int r = p & 255;
    const int q = b8 ? 255 - r : r;
    const int d = (p & 128) != 0 ? 2 * (255 - r) : 2 * r;
    int s = log_sine(q);
    bool negative = false;
    switch (ws) {
      case 0:
        negative = b9;
        break;
      case 1:
        if (b9) s = kSilent;
        break;
      case 2:
        break;
      case 3:
        s = b8 ? kSilent : log_sine(r);
        break;
      case 4:
        s = b9 ? kSilent : log_sine(d);
        negative = !b9 && b8;
        break;
      case 5:
        s = b9 ? kSilent : log_sine(d);
        break;
      case 6:
        s = 0;
        negative = b9;
        break;
      default:
        s = b9 ? 8 * (1023 - p) : 8 * p;
        negative = b9;
        break;
    }
    const int a = std::min(8191, s + 8 * att);
    const int mag = ((1024 + opl::kExp[static_cast<std::size_t>(255 - (a & 255))]) * 2) >> (a >> 8);
    return negative ? ~mag : mag;
  }

  // The modulation input of slot s from the outputs of this pass so far
  // (`now`) and of the last one (`before`): feedback, a modulator, or 0.
  int modulation(int s, bool rhythm, const Outputs& now, const Outputs& before) const {
    const int c = channel_of(s);
    const auto at = [](const Outputs& v, int slot) { return v[static_cast<std::size_t>(slot)]; };
    const auto feedback = [&](int fb_channel) {
      const int fb = (c0(fb_channel) >> 1) & 7;
      const Op& o = ops_[static_cast<std::size_t>(s)];
      return fb == 0 ? 0 : (o.o1 + o.o2) >> (9 - fb);
    };
    if (rhythm_channel(c, rhythm) && c >= 7) return 0;  // HH, SD, TOM, TC
    const Wiring& v = wiring(c);
    if (in_voice_as(c, 0)) {
      if (!is_carrier(s)) return feedback(c);  // op1
      return v.con1 ? 0 : at(now, s - 3);      // op2
    }
    if (in_voice_as(c, 1)) {
      if (!is_carrier(s)) return !v.con1 && v.con2 ? 0 : at(now, slot_of(c - 3, 1));  // op3
      return v.con1 && v.con2 ? 0 : at(now, s - 3);                                   // op4
    }
    if (!is_carrier(s)) return feedback(c);
    if ((c0(c) & 1) != 0) return 0;
    const bool late = !opl3_ && options_.delayed_modulator;
    return at(late ? before : now, s - 3);
  }

  // A channel's output from the slot outputs `v` (`before`: the last
  // pass's, for the YM3812's delayed modulator); 0 for the first channel of
  // a four-operator voice, the voice for its second.
  int channel_output(int c, const Outputs& v, const Outputs& before) const {
    const auto at = [&v](int slot) { return v[static_cast<std::size_t>(slot)]; };
    if (rhythm_channel(c, rhythm_on())) {
      if (c == 6) return 2 * at(15);
      if (c == 7) return 2 * (at(13) + at(16));
      return 2 * (at(14) + at(17));
    }
    if (in_voice_as(c, 0)) return 0;
    if (in_voice_as(c, 1)) {
      const int f = c - 3;
      const bool con1 = wiring(c).con1;
      const bool con2 = wiring(c).con2;
      const int op1 = at(slot_of(f, 0));
      const int op2 = at(slot_of(f, 1));
      const int op3 = at(slot_of(c, 0));
      const int op4 = at(slot_of(c, 1));
      if (!con1 && !con2) return op4;
      if (!con1) return op2 + op4;
      if (!con2) return op1 + op4;
      return op1 + op3 + op4;
    }
    const int car = at(slot_of(c, 1));
    if ((c0(c) & 1) == 0) return car;
    const int mod = slot_of(c, 0);
    return car +
           (!opl3_ && options_.delayed_modulator ? before[static_cast<std::size_t>(mod)] : at(mod));
  }

  // Every channel's output from the slot outputs `v`.
  Channels channels(const Outputs& v, const Outputs& before) const {
    Channels out{};
    for (int c = 0; c < (opl3_ ? 18 : 9); ++c)
      out[static_cast<std::size_t>(c)] = channel_output(c, v, before);
    return out;
  }

  // One side's saturated sum (side 0-3 for A-D; -1: the YM3812's nine
  // channels).
  std::int16_t mix(int side, const Channels& channel) const {
    int sum = 0;
    for (std::size_t c = 0; c < channel.size(); ++c) {
      if (side < 0 || ((sides_[c] >> side) & 1) != 0) sum += channel[c];
    }
    return saturate(sum);
  }

  // Modulation, envelope, phase, output: one slot.
  int run_slot(int s, bool rhythm, const Outputs& now, const Outputs& before, std::uint32_t& h) {
    static constexpr std::array<int, 16> kKt = {0,  32, 40, 45, 48, 51, 53, 55,
                                                56, 58, 59, 60, 61, 62, 63, 64};
    static constexpr std::array<int, 16> kM2 = {1,  2,  4,  6,  8,  10, 12, 14,
                                                16, 18, 20, 20, 24, 24, 30, 30};
    static constexpr std::array<int, 4> kKsl = {0, 2, 1, 4};
    Op& o = ops_[static_cast<std::size_t>(s)];
    const Frequency& fr = freq_[static_cast<std::size_t>(channel_of(s))];
    const int r20 = reg(0x20, s);
    const int r40 = reg(0x40, s);
    const int r60 = reg(0x60, s);
    const int r80 = reg(0x80, s);
    const int f = fr.fnum;
    const int b = fr.block;
    const int input = modulation(s, rhythm, now, before);

    const int k = std::max(0, kKt[static_cast<std::size_t>(f >> 6)] - 8 * (8 - b));
    const int att = o.level + 4 * (r40 & 63) + kKsl[static_cast<std::size_t>(r40 >> 6)] * k +
                    ((r20 & 0x80) != 0 ? trem_ : 0);
    const int ks = (r20 & 0x10) != 0 ? fr.key_scale : fr.key_scale >> 2;
    const int ar = rate_of(r60 >> 4, ks);
    const int dr = rate_of(r60 & 15, ks);
    const int rr = rate_of(r80 & 15, ks);
    const int sl = (r80 >> 4) == 15 ? 31 : r80 >> 4;
    const bool on = key(s);
    const bool key_on = on && o.state == 3;
    const int start = o.level;
    if (key_on) {
      if ((ar >> 2) == 15) o.level = 0;
      o.state = 0;
    } else if (o.state != 0 && start >= 504) {
      o.level = 511;
      if (o.state == 1 && (start >> 4) == sl) o.state = 2;
    } else if (o.state == 0) {
      if (start == 0) {
        o.state = 1;
      } else if (on && (ar >> 2) != 15 && shift(ar) > 0) {
        o.level = start + ((~start) >> (4 - shift(ar)));
      }
    } else if (o.state == 1 && (start >> 4) == sl) {
      o.state = 2;
    } else {
      const int rate = o.state == 1 ? dr : (o.state == 3 || (r20 & 0x20) == 0) ? rr : 0;
      if (shift(rate) > 0) o.level = start + (1 << (shift(rate) - 1));
    }
    o.level &= 511;
    if (!on) o.state = 3;

    const std::uint32_t p = (o.acc >> 9) & 1023;
    if (key_on) o.acc = 0;
    int fv = f;
    if ((r20 & 0x40) != 0) {
      const int r = (f >> 7) & 7;
      const int halve = (regs_[0xBD] & 0x40) != 0 ? 0 : 1;
      const int mag = (vib_ & 1) != 0 ? r >> (1 + halve) : (vib_ & 3) == 2 ? r >> halve : 0;
      fv += (vib_ & 4) != 0 ? -mag : mag;
    }
    const std::uint32_t inc =
        (((static_cast<std::uint32_t>(fv) << b) >> 1) *
         static_cast<std::uint32_t>(kM2[static_cast<std::size_t>(r20 & 15)])) >>
        1;
    o.acc = (o.acc + inc) & 0x7FFFF;

    int phase = static_cast<int>(p) + input;
    const std::uint32_t n = noise_ & 1;
    const auto x_of = [&h, this] {
      return (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(cymbal_, 5)) |
             (bit(cymbal_, 3) ^ bit(cymbal_, 5));
    };
    if (rhythm && s == 13) {
      h = p;
      const std::uint32_t x = x_of();
      phase = static_cast<int>(512 * x + ((x ^ n) != 0 ? 0xD0 : 0x34));
    } else if (rhythm && s == 16) {
      phase = static_cast<int>(512 * bit(h, 8) + 256 * (bit(h, 8) ^ n));
    } else if (rhythm && s == 17) {
      cymbal_ = p;
      phase = static_cast<int>(512 * x_of() + 0x80);
    }
    const int w = wave(o.ws, phase, att);
    o.o2 = o.o1;
    o.o1 = w;
    return w;
  }

  void step_noise() { noise_ = (noise_ >> 1) | (((noise_ ^ (noise_ >> 14)) & 1) << 22); }

  void end_of_sample() {
    if (parity_ != 0) {
      const std::uint32_t low = counter_ & 8191;
      z_ = low == 0 ? 0 : 1 + std::countr_zero(low);
      l_ = static_cast<int>(counter_ & 3);
      ++counter_;
    }
    parity_ ^= 1;
    if (n_ % 64 == 63) tremolo_pos_ = (tremolo_pos_ + 1) % 210;
    if (n_ % 1024 == 1023) vib_ = (vib_ + 1) % 8;
    const int u = tremolo_pos_ < 105 ? tremolo_pos_ : 210 - tremolo_pos_;
    trem_ = (regs_[0xBD] & 0x80) != 0 ? u >> 2 : u >> 4;
    const bool overflow = n_ % 4 == 3 && tick(t1_);
    if (n_ % 16 == 15) tick(t2_);
    csm_pulse_ = !opl3_ && overflow && (regs_[0x08] & 0x80) != 0 && !rhythm_on();
    ++n_;
  }

  bool opl3_;
  opl::Options options_;
  std::array<std::uint8_t, 512> regs_{};
  std::array<Op, 36> ops_{};
  std::array<Frequency, 18> freq_{};
  std::array<int, 18> sides_{};  // bit 0-3: A-D, as the last C0h write left them
  std::array<Wiring, 18> wiring_{};
  int connection_select_ = 0;  // 104h
  bool new_ = false;           // 105h bit 0
  opl::Sides right_;           // B and D of the last pass, leaving with this sample
  int parity_ = 0;
  std::uint32_t counter_ = 0;
  int z_ = 0;
  int l_ = 0;
  std::uint64_t n_ = 0;
  int tremolo_pos_ = 0;
  int vib_ = 0;
  int trem_ = 0;
  std::uint32_t noise_ = 1;
  std::uint32_t cymbal_ = 0;
  Tm t1_;
  Tm t2_;
  bool csm_pulse_ = false;
};

struct Program {
  const char* name;
  opl::ChipType type;
  opl::Options options;
  bool csm;  // CSM on and timer 1 running from the start, rhythm mode never on
};

// One random register program: writes to every group, mostly a few samples
// apart, sometimes several between two samples, sometimes long runs.
void check_program(const Program& p, unsigned seed) {
  std::mt19937 rng(seed);
  opl::Chip chip(p.type, p.options);
  PlainModel model(p.type, p.options);
  std::uint64_t t = 0;
  std::vector<std::pair<int, int>> writes;
  const auto write = [&](int reg, int value) {
    chip.write(static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
    model.write(static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
    writes.emplace_back(reg, value);
  };
  const auto trace = [&] {
    std::string s;
    for (std::size_t i = writes.size() > 8 ? writes.size() - 8 : 0; i < writes.size(); ++i)
      s += std::to_string(writes[i].first) + "=" + std::to_string(writes[i].second) + " ";
    return s;
  };
  if (p.csm) {
    write(0x08, 0x80);
    write(0x02, 0xF0 | static_cast<int>(rng() & 15));
    write(0x04, 0x01);
  }
  constexpr std::array<int, 5> kGroups = {0x20, 0x40, 0x60, 0x80, 0xE0};
  for (int i = 0; i < 300; ++i) {
    const auto kind = rng() % 20;
    int reg = 0;
    auto value = static_cast<int>(rng() & 255);
    if (kind < 8) {
      const auto slot = static_cast<int>(rng() % 18);
      reg = kGroups[rng() % 5] + slot + 2 * (slot / 6);
      if ((reg & 0xE0) == 0x40 && rng() % 2 == 0) value &= 0xC7;  // loud
    } else if (kind < 14) {
      reg = (rng() % 2 == 0 ? 0xA0 : 0xB0) + static_cast<int>(rng() % 9);
    } else if (kind < 16) {
      reg = 0xBD;
      if (p.csm) value &= 0xDF;
    } else if (kind < 17) {
      reg = 0xC0 + static_cast<int>(rng() % 9);
    } else if (kind < 18) {
      reg = 0x08;
      value &= p.csm ? 0xC0 : 0x40;
      if (p.csm) value |= 0x80;
    } else if (kind < 19) {
      reg = 0x01;
      value &= 0x20;
    } else {
      reg = 0x02 + static_cast<int>(rng() % 3);
      if (reg == 0x04) value &= 0x63;
      if (reg == 0x04 && p.csm) value |= 0x01;
    }
    write(reg, value);
    const auto n = rng() % 3 == 0 ? 0u : (rng() % 4 == 0 ? rng() % 1500 : rng() % 40);
    std::vector<std::int16_t> out(n);
    chip.generate(out.data(), out.size());
    for (std::size_t j = 0; j < out.size(); ++j, ++t) {
      ASSERT_EQ(out[j], model.sample().a)
          << "seed " << seed << ", sample " << t << ", last writes " << trace();
    }
    ASSERT_EQ(chip.read_status(), model.status()) << "seed " << seed << ", sample " << t;
  }
}

std::string hex(int v) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return s;
}

// A register program as it reaches the chip: each write, then a run of
// samples.
struct Step {
  int reg = 0;
  int value = 0;
  std::uint32_t samples = 0;
};

// One random OPL3 register program over every feature: both banks, NEW
// mostly set and sometimes toggled, 104h pairs, C0h side bits, FB and CON,
// waveforms 0-7, rhythm, the registers that do nothing, timers; one to
// several writes between samples, runs of up to 3,000 samples.
std::vector<Step> random_opl3_program(unsigned seed) {
  std::mt19937 rng(seed);
  const auto pick = [&rng](unsigned n) { return static_cast<int>(rng() % n); };
  std::vector<Step> steps;
  const auto write = [&steps](int reg, int value) { steps.push_back({reg, value & 255, 0}); };
  constexpr std::array<int, 5> kGroups = {0x20, 0x40, 0x60, 0x80, 0xE0};
  const auto operator_reg = [](int group, int slot) {
    return 0x100 * (slot / 18) + group + (slot % 18) + 2 * (slot % 18 / 6);
  };
  // Mostly OPL3 mode from the start; every operator given a patch that is
  // often heard, and a few channels keyed.
  if (pick(4) != 0) write(0x105, 0x01);
  if (pick(2) != 0) write(0x104, pick(64));
  for (int slot = 0; slot < 36; ++slot) {
    write(operator_reg(0x20, slot), pick(256));
    write(operator_reg(0x40, slot), pick(256) & 0xCF);
    write(operator_reg(0x60, slot), 0x80 | pick(128));
    write(operator_reg(0x80, slot), pick(256));
    write(operator_reg(0xE0, slot), pick(8));
  }
  // In every third program half the channels play at F-number 0: their
  // phases stand still, and a held level gives one output sample after
  // sample until a write changes it.
  const bool still_phases = seed % 3 == 1;
  for (int c = 0; c < 18; ++c) {
    const int bank = 0x100 * (c / 9);
    const bool still = still_phases && c % 2 == 0;
    write(bank + 0xC0 + c % 9, pick(256));
    write(bank + 0xA0 + c % 9, still ? 0 : pick(256));
    write(bank + 0xB0 + c % 9, still ? pick(64) & 0x3C : pick(64));
  }
  for (int i = 0; i < 300; ++i) {
    int kind = pick(40);
    // Every other program writes half the time to what joins, splits and
    // keys the pairs: A0h/B0h, C0h, BDh, 104h, 105h.
    if (seed % 2 == 0 && pick(2) == 0) {
      constexpr std::array<int, 10> kPairs = {14, 17, 20, 23, 24, 25, 27, 29, 30, 31};
      kind = kPairs[static_cast<std::size_t>(pick(10))];
    }
    const int bank = 0x100 * pick(2);
    int reg = 0;
    int value = pick(256);
    if (kind < 14) {
      reg = operator_reg(kGroups[static_cast<std::size_t>(pick(5))], pick(36));
      if ((reg & 0xE0) == 0x40 && pick(2) == 0) value &= 0xC7;  // loud
    } else if (kind < 23) {
      reg = bank + (pick(2) == 0 ? 0xA0 : 0xB0) + pick(9);
      if (still_phases && (reg & 1) == 0) value = (reg & 0xF0) == 0xA0 ? 0 : value & 0x3C;
    } else if (kind < 27) {
      reg = bank + 0xC0 + pick(9);
    } else if (kind < 29) {
      reg = 0xBD;
    } else if (kind < 31) {
      reg = 0x104;
      if (pick(2) == 0) value &= 0x3F;
    } else if (kind < 32) {
      reg = 0x105;
      value = pick(3) == 0 ? value : (value & 0xFE) | (pick(4) != 0 ? 1 : 0);
    } else if (kind < 33) {
      reg = 0x08;
    } else if (kind < 34) {
      reg = 0x01;
    } else if (kind < 36) {
      reg = 0x02 + pick(3);
      if (reg == 0x04) value &= 0xE3;
    } else if (kind < 38) {
      constexpr std::array<int, 6> kNothing = {0x101, 0x102, 0x103, 0x108, 0x1BD, 0x1A9};
      reg = kNothing[static_cast<std::size_t>(pick(6))];
    } else {
      // offsets and channel numbers that address nothing
      constexpr std::array<int, 6> kUnused = {0x06, 0x07, 0x0E, 0x0F, 0x16, 0x1F};
      reg = pick(2) == 0 ? bank + kGroups[static_cast<std::size_t>(pick(5))] +
                               kUnused[static_cast<std::size_t>(pick(6))]
                         : bank + 0xA0 + 0x10 * pick(3) + 9 + pick(4);
    }
    write(reg, value);
    steps.back().samples = static_cast<std::uint32_t>(pick(3) == 0    ? 0
                                                      : pick(10) == 0 ? pick(3001)
                                                                      : pick(40));
  }
  return steps;
}

// Plays a program on the chip and on the model; "" when all four sides and
// the status byte agree throughout, else the first difference.
std::string compare_opl3(const std::vector<Step>& steps, bool latch) {
  const opl::Options options{.side_latch_timing = latch};
  opl::Chip chip(opl::ChipType::kYmf262, options);
  PlainModel model(opl::ChipType::kYmf262, options);
  const auto show = [](const opl::Sides& s) {
    return std::to_string(s.a) + " " + std::to_string(s.b) + " " + std::to_string(s.c) + " " +
           std::to_string(s.d);
  };
  std::uint64_t t = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    chip.write(static_cast<std::uint16_t>(step.reg), static_cast<std::uint8_t>(step.value));
    model.write(static_cast<std::uint16_t>(step.reg), static_cast<std::uint8_t>(step.value));
    std::vector<opl::Sides> out(step.samples);
    chip.generate_sides(out.data(), out.size());
    for (std::size_t j = 0; j < out.size(); ++j, ++t) {
      const opl::Sides want = model.sample();
      if (out[j] == want) continue;
      std::string recent;
      for (std::size_t k = i > 11 ? i - 11 : 0; k <= i; ++k)
        recent += hex(steps[k].reg) + "=" + hex(steps[k].value) + " ";
      return "sample " + std::to_string(t) + ": chip " + show(out[j]) + ", model " + show(want) +
             "; last writes " + recent;
    }
    if (chip.read_status() != model.status()) {
      return "sample " + std::to_string(t) + ": status " + hex(chip.read_status()) + ", model " +
             hex(model.status());
    }
  }
  return "";
}

opl_test::Rendering render_model(const opl_test::RegisterProgram& program, bool latch,
                                 std::size_t n) {
  PlainModel model(opl::ChipType::kYmf262, {.side_latch_timing = latch});
  opl_test::Rendering r;
  opl_test::play(
      program, n, [&model](const opl_test::RegisterWrite& w) { model.write(w.reg, w.value); },
      [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) r.sides.push_back(model.sample());
      });
  r.status = model.status();
  return r;
}

}  // namespace

TEST(OplPlainModel, RandomRegisterProgramsRenderAsOneSlotAtATime) {
  const Program programs[] = {
      {"YM3812", opl::ChipType::kYm3812, {}, false},
      {"YM3812, CSM", opl::ChipType::kYm3812, {}, true},
      {"YM3812, delayed modulator", opl::ChipType::kYm3812, {.delayed_modulator = true}, false},
      {"OPL3", opl::ChipType::kYmf262, {}, false},
      {"OPL3 without the side latch timing",
       opl::ChipType::kYmf262,
       {.side_latch_timing = false},
       false},
  };
  constexpr unsigned kSeeds = 6;
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    for (unsigned seed = 1; seed <= kSeeds; ++seed) check_program(p, seed);
  }
}

// One note through its attack, decay, sustain and release at each rate, in
// runs of many lengths: the steps of a run that the chip works out before
// it (the attack's, the slow rates' few steps, the fast rates' steps in
// every sample, the sustain point and the floor met within a run) are
// those of one sample at a time.
TEST(OplPlainModel, EveryEnvelopeRateRendersAsOneSlotAtATime) {
  constexpr std::array<std::size_t, 8> kRuns = {1, 63, 64, 65, 200, 1000, 3, 2000};
  for (const opl::ChipType type : {opl::ChipType::kYm3812, opl::ChipType::kYmf262}) {
    for (int rate = 1; rate <= 15; ++rate) {
      for (const int sl : {0, 8}) {
        for (const int attack : {rate, 15}) {
          const int egt = attack & 1;  // sustained, or not
          opl::Chip chip(type, {});
          PlainModel model(type, {});
          const auto write = [&](int reg, int value) {
            chip.write(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
            model.write(static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
          };
          std::uint64_t t = 0;
          const auto render = [&](std::size_t samples) {
            for (std::size_t k = 0; samples > 0; ++k) {
              std::vector<std::int16_t> out(std::min(samples, kRuns[k % kRuns.size()]));
              chip.generate(out.data(), out.size());
              for (const std::int16_t v : out) {
                ASSERT_EQ(v, model.sample().a)
                    << "rate " << rate << " AR " << attack << " SL " << sl << ", sample " << t;
                ++t;
              }
              samples -= out.size();
            }
          };
          write(0x40, 0x3F);  // the modulator silent
          write(0x23, 0x01 | egt << 5 | (rate & 1) << 4);
          write(0x63, attack << 4 | rate);
          write(0x83, sl << 4 | rate);
          write(0xA0, 0x44);
          write(0xB0, 0x32);  // key on, block 4
          render(12'000);
          write(0xB0, 0x12);  // key off
          render(12'000);
        }
      }
    }
  }
}

// The model itself meets the chip notes' OPL3 checkpoints, the same table
// the chip is held to in opl_opl3_test.cpp.
TEST(OplPlainModel, ModelMeetsTheOpl3Checkpoints) {
  for (const opl_test::Opl3Checkpoint& c : opl_test::opl3_checkpoints()) {
    EXPECT_EQ(opl_test::check_checkpoint(c, render_model), "") << c.feature << ": " << c.name;
  }
}

TEST(OplPlainModel, RandomOpl3ProgramsRenderAsOneSlotAtATime) {
  constexpr unsigned kSeeds = 4;
  for (const bool latch : {true, false}) {
    SCOPED_TRACE(latch ? "side latch timing" : "without the side latch timing");
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
      EXPECT_EQ(compare_opl3(random_opl3_program(seed), latch), "") << "seed " << seed;
    }
  }
}
