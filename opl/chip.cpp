#include "opl/chip.h"

#include "opl/chip_steps.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <utility>

#include "opl/dac.h"
#include "opl/lfo.h"
#include "opl/phase.h"

namespace opl {

namespace {

// Rhythm key bit of each slot (BDh bits 4-0): BD keys both operators of
// channel 6, HH and SD are channel 7's operators, TOM and TC channel 8's.
constexpr int rhythm_key_of_slot(int slot) {
  switch (slot) {
    case 12:
    case 15:
      return kRhythmBassDrum;
    case 13:
      return kRhythmHiHat;
    case 14:
      return kRhythmTom;
    case 16:
      return kRhythmSnare;
    case 17:
      return kRhythmCymbal;
    default:
      return 0;
  }
}

}  // namespace

void Chip::reset() {
  *this = Chip(type_, options_);
}

// --- register writes ---------------------------------------------------------

void Chip::write(std::uint16_t reg, std::uint8_t value) {
  if (bank_of(reg) != 0) {
    if (type_ == ChipType::kYmf262) write_bank1(in_bank(reg), value);
    return;  // a YM3812 has one bank
  }
  const DecodedAddress a = decode_address(in_bank(reg));
  switch (a.group) {
    case RegisterGroup::kNone:
      return;  // unused offsets and channels do nothing
    case RegisterGroup::kTest:
      r01_ = value;
      return;
    case RegisterGroup::kTimer1:
      timer1_.set_preset(value);
      return;
    case RegisterGroup::kTimer2:
      timer2_.set_preset(value);
      return;
    case RegisterGroup::kTimerControl:
      // With RST set the write only clears the flags.
      if (timer_reset(value)) {
        timer1_.clear_flag();
        timer2_.clear_flag();
      } else {
        timer1_.control(timer1_start(value), timer1_masked(value));
        timer2_.control(timer2_start(value), timer2_masked(value));
      }
      return;
    case RegisterGroup::kCsmNoteSelect:
      // NTS acts at the next A0h/B0h write of each channel (K is formed
      // there); the OPL3 has no CSM and keeps only NTS.
      r08_ = type_ == ChipType::kYmf262 ? static_cast<std::uint8_t>(value & kNoteSelectBit) : value;
      return;
    case RegisterGroup::kRhythm:
      rbd_ = value;
      for (int s = 0; s < slot_count(); ++s) update_operator(s);  // vibrato depth
      update_keys();
      return;
    case RegisterGroup::kAmVibEgKsrMult:
    case RegisterGroup::kKslTl:
    case RegisterGroup::kArDr:
    case RegisterGroup::kSlRr:
    case RegisterGroup::kWaveform:
      write_operator(a.group, a.index, value);
      return;
    case RegisterGroup::kFnumLow:
    case RegisterGroup::kKeyBlockFnumHigh:
    case RegisterGroup::kFeedbackConnection:
      write_channel(a.group, a.index, value);
      return;
  }
}

// The OPL3's second bank: 104h, 105h and the operators and channels of the
// second nine; no timers, no rhythm register, no 08h (101h is a test
// register with no effect). Its writes are stored and its channels play
// whatever NEW is. Uncertain (OPL3 chip notes, section 2 "Bank 1 with
// NEW = 0"): as the die's model does; other models ignore them or send
// them to the first bank.
void Chip::write_bank1(std::uint8_t reg, std::uint8_t value) {
  if (reg == in_bank(kRegConnectionSelect)) {
    // The connections are rebuilt now, with NEW as it stands: at NEW = 1
    // each pair joined or split; at NEW = 0 the first channel of a pair
    // whose bit is set alone, and both channels of the others.
    r104_ = static_cast<std::uint8_t>(value & 0x3F);
    for (int p = 0; p < kFourOpPairs; ++p) {
      if (pairs_now(p)) {
        join_pair(p);
        continue;
      }
      rebuild_alone(p, false);
      if ((r104_ >> p & 1) == 0) rebuild_alone(p, true);
    }
    return;
  }
  if (reg == in_bank(kRegOpl3Mode)) {
    // NEW acts at the writes that follow; nothing stored is read again.
    r105_ = value;
    return;
  }
  const DecodedAddress a = decode_address(reg);
  switch (a.group) {
    case RegisterGroup::kAmVibEgKsrMult:
    case RegisterGroup::kKslTl:
    case RegisterGroup::kArDr:
    case RegisterGroup::kSlRr:
    case RegisterGroup::kWaveform:
      write_operator(a.group, kSlots + a.index, value);
      return;
    case RegisterGroup::kFnumLow:
    case RegisterGroup::kKeyBlockFnumHigh:
    case RegisterGroup::kFeedbackConnection:
      write_channel(a.group, kChannels + a.index, value);
      return;
    default:
      return;  // 101h-103h, 108h and 1BDh do nothing
  }
}

void Chip::write_operator(RegisterGroup group, int slot, std::uint8_t value) {
  Operator& op = slot_op(slot);
  switch (group) {
    case RegisterGroup::kAmVibEgKsrMult:
      op.r20 = value;
      break;
    case RegisterGroup::kKslTl:
      op.r40 = value;
      break;
    case RegisterGroup::kArDr:
      op.r60 = value;
      break;
    case RegisterGroup::kSlRr:
      op.r80 = value;
      break;
    case RegisterGroup::kWaveform:
      if (type_ == ChipType::kYmf262) {
        // No gate; NEW at the write decides how many bits are kept, and
        // they stay whatever NEW becomes. Uncertain (OPL3 chip notes,
        // section 2 "When NEW takes effect"): a chip that keeps all bits
        // and gates them with NEW would differ after a change of NEW.
        op.wave = kWaveTables[opl3_mode() ? opl3_waveform(value) : waveform(value)].data();
      } else if (waveform_select_enable(r01_)) {
        // Only while WSE is set; the stored waveforms stay in effect
        // otherwise. Uncertain (OPL2 chip notes, Q12): observed on chips,
        // while the datasheet reads the bit as a sine-only mode.
        op.wave = kWaveTables[waveform(value)].data();
      }
      return;
    default:
      return;
  }
  update_operator(slot);
}

void Chip::write_channel(RegisterGroup group, int channel, std::uint8_t value) {
  Channel& ch = channels_[channel];
  // OPL3 with NEW = 1: a joined pair plays at its first channel's pitch and
  // key. The second channel's A0h/B0h writes are dropped; the first's are
  // copied to it, so after a split it keeps them until its own next write.
  // Uncertain (OPL3 chip notes, section 3 "Frequency and key"): a chip that
  // stores the dropped writes would resume them after the split.
  const int first = channel % kChannels < 3 ? channel : -1;
  const int second_of = channel % kChannels >= 3 && channel % kChannels < 6 ? channel - 3 : -1;
  const int pair_as_first = first >= 0 ? pair_of_first_channel(first) : -1;
  const int pair_as_second = second_of >= 0 ? pair_of_first_channel(second_of) : -1;
  const bool fnum_write =
      group == RegisterGroup::kFnumLow || group == RegisterGroup::kKeyBlockFnumHigh;
  if (fnum_write && pair_as_second >= 0 && pairs_now(pair_as_second)) return;
  switch (group) {
    case RegisterGroup::kFnumLow:
      ch.ra0 = value;
      break;
    case RegisterGroup::kKeyBlockFnumHigh:
      ch.rb0 = value;
      ch.key = key_on(value);
      break;
    case RegisterGroup::kFeedbackConnection: {
      ch.rc0 = value;
      const int fb = feedback(value);
      ch.fb_shift = 9 - fb;
      ch.fb_mask = fb == 0 ? 0 : -1;
      ch.fm_mask = additive(value) ? 0 : -1;
      ch.add_mask = ~ch.fm_mask;
      if (type_ == ChipType::kYmf262) {
        // The sides are taken now: with NEW = 0, A and B whatever the bits.
        // Uncertain (OPL3 chip notes, sections 2 and 5): as for E0h, and
        // whether C and D are really off then; off, as recommended.
        for (int side = 0; side < 4; ++side) {
          sides_[channel][side] = (opl3_mode() ? side_on(value, side) : side < 2) ? -1 : 0;
        }
        rebuild_pair_at(channel);
      }
      return;
    }
    default:
      return;
  }
  form_key_scale(channel);
  update_channel(channel);
  if (pair_as_first >= 0 && pairs_now(pair_as_first)) {
    // F-number and K go with either write; the block and the key only with
    // B0h, so after A0h the second channel keeps a block of its own.
    // Uncertain (OPL3 chip notes, section 3, Q10): as the die's model does.
    Channel& second = channels_[channel + 3];
    second.ra0 = ch.ra0;
    if (group == RegisterGroup::kKeyBlockFnumHigh) {
      second.rb0 = ch.rb0;
      second.key = ch.key;
    } else {
      second.rb0 = with_fnumber_high(second.rb0, ch.rb0);
    }
    second.key_scale = ch.key_scale;
    update_channel(channel + 3);
  }
  if (group == RegisterGroup::kKeyBlockFnumHigh) update_keys();
}

// The rebuild a C0h write of `channel` makes: at NEW = 1 a pair 104h joins
// is wired whole into its voice; otherwise the channel written alone is
// wired as a two-operator channel, and the other keeps its wiring.
// Uncertain (OPL3 chip notes, section 3, Q11): as the die's model does.
void Chip::rebuild_pair_at(int channel) {
  const int k = channel % kChannels;
  if (k >= 6) return;
  const int pair = pair_of_first_channel(k < 3 ? channel : channel - 3);
  if (pairs_now(pair)) {
    join_pair(pair);
  } else {
    rebuild_alone(pair, k >= 3);
  }
}

// Both channels into the voice, with the connections of both CON bits now.
void Chip::join_pair(int pair) {
  Pair& p = pairs_[pair];
  const int first = first_channel_of_pair(pair);
  const bool con1 = additive(channels_[first].rc0);
  const bool con2 = additive(channels_[first + 3].rc0);
  const auto mask = [](bool on) { return on ? -1 : 0; };
  // CON1 CON2: 0 0 op1 -> op2 -> op3 -> op4; 0 1 (op1 -> op2) + (op3 -> op4);
  // 1 0 op1 + (op2 -> op3 -> op4); 1 1 op1 + (op2 -> op3) + op4.
  p.first_in_voice = true;
  p.second_in_voice = true;
  p.m12 = mask(!con1);
  p.m23 = mask(con1 || !con2);
  p.m34 = mask(!(con1 && con2));
  p.f3 = 0;
  p.h1 = mask(con1);
  p.h2 = mask(!con1 && con2);
  p.h3 = mask(con1 && con2);
  p.g1 = 0;
  p.g2 = 0;
}

// One channel of a pair (the first, or the `second`) as a two-operator
// channel with its own CON; the other channel's wiring stays.
void Chip::rebuild_alone(int pair, bool second) {
  Pair& p = pairs_[pair];
  const Channel& ch = channels_[first_channel_of_pair(pair) + (second ? 3 : 0)];
  if (second) {
    p.second_in_voice = false;
    p.m23 = 0;
    p.f3 = -1;
    p.m34 = ch.fm_mask;
    p.h1 = 0;
    p.h2 = 0;
    p.h3 = ch.add_mask;
  } else {
    p.first_in_voice = false;
    p.m12 = ch.fm_mask;
    p.g1 = ch.add_mask;
    p.g2 = -1;
  }
}

std::uint8_t Chip::voice_pairs() const {
  std::uint8_t wired = 0;
  for (int p = 0; p < kFourOpPairs; ++p) {
    if (pairs_[p].in_voice()) wired = static_cast<std::uint8_t>(wired | (1u << p));
  }
  return wired;
}

std::uint8_t Chip::four_op_pairs() const {
  std::uint8_t joined = 0;
  for (int p = 0; p < kFourOpPairs; ++p) {
    if (pairs_[p].joined()) joined = static_cast<std::uint8_t>(joined | (1u << p));
  }
  return joined;
}

// K = 2 x BLOCK + the F-number bit NTS picks, taken when A0h or B0h is
// written, with NTS as it stands then.
// Uncertain (OPL2 chip notes, section 4 "Rate computation"): so the die of
// the OPL3 forms it; no source says otherwise for the YM3812.
void Chip::form_key_scale(int channel) {
  Channel& ch = channels_[channel];
  ch.key_scale = static_cast<std::uint8_t>(
      key_scale_number(fnumber(ch.ra0, ch.rb0), block(ch.rb0), note_select(r08_)));
}

void Chip::update_channel(int channel) {
  update_operator(slot_of(channel, 0));
  update_operator(slot_of(channel, 1));
}

void Chip::update_operator(int slot) {
  if (slot < first_slot() || slot >= end_slot()) return;  // never rendered here
  Operator& op = slot_op(slot);
  const Channel& ch = channels_[channel_of(slot)];
  const int fnum = fnumber(ch.ra0, ch.rb0);
  const int blk = block(ch.rb0);

  const int vib = vibrato_on(op.r20) ? vibrato_offset(vibrato_pos_, fnum, vibrato_deep(rbd_)) : 0;
  op.increment = phase_increment(fnum + vib, blk, multiplier(op.r20));

  op.att_base =
      total_level_eu(total_level(op.r40)) + key_scale_level_eu(key_scale_level(op.r40), fnum, blk);
  op.am_mask = tremolo_on(op.r20) ? -1 : 0;

  const int ks = rate_key_scale(ch.key_scale, key_scale_rate(op.r20));
  const int ar = effective_rate(attack_rate(op.r60), ks);
  const int dr = effective_rate(decay_rate(op.r60), ks);
  const int rr = effective_rate(release_rate(op.r80), ks);
  op.instant_attack = is_instant_rate(ar);
  // Rh = 15 takes no attack steps; a sustained sound holds (rate 0) in sustain.
  op.attack_step_rate = static_cast<std::uint8_t>(op.instant_attack ? 0 : ar);
  op.rate[static_cast<int>(EnvelopeState::kAttack)] = static_cast<std::uint8_t>(ar);
  op.rate[static_cast<int>(EnvelopeState::kDecay)] = static_cast<std::uint8_t>(dr);
  op.rate[static_cast<int>(EnvelopeState::kSustain)] =
      static_cast<std::uint8_t>(sustained(op.r20) ? 0 : rr);
  op.rate[static_cast<int>(EnvelopeState::kRelease)] = static_cast<std::uint8_t>(rr);
  op.sustain_point = sustain_point(sustain_level(op.r80));
  set_state(op, op.state);
  refresh_attenuation(op);
}

// The attenuation the loop adds to 8 x LEVEL: TL, KSL and, with AM, the
// tremolo value of this sample.
void Chip::refresh_attenuation(Operator& op) const {
  op.att_log = 8 * (op.att_base + (tremolo_ & op.am_mask));
}

// A new envelope state, with the rate and the sustain test that go with it.
void Chip::set_state(Operator& op, EnvelopeState state) {
  op.state = state;
  op.env_rate = op.rate[static_cast<int>(state)];
  op.decay_point = state == EnvelopeState::kDecay ? op.sustain_point : -1;
}

// The envelope step of an operator in ATTACK or at its sustain point.
void Chip::envelope_edge(Operator& op, const EnvelopeRow& env) {
  const std::int32_t start = op.level;
  if (op.state == EnvelopeState::kAttack) {
    if (start == 0) {
      set_state(op, EnvelopeState::kDecay);
    } else {
      op.level = attack_step(start, env.shifts[op.attack_step_rate]);
    }
    return;
  }
  // The end of the decay: an equality test, so a level already past the
  // point decays on. No step, but the floor.
  set_state(op, EnvelopeState::kSustain);
  op.level = start >= kLevelFloor ? kLevelSilent : start;
}

void Chip::update_keys() {
  const int rhythm = rhythm_on() ? rhythm_keys(rbd_) : 0;
  for (int s = 0; s < slot_count(); ++s) {
    const bool channel_key = channels_[channel_of(s)].key;
    Operator& op = slot_op(s);
    const bool key = channel_key || (rhythm & rhythm_key_of_slot(s)) != 0 || csm_pulse_;
    const bool rendered = s >= first_slot() && s < end_slot();
    keys_changed_ = keys_changed_ || (key != op.key && rendered);
    op.key = key;
  }
}

// --- status -------------------------------------------------------------------

std::uint8_t Chip::read_status() const {
  std::uint8_t status = type_ == ChipType::kYmf262 ? kStatusIdentityOpl3 : kStatusIdentity;
  if (timer1_.flag()) status |= kStatusTimer1;
  if (timer2_.flag()) status |= kStatusTimer2;
  const bool irq = (timer1_.flag() && !timer1_.masked()) || (timer2_.flag() && !timer2_.masked());
  if (irq) status |= kStatusIrq;
  return status;
}

// Which operators see a key change in the next sample, with their level and
// state before it.
bool Chip::find_key_changes(KeyChanges& changes) const {
  bool any = false;
  for (int s = first_slot(); s < end_slot(); ++s) {
    const Operator& op = slot_op(s);
    const bool releasing = op.state == EnvelopeState::kRelease;
    KeyChange& c = changes[s];
    c.on = op.key && releasing;
    c.off = !op.key && !releasing;
    c.state = op.state;
    c.level = op.level;
    any = any || c.on || c.off;
  }
  return any;
}

// After the sample: a key-on keeps the level the sample started with (or
// takes 0 at once for Rh = 15), clears the accumulator before the
// increment, and starts the attack; a key-off takes the step of the state
// it was in (none in ATTACK) and goes to RELEASE.
void Chip::apply_key_changes(const KeyChanges& changes) {
  for (int s = first_slot(); s < end_slot(); ++s) {
    const KeyChange& c = changes[s];
    Operator& op = slot_op(s);
    if (c.on) {
      op.level = op.instant_attack ? 0 : c.level;
      op.phase_acc = op.increment;
      set_state(op, EnvelopeState::kAttack);
    } else if (c.off) {
      if (c.state == EnvelopeState::kAttack) op.level = c.level;
      set_state(op, EnvelopeState::kRelease);
    }
  }
}

// --- the sample loops ------------------------------------------------------------

// One slot's phases and attenuations over the run, with its steps taken.
// The buffers are filled up to `filled`, the run's length rounded up to 8
// (at most their length): the loops then need no odd ends.
[[gnu::always_inline]] inline void Chip::take_slot_steps(const SlotPlan& plan,
                                                         const EnvelopeRows& rows,
                                                         std::size_t count, int slot, Operator& op,
                                                         RunSlots& slots) {
  const std::size_t filled = (count + 7) & ~std::size_t{7};
  RunSlots::Samples& phase = slots.phase[static_cast<std::size_t>(slot)];
  RunSlots::Samples& att = slots.att[static_cast<std::size_t>(slot)];
  const std::uint32_t acc = op.phase_acc;
  const std::uint32_t increment = op.increment;
  std::uint32_t a = acc;
  for (std::size_t i = 0; i < filled; ++i) {
    phase[i] = a >> kPhaseShift;
    a += increment;
  }
  op.phase_acc = acc + static_cast<std::uint32_t>(count) * increment;
  if ((plan.fixed_slots >> slot & 1u) != 0) {
    std::fill_n(att.begin(), filled,
                static_cast<std::uint32_t>(plan.fixed_att[static_cast<std::size_t>(slot)]));
    return;
  }
  const std::int32_t att_log = op.att_log;
  std::size_t from = 0;  // the first sample the plain loops below leave
  if (op.state == EnvelopeState::kAttack) {
    // The attack's steps, up to the sample at 0, from which the decay
    // takes over.
    const std::uint8_t rate = op.attack_step_rate;
    std::int32_t level = op.level;
    for (; from < count && level != 0; ++from) {
      att[from] = static_cast<std::uint32_t>(8 * level + att_log);
      level = attack_step(level, rows.row[from]->shifts[rate]);
    }
    op.level = level;
  } else {
    // Outside the attack the level only rises, by at most 4 a sample, so a
    // run whose last sample starts below the floor and below a sustain
    // point still ahead (16 levels wide) meets neither: each sample takes
    // the plain step.
    const std::int32_t start = op.level;
    const std::int32_t edge =
        (start >> 4) <= op.decay_point ? std::min(16 * op.decay_point, kLevelFloor) : kLevelFloor;
    const std::uint8_t rate = op.env_rate;
    std::int32_t level = start;
    if (rate < kSlowRates) {
      // A slow rate steps by 1 in the samples of rows.samples_at_z; each
      // step raises the attenuation from the next sample on.
      std::uint64_t steps = 0;
      for (unsigned zs = kStepZ[rate]; zs != 0; zs &= zs - 1) {
        steps |= rows.samples_at_z[static_cast<std::size_t>(std::countr_zero(zs))];
      }
      std::uint64_t third = steps & (steps - 1);
      third &= third - 1;
      if (third == 0) {
        // One or two steps.
        std::fill_n(att.begin(), filled, static_cast<std::uint32_t>(8 * start + att_log));
        for (std::uint64_t left = steps; left != 0; left &= left - 1) {
          const auto at = static_cast<std::size_t>(std::countr_zero(left));
          for (std::size_t i = at + 1; i < count; ++i) att[i] += 8;
          ++level;
        }
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          att[i] = static_cast<std::uint32_t>(8 * level + att_log);
          level += static_cast<std::int32_t>(steps >> i & 1u);
        }
      }
      // The level the last sample starts at.
      if (level - static_cast<std::int32_t>(steps >> (count - 1) & 1u) < edge) {
        op.level = level;
        return;
      }
    } else {
#pragma GCC unroll 8
      for (std::size_t i = 0; i < count; ++i) {
        att[i] = static_cast<std::uint32_t>(8 * level + att_log);
        level += rows.row[i]->steps[rate];
      }
      if (level - rows.row[count - 1]->steps[rate] < edge) {
        op.level = level;
        return;
      }
    }
  }
  // Sample by sample: the end of the attack, the sustain point, the floor.
  for (std::size_t i = from; i < count; ++i) {
    att[i] = static_cast<std::uint32_t>(take_attenuation(op, *rows.row[i]));
  }
}

void Chip::take_run_steps(const SlotPlan& plan, std::size_t count, RunSlots& slots) {
  // The envelope rows of the run's samples, and the samples at E = 1 by
  // their Z; the clock goes on past them.
  EnvelopeRows rows;
  rows.samples_at_z.fill(0);
  for (std::size_t i = 0; i < count; ++i) {
    rows.row[i] = &clock_.row();
    if (clock_.parity != 0) rows.samples_at_z[clock_.z] |= std::uint64_t{1} << i;
    clock_.advance();
  }
  for (int c = first_channel(); c < end_channel(); ++c) {
    for (int o = 0; o < 2; ++o) {
      const int s = kChannelSlots[static_cast<std::size_t>(c)][static_cast<std::size_t>(o)];
      if ((plan.run_slots >> s & 1u) == 0) continue;
      Operator& op = channels_[c].op[o];
      if (count >= kShortRun) {
        take_slot_steps(plan, rows, count, s, op, slots);
        continue;
      }
      // A short run, sample by sample: sorting its operators would not pay.
      for (std::size_t i = 0; i < count; ++i) {
        slots.phase[static_cast<std::size_t>(s)][i] = op.phase_acc >> kPhaseShift;
        op.phase_acc += op.increment;
        slots.att[static_cast<std::size_t>(s)][i] =
            static_cast<std::uint32_t>(take_attenuation(op, *rows.row[i]));
      }
    }
  }
}

// The YM3812: nine channels (six and the rhythm section), one mono sample.
template <bool kRhythm, bool kDelayed, bool kVoices>
void Chip::render(std::int16_t* out, std::size_t count, VoiceFrame* voices) {
  constexpr int kNormalChannels = kRhythm ? kBassDrumChannel : kChannels;
  // Each slot's envelope and phase over the run: those whose attenuation
  // is fixed for the run take it as it is.
  SlotPlan plan;
  plan.run_slots = (std::uint64_t{1} << kSlots) - 1;
  plan.fixed_slots = fixed_attenuation(count, plan.fixed_att);
  RunSlots slots;
  take_run_steps(plan, count, slots);
  for (std::size_t i = 0; i < count; ++i) {
    const RunSteps steps{slots, i};
    // Two sums, the modulators' and the carriers', as two chains of adds.
    std::int32_t modulators = 0;
    std::int32_t carriers = 0;
    // The channels do not depend on each other: all modulators first, then
    // all carriers, so that the chains of lookups from a modulator to its
    // carrier's output overlap.
    [&]<int... kC>(std::integer_sequence<int, kC...>) {
      const std::array<std::int32_t, kNormalChannels> heard = {
          run_modulator<kDelayed>(channels_[kC], slot_of_channel(kC, 0), steps)...};
      const auto mix = [&](int channel, const ChannelOutput& o) {
        modulators += o.modulator;
        carriers += o.carrier;
        if constexpr (kVoices) {
          voices[i].left[static_cast<std::size_t>(channel)] = o.modulator + o.carrier;
        }
      };
      (mix(kC, run_carrier(channels_[kC], slot_of_channel(kC, 1), steps, heard[kC])), ...);
    }
    (std::make_integer_sequence<int, kNormalChannels>{});
    if constexpr (kRhythm) {
      const RhythmOutput r = run_rhythm<ChipType::kYm3812, kDelayed>(steps);
      modulators += r.hihat + r.tomtom;
      carriers += r.bass + r.snare + r.cymbal;
      if constexpr (kVoices) {
        VoiceFrame& v = voices[i];
        v.left[kVoiceBassDrum] = r.bass;
        v.left[kVoiceSnare] = r.snare;
        v.left[kVoiceTomTom] = r.tomtom;
        v.left[kVoiceCymbal] = r.cymbal;
        v.left[kVoiceHiHat] = r.hihat;
      }
    } else {
      noise_ = noise_advance<noise_steps_per_sample(ChipType::kYm3812)>(noise_);
    }
    out[i] = saturate16(modulators + carriers);
    if constexpr (kVoices) voices[i].right = voices[i].left;
  }
}

// Samples up to the next point where per-chunk state changes: the tremolo
// step (every 64 samples, which also bounds the vibrato steps), the end of a
// CSM key pulse, or a timer 1 overflow that will start one.
std::size_t Chip::chunk_length(std::size_t count) const {
  std::size_t n = std::min<std::size_t>(
      count, kTremoloStepSamples - static_cast<std::size_t>(sample_ % kTremoloStepSamples));
  // A new tremolo depth bit: the value formed at the end of the next sample
  // differs from the one it uses.
  if (csm_pulse_ || tremolo_ != tremolo_eu(tremolo_pos_, tremolo_deep(rbd_))) return 1;
  if (csm_mode(r08_) && !rhythm_on() && timer1_.running()) {
    // The k-th tick falls at the end of sample (N | 3) + 4 (k - 1).
    const std::uint64_t first_tick = sample_ | ((1u << kTimer1TickShift) - 1);
    const std::uint64_t overflow =
        first_tick + ((timer1_.ticks_to_overflow() - 1) << kTimer1TickShift);
    n = std::min<std::size_t>(n, static_cast<std::size_t>(overflow - sample_ + 1));
  }
  return n;
}

void Chip::end_chunk(std::size_t samples) {
  const bool overflow1 = timer1_.advance(ticks_between(sample_, samples, kTimer1TickShift));
  timer2_.advance(ticks_between(sample_, samples, kTimer2TickShift));
  sample_ += samples;

  // CSM: a timer 1 overflow keys every channel on for one sample.
  // Uncertain in detail (OPL2 chip notes, section 2 "Status register and
  // timers"): on, then off again at once, is taken as one sample keyed.
  const bool pulse = overflow1 && csm_mode(r08_) && !rhythm_on();
  if (pulse != csm_pulse_) {
    csm_pulse_ = pulse;
    update_keys();
  }

  // The tremolo value is formed at the end of every sample, from P and the
  // depth bit as they stand then, and used in the next sample.
  if (sample_ % kTremoloStepSamples == 0) tremolo_pos_ = (tremolo_pos_ + 1) % kTremoloPositions;
  const std::int32_t trem = tremolo_eu(tremolo_pos_, tremolo_deep(rbd_));
  if (trem != tremolo_) {
    tremolo_ = trem;
    for (int s = first_slot(); s < end_slot(); ++s) refresh_attenuation(slot_op(s));
  }
  if (sample_ % kVibratoStepSamples == 0) {
    vibrato_pos_ = (vibrato_pos_ + 1) % kVibratoPositions;
    for (int s = first_slot(); s < end_slot(); ++s) update_operator(s);
  }
}

void Chip::generate(std::int16_t* out, std::size_t count) {
  if (type_ == ChipType::kYmf262) {
    generate_opl3<1>(out, count);  // side A
    return;
  }
  run(count, [&](std::size_t n) {
    if (rhythm_on()) {
      options_.delayed_modulator ? render<true, true>(out, n) : render<true, false>(out, n);
    } else {
      options_.delayed_modulator ? render<false, true>(out, n) : render<false, false>(out, n);
    }
    if (options_.dac_grain) std::transform(out, out + n, out, dac_grain);
    out += n;
  });
}

void Chip::generate_voices(std::int16_t* out, VoiceFrame* voices, std::size_t count) {
  if (type_ == ChipType::kYmf262) {
    generate_opl3<2, std::int16_t, true>(out, count, voices);
    return;
  }
  std::fill(voices, voices + count, VoiceFrame{});
  std::int16_t* mono = out;
  VoiceFrame* v = voices;
  run(count, [&](std::size_t n) {
    if (rhythm_on()) {
      options_.delayed_modulator ? render<true, true, true>(mono, n, v)
                                 : render<true, false, true>(mono, n, v);
    } else {
      options_.delayed_modulator ? render<false, true, true>(mono, n, v)
                                 : render<false, false, true>(mono, n, v);
    }
    if (options_.dac_grain) std::transform(mono, mono + n, mono, dac_grain);
    mono += n;
    v += n;
  });
  for (std::size_t i = count; i-- > 0;) {
    out[2 * i + 1] = out[i];
    out[2 * i] = out[i];
  }
}

ChannelView Chip::inspect_channel(int channel) const {
  const Channel& ch = channels_[channel];
  ChannelView view;
  view.key = ch.key;
  view.fnumber = fnumber(ch.ra0, ch.rb0);
  view.block = block(ch.rb0);
  if (type_ == ChipType::kYmf262) {
    for (int side = 0; side < 4; ++side) {
      if (sides_[channel][side] != 0)
        view.sides = static_cast<std::uint8_t>(view.sides | (1u << side));
    }
    const int k = channel % kChannels;
    if (k < 6) {
      const Pair& p = pairs_[pair_of_first_channel(k < 3 ? channel : channel - 3)];
      view.in_voice = k < 3 ? p.first_in_voice : p.second_in_voice;
    }
  } else {
    view.sides = 3;
  }
  return view;
}

void Chip::generate_shares(std::int32_t* out, std::size_t count) {
  if (type_ == ChipType::kYmf262) generate_opl3<2>(out, count);
}

void Chip::generate_stereo(std::int16_t* out, std::size_t count) {
  if (type_ == ChipType::kYmf262) {
    generate_opl3<2>(out, count);
    return;
  }
  // The mono samples into the first half, then spread from the end.
  generate(out, count);
  for (std::size_t i = count; i-- > 0;) {
    out[2 * i + 1] = out[i];
    out[2 * i] = out[i];
  }
}

void Chip::generate_sides(Sides* out, std::size_t count) {
  constexpr std::size_t kBlock = 256;
  std::array<std::int16_t, 4 * kBlock> frames;
  while (count > 0) {
    const std::size_t n = std::min(count, kBlock);
    if (type_ == ChipType::kYmf262) {
      generate_opl3<4>(frames.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        out[i] = Sides{frames[4 * i], frames[4 * i + 1], frames[4 * i + 2], frames[4 * i + 3]};
      }
    } else {
      generate(frames.data(), n);
      for (std::size_t i = 0; i < n; ++i) out[i] = Sides{frames[i], frames[i], 0, 0};
    }
    out += n;
    count -= n;
  }
}

// --- inspection ------------------------------------------------------------------

OperatorView Chip::inspect_operator(int slot) const {
  const Operator& op = slot_op(slot);
  OperatorView view;
  view.level_eu = op.level;
  view.state = op.state;
  view.phase_accumulator = op.phase_acc & kPhaseAccumulatorMask;
  view.increment = op.increment;
  view.base_attenuation_eu = op.att_base;
  std::copy(op.rate.begin(), op.rate.end(), view.rate.begin());
  view.output = op.out1;
  view.key = op.key;
  return view;
}

ClockView Chip::inspect_clock() const {
  return ClockView{sample_,
                   static_cast<int>(clock_.parity),
                   clock_.counter,
                   static_cast<int>(clock_.z),
                   static_cast<int>(clock_.l),
                   tremolo_pos_,
                   tremolo_,
                   vibrato_pos_,
                   noise_};
}

}  // namespace opl
