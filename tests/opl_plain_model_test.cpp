// The chip against a plain model of the same facts, one slot after another
// and one sample at a time, with no cached values and no shortcuts, on
// random register programs: the samples and the status byte must be equal
// everywhere. The chip renders runs of many samples at once, its key-change
// samples apart, its attenuation with the tremolo worked out beforehand and
// all modulators before the carriers; this model does none of that.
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

namespace {

// Everything held per sample and per slot, read from the registers as they
// stand each time.
class PlainModel {
 public:
  PlainModel(opl::ChipType type, const opl::Options& options)
      : opl3_(type == opl::ChipType::kYmf262), options_(options) {}

  void write(std::uint8_t reg, std::uint8_t value) {
    if (reg >= 0xE0) {
      const int slot = slot_of_offset(reg & 0x1F);
      if (slot >= 0 && (opl3_ || (regs_[0x01] & 0x20) != 0)) ops_[slot].ws = value & 3;
      return;
    }
    if (reg == 0x08 && opl3_) value &= 0x40;
    regs_[reg] = value;
    if (reg == 0x02) t1_.preset = value;
    if (reg == 0x03) t2_.preset = value;
    if (reg == 0x04) control_timers(value);
    const bool fnum_low = reg >= 0xA0 && reg <= 0xA8;
    const bool fnum_high = reg >= 0xB0 && reg <= 0xB8;
    if (fnum_low || fnum_high) {
      const int c = reg & 0x0F;
      const int nts = (regs_[0x08] >> 6) & 1;
      key_scale_[c] = 2 * block(c) + ((fnum(c) >> (nts != 0 ? 8 : 9)) & 1);
    }
  }

  std::uint8_t status() const {
    int s = opl3_ ? 0x00 : 0x06;
    if (t1_.flag) s |= 0x40;
    if (t2_.flag) s |= 0x20;
    if ((t1_.flag && !t1_.mask) || (t2_.flag && !t2_.mask)) s |= 0x80;
    return static_cast<std::uint8_t>(s);
  }

  int sample() {
    std::array<int, 18> out{};
    std::uint32_t h = 0;
    const bool rhythm = rhythm_on();
    for (int s = 0; s < 18; ++s) {
      out[s] = run_slot(s, rhythm, out, h);
      step_noise();
    }
    if (opl3_)
      for (int s = 0; s < 18; ++s) step_noise();  // the second bank's slots
    int early = 0;
    int late = 0;
    for (int c = 0; c < 9; ++c) {
      const int mod_slot = (c / 3) * 6 + c % 3;
      const int m = out[mod_slot];
      const int car = out[mod_slot + 3];
      if (rhythm && c >= 6) {
        if (c >= 7) early += 2 * m;
        late += 2 * car;
      } else {
        if ((regs_[0xC0 + c] & 1) != 0) early += options_.delayed_modulator ? ops_[mod_slot].o2 : m;
        (c >= 6 ? late : early) += car;
      }
    }
    int v = early + late;
    if (opl3_ && options_.side_latch_timing) {
      v = early + late_;
      late_ = late;
    }
    end_of_sample();
    return std::clamp(v, -32768, 32767);
  }

 private:
  struct Op {
    std::uint32_t acc = 0;
    int level = 511;
    int state = 3;  // attack, decay, sustain, release
    int o1 = 0;
    int o2 = 0;
    int ws = 0;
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
  static int channel_of(int s) { return (s / 6) * 3 + s % 3; }
  static bool is_carrier(int s) { return (s % 6) >= 3; }
  static std::uint32_t bit(std::uint32_t v, int n) { return (v >> n) & 1u; }

  int fnum(int c) const { return regs_[0xA0 + c] | ((regs_[0xB0 + c] & 3) << 8); }
  int block(int c) const { return (regs_[0xB0 + c] >> 2) & 7; }
  int reg(int base, int s) const { return regs_[base + offset_of_slot(s)]; }
  bool rhythm_on() const { return (regs_[0xBD] & 0x20) != 0; }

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
    bool k = (regs_[0xB0 + channel_of(s)] & 0x20) != 0 || csm_pulse_;
    if (rhythm_on()) {
      const int bd = regs_[0xBD];
      constexpr std::array<int, 6> kBits = {0x10, 0x01, 0x04, 0x10, 0x08, 0x02};  // slots 12-17
      if (s >= 12 && (bd & kBits[s - 12]) != 0) k = true;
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
    constexpr int kT[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
    const int s = std::min(3, (rh - 12) + kT[rl][l_]);
    return s == 0 ? parity_ : s;
  }
  static int rate_of(int rr, int ks) { return rr == 0 ? 0 : std::min(63, 4 * rr + ks); }

  static int wave(int ws, int p, int att) {
    p &= 1023;
    const int q = (p & 256) != 0 ? 255 - (p & 255) : p & 255;
    int s = opl::kLogSine[static_cast<std::size_t>(q)];
    bool negative = false;
    if (ws == 0) negative = (p & 512) != 0;
    if (ws == 1 && (p & 512) != 0) s = 4096;
    if (ws == 3) s = (p & 256) != 0 ? 4096 : opl::kLogSine[static_cast<std::size_t>(p & 255)];
    const int a = std::min(8191, s + 8 * att);
    const int mag = ((1024 + opl::kExp[static_cast<std::size_t>(255 - (a & 255))]) * 2) >> (a >> 8);
    return negative ? ~mag : mag;
  }

  // Feedback or modulation, envelope, phase, output: one slot.
  int run_slot(int s, bool rhythm, const std::array<int, 18>& out, std::uint32_t& h) {
    constexpr std::array<int, 16> kKt = {0,  32, 40, 45, 48, 51, 53, 55,
                                         56, 58, 59, 60, 61, 62, 63, 64};
    constexpr std::array<int, 16> kM2 = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
    constexpr std::array<int, 4> kKsl = {0, 2, 1, 4};
    Op& o = ops_[static_cast<std::size_t>(s)];
    const int c = channel_of(s);
    const int r20 = reg(0x20, s);
    const int r40 = reg(0x40, s);
    const int r60 = reg(0x60, s);
    const int r80 = reg(0x80, s);
    const int f = fnum(c);
    const int b = block(c);
    const int c0 = regs_[0xC0 + c];
    const bool plain_voice = !(rhythm && c >= 7);

    int input = 0;
    if (!is_carrier(s)) {
      const int fb = (c0 >> 1) & 7;
      if (fb != 0 && plain_voice) input = (o.o1 + o.o2) >> (9 - fb);
    } else if ((c0 & 1) == 0 && plain_voice) {
      const Op& m = ops_[static_cast<std::size_t>(s - 3)];
      input = options_.delayed_modulator ? m.o2 : out[static_cast<std::size_t>(s - 3)];
    }

    const int k = std::max(0, kKt[static_cast<std::size_t>(f >> 6)] - 8 * (8 - b));
    const int att = o.level + 4 * (r40 & 63) + kKsl[static_cast<std::size_t>(r40 >> 6)] * k +
                    ((r20 & 0x80) != 0 ? trem_ : 0);
    const int ks = (r20 & 0x10) != 0 ? key_scale_[c] : key_scale_[c] >> 2;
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
    const std::uint32_t inc = (((static_cast<std::uint32_t>(fv) << b) >> 1) *
                               static_cast<std::uint32_t>(kM2[r20 & 15])) >>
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
    csm_pulse_ = overflow && (regs_[0x08] & 0x80) != 0 && !rhythm_on();
    ++n_;
  }

  bool opl3_;
  opl::Options options_;
  std::array<std::uint8_t, 256> regs_{};
  std::array<Op, 18> ops_{};
  std::array<int, 9> key_scale_{};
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
  int late_ = 0;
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
      ASSERT_EQ(out[j], model.sample())
          << "seed " << seed << ", sample " << t << ", last writes " << trace();
    }
    ASSERT_EQ(chip.read_status(), model.status()) << "seed " << seed << ", sample " << t;
  }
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
