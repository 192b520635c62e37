#include "opl/chip.h"

#include <algorithm>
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

constexpr int kBassDrumChannel = 6;
constexpr int kBassDrumModulatorSlot = 12;
constexpr int kBassDrumCarrierSlot = 15;
constexpr int kHiHatSlot = 13;
constexpr int kTomSlot = 14;
constexpr int kSnareSlot = 16;
constexpr int kCymbalSlot = 17;

// Noise steps before a slot's read: one per earlier slot in the pass, each
// after its slot's read. The YM3812 runs 18 slots a sample; the OPL3 runs
// 36, its second bank's too, also in its OPL2-compatible mode.
// Uncertain for the YM3812 (OPL2 chip notes, section 7 "Noise"): the die of
// the OPL3 steps once per slot. One voice cannot tell 18 from 36 (it reads
// the same sequence from another start), so 18, one per slot, is kept.
constexpr int noise_steps_per_sample(ChipType type) {
  return type == ChipType::kYmf262 ? 2 * kSlots : kSlots;
}
constexpr int kNoiseStepsToHiHat = kHiHatSlot;                    // 13
constexpr int kNoiseStepsHiHatToSnare = kSnareSlot - kHiHatSlot;  // 3
constexpr int noise_steps_after_snare(ChipType type) {
  return noise_steps_per_sample(type) - kSnareSlot;  // 2, or 20 on the OPL3
}

// OPL3, side latch timing: sides A and C take their sums between slots 14
// and 15 of the pass, B and D between slots 32 and 33. A sum reads each
// slot's output as it stands then: this pass's for the slots before the
// point, the last pass's for those after it.
constexpr bool late_for_a(int slot) {
  return slot >= 15;
}
constexpr bool late_for_b(int slot) {
  return slot >= 33;
}

constexpr std::uint32_t bit(std::uint32_t v, int n) {
  return (v >> n) & 1u;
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

void Chip::update_keys() {
  const int rhythm = rhythm_on() ? rhythm_keys(rbd_) : 0;
  for (int s = 0; s < slot_count(); ++s) {
    const bool channel_key = channels_[channel_of(s)].key;
    Operator& op = slot_op(s);
    const bool key = channel_key || (rhythm & rhythm_key_of_slot(s)) != 0 || csm_pulse_;
    keys_changed_ = keys_changed_ || key != op.key;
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

// --- one operator slot ------------------------------------------------------------

// The attenuation this sample's output uses, in log units, from the level as
// it stands; then one envelope step. The key is on in ATTACK, DECAY and
// SUSTAIN and off in RELEASE here: the samples in which a key changes are
// put right by apply_key_changes.
[[gnu::always_inline]] inline std::int32_t Chip::take_attenuation(Operator& op,
                                                                  const EnvelopeRow& env) {
  const std::int32_t start = op.level;
  const std::int32_t att = 8 * start + op.att_log;
  if (op.state == EnvelopeState::kAttack) [[unlikely]] {
    if (start == 0) {
      set_state(op, EnvelopeState::kDecay);
    } else {
      op.level = attack_step(start, env.shifts[op.attack_step_rate]);
    }
  } else if ((start >> 4) == op.decay_point) [[unlikely]] {
    // The end of the decay: an equality test, so a level already past the
    // point decays on. No step, but the floor.
    set_state(op, EnvelopeState::kSustain);
    op.level = start >= kLevelFloor ? kLevelSilent : start;
  } else {
    // Outside the attack, a level from 504 on jumps to silence.
    op.level = start >= kLevelFloor ? kLevelSilent : start + env.steps[op.env_rate];
  }
  return att;
}

// This sample's phase (its low 10 bits); then the increment is added.
[[gnu::always_inline]] inline std::uint32_t Chip::take_phase(Operator& op) {
  const std::uint32_t phase = op.phase_acc >> kPhaseShift;
  op.phase_acc += op.increment;
  return phase;
}

// Which operators see a key change in the next sample, with their level and
// state before it.
bool Chip::find_key_changes(KeyChanges& changes) const {
  bool any = false;
  for (int s = 0; s < slot_count(); ++s) {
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
  for (int s = 0; s < slot_count(); ++s) {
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

// A channel's modulator slot with its feedback. Returns the modulator
// output the carrier (FM) or the mix (additive) takes this sample.
// attenuation(slot, op) gives this sample's attenuation and takes the
// envelope step (take_attenuation, or a fixed value where the loop knows
// the envelope does not move).
template <bool kDelayed, typename Attenuation, bool kFeedback>
[[gnu::always_inline]] inline std::int32_t Chip::run_modulator(Channel& ch, int slot,
                                                               Attenuation&& attenuation) {
  Operator& mod = ch.op[0];
  // Feedback from the modulator's two previous outputs (none when the
  // caller knows FB is 0).
  const std::int32_t fb = kFeedback ? ((mod.out1 + mod.out2) >> ch.fb_shift) & ch.fb_mask : 0;
  const std::int32_t att = attenuation(slot, mod);
  const std::uint32_t phase = take_phase(mod);
  const std::int32_t m = wave_output_log(mod.wave[(phase + fb) & kPhaseMask], att);
  // The slot's output of the last sample, whichever voice made it (the
  // hi-hat and the tom-tom in rhythm mode are these slots too).
  const std::int32_t previous = mod.out1;
  mod.out2 = mod.out1;
  mod.out1 = m;
  return kDelayed ? previous : m;
}

// The carrier slot, with the modulator's output as its phase input in FM.
template <typename Attenuation>
[[gnu::always_inline]] inline Chip::ChannelOutput Chip::run_carrier(Channel& ch, int slot,
                                                                    Attenuation&& attenuation,
                                                                    std::int32_t heard) {
  Operator& car = ch.op[1];
  const std::int32_t att = attenuation(slot, car);
  const std::uint32_t phase = take_phase(car);
  const std::int32_t c =
      wave_output_log(car.wave[(phase + (heard & ch.fm_mask)) & kPhaseMask], att);
  car.out1 = c;
  return ChannelOutput{c, heard & ch.add_mask};
}

// Channels 6-8 in rhythm mode, slots 12-17 in order, with the noise register
// stepping once per slot.
template <ChipType kType, bool kDelayed, typename Attenuation>
[[gnu::always_inline]] inline Chip::RhythmOutput Chip::run_rhythm(Attenuation&& attenuation) {
  // BD: a normal two-operator voice of which only operator 2 is heard.
  Channel& bd = channels_[kBassDrumChannel];
  const std::int32_t bass =
      run_carrier(bd, kBassDrumCarrierSlot, attenuation,
                  run_modulator<kDelayed>(bd, kBassDrumModulatorSlot, attenuation))
          .carrier;

  const auto emit = [](Operator& op, std::uint32_t phase, std::int32_t att) {
    const std::int32_t out = wave_output_log(op.wave[phase & kPhaseMask], att);
    op.out2 = op.out1;
    op.out1 = out;
    return out;
  };

  // HH (slot 13): sees the cymbal phase bits of the previous sample.
  noise_ = noise_advance<kNoiseStepsToHiHat>(noise_);
  Operator& hh = slot_op(kHiHatSlot);
  const std::int32_t hh_att = attenuation(kHiHatSlot, hh);
  const std::uint32_t h = take_phase(hh);
  // Uncertain (OPL2 chip notes, section 7): an older software model, not
  // from the die, has X = (h2 ^ h7) | h3 | (c3 ^ c5) and 100h in the cymbal
  // phase; these are the die's.
  const auto mix_bits = [h](std::uint32_t c) {
    return (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(c, 5)) | (bit(c, 3) ^ bit(c, 5));
  };
  const std::uint32_t x_hh = mix_bits(cymbal_phase_);
  const std::uint32_t hh_phase = 512 * x_hh + ((x_hh ^ noise_bit(noise_)) ? 0xD0u : 0x34u);
  const std::int32_t hihat = emit(hh, hh_phase, hh_att);

  // TOM (slot 14): its own phase, no modulation and no feedback.
  Operator& tom = slot_op(kTomSlot);
  const std::int32_t tom_att = attenuation(kTomSlot, tom);
  const std::int32_t tomtom = emit(tom, take_phase(tom), tom_att);

  // SD (slot 16): from HH's bit 8 and the noise.
  noise_ = noise_advance<kNoiseStepsHiHatToSnare>(noise_);
  Operator& sd = slot_op(kSnareSlot);
  const std::int32_t sd_att = attenuation(kSnareSlot, sd);
  take_phase(sd);  // runs, unheard
  const std::uint32_t h8 = bit(h, 8);
  const std::int32_t snare = emit(sd, 512 * h8 + 256 * (h8 ^ noise_bit(noise_)), sd_att);

  // TC (slot 17): its own phase bits of this sample, latched for the next HH.
  Operator& tc = slot_op(kCymbalSlot);
  const std::int32_t tc_att = attenuation(kCymbalSlot, tc);
  cymbal_phase_ = take_phase(tc) & kPhaseMask;
  const std::int32_t cymbal = emit(tc, 512 * mix_bits(cymbal_phase_) + 0x80u, tc_att);
  noise_ = noise_advance<noise_steps_after_snare(kType)>(noise_);

  // Each rhythm voice is mixed at double amplitude.
  return RhythmOutput{2 * bass, 2 * hihat, 2 * tomtom, 2 * snare, 2 * cymbal};
}

// --- the sample loops ------------------------------------------------------------

// The YM3812: nine channels (six and the rhythm section), one mono sample.
template <bool kRhythm, bool kDelayed>
void Chip::render(std::int16_t* out, std::size_t count) {
  constexpr int kNormalChannels = kRhythm ? kBassDrumChannel : kChannels;
  // The envelope clock, kept in registers over the run.
  EnvelopeClock clock = clock_;
  for (std::size_t i = 0; i < count; ++i) {
    const EnvelopeRow& env = clock.row();
    const auto attenuation = [&env](int, Operator& op) __attribute__((always_inline)) {
      return take_attenuation(op, env);
    };
    // Two sums, the modulators' and the carriers', as two chains of adds.
    std::int32_t modulators = 0;
    std::int32_t carriers = 0;
    // The channels do not depend on each other: all modulators first, then
    // all carriers, so that the chains of lookups from a modulator to its
    // carrier's output overlap.
    [&]<int... kC>(std::integer_sequence<int, kC...>) {
      const std::array<std::int32_t, kNormalChannels> heard = {
          run_modulator<kDelayed>(channels_[kC], slot_of_channel(kC, 0), attenuation)...};
      const auto mix = [&](const ChannelOutput& o) {
        modulators += o.modulator;
        carriers += o.carrier;
      };
      (mix(run_carrier(channels_[kC], slot_of_channel(kC, 1), attenuation, heard[kC])), ...);
    }
    (std::make_integer_sequence<int, kNormalChannels>{});
    if constexpr (kRhythm) {
      const RhythmOutput r = run_rhythm<ChipType::kYm3812, kDelayed>(attenuation);
      modulators += r.hihat + r.tomtom;
      carriers += r.bass + r.snare + r.cymbal;
    } else {
      noise_ = noise_advance<noise_steps_per_sample(ChipType::kYm3812)>(noise_);
    }
    out[i] = saturate16(modulators + carriers);
    clock.advance();
  }
  clock_ = clock;
}

// OPL3: whether channel c plays in one of the `joined` pairs.
constexpr bool in_any_pair(int c, unsigned joined) {
  const int k = c % kChannels;
  if (k >= 6) return false;
  return (joined >> pair_of_first_channel(k < 3 ? c : c - 3) & 1u) != 0;
}

// OPL3: channel c as a channel of its own or the first of a pair, not a
// rhythm channel.
template <bool kRhythm>
constexpr bool two_op_channel(int c) {
  return !(kRhythm && c >= kBassDrumChannel && c < kChannels);
}

// The OPL3: 18 channels, the four-operator pairs among them, the rhythm
// section in the first bank; the four sides' sums of each sample, before
// they saturate.
template <bool kRhythm, bool kPairs, bool kLatch>
void Chip::render_opl3(SideLanes* out, std::size_t count) {
  // The rates at which a level moves somewhere in this run.
  std::uint64_t stepping = 0;
  EnvelopeClock ahead = clock_;
  for (std::size_t n = 0; n < count; ++n) {
    stepping |= ahead.stepping_rates();
    ahead.advance();
  }
  // Operators whose attenuation is fixed for the whole run. Nothing keys an
  // operator within a run (key changes are samples of their own) and the
  // TL, KSL and tremolo parts change only between runs. Outside the attack
  // and off its sustain point, an operator at 511 stays there, and one
  // below the floor whose rate takes no step in the run keeps its level:
  // neither changes level or state, and the attenuation of the first
  // sample serves them all.
  std::uint64_t held_slots = 0;
  std::array<std::int32_t, kOpl3Slots> held_att{};
  for (int c = 0; c < kOpl3Channels; ++c) {
    for (int o = 0; o < 2; ++o) {
      const Operator& op = channels_[c].op[o];
      const bool still = op.level == kLevelSilent ||
                         (op.level < kLevelFloor && (stepping >> op.env_rate & 1u) == 0);
      if (op.state != EnvelopeState::kAttack && (op.level >> 4) != op.decay_point && still) {
        const int s = slot_of(c, o);
        held_slots |= std::uint64_t{1} << s;
        held_att[static_cast<std::size_t>(s)] = 8 * op.level + op.att_log;
      }
    }
  }
  // A chip rendering one bank of a split render leaves out the other's
  // channels and voices (bank 1 has no rhythm section).
  const unsigned banks = options_.banks;
  const unsigned bank_channels =
      ((banks & 1u) != 0 ? 0x001FFu : 0u) | ((banks & 2u) != 0 ? 0x3FE00u : 0u);
  const unsigned bank_pairs = ((banks & 1u) != 0 ? 0x07u : 0u) | ((banks & 2u) != 0 ? 0x38u : 0u);
  // The pairs rendered as voices (either channel wired into one), and among
  // them those wired into it by half.
  const unsigned joined = voice_pairs() & bank_pairs;
  const unsigned half_joined = joined & ~four_op_pairs();
  const bool rhythm_here = kRhythm && (banks & 1u) != 0;
  unsigned feedback_channels = 0;
  for (int c = 0; c < kOpl3Channels; ++c) {
    if (channels_[c].fb_mask != 0) feedback_channels |= 1u << c;
  }
  // Two-operator channels whose outputs cannot change in the run: both
  // operators held, neither phase moving (increment 0), and the sample the
  // run starts with giving the outputs the last two samples gave. Each
  // sample of the run then gives the same; they take no work but their
  // share of the sides, and their state stays as it is.
  unsigned voice_channels = 0;  // those in the joined pairs
  for (int c = 0; c < kOpl3Channels; ++c) {
    if (in_any_pair(c, joined)) voice_channels |= 1u << c;
  }
  unsigned frozen_channels = 0;
  SideLanes frozen_sums{};
  for (int c = 0; c < kOpl3Channels; ++c) {
    if (!two_op_channel<kRhythm>(c) || ((voice_channels | ~bank_channels) >> c & 1u) != 0) {
      continue;
    }
    const Channel& ch = channels_[c];
    const Operator& mod = ch.op[0];
    const Operator& car = ch.op[1];
    const int mod_slot = slot_of(c, 0);
    const int car_slot = slot_of(c, 1);
    if ((held_slots >> mod_slot & held_slots >> car_slot & 1u) == 0 || mod.increment != 0 ||
        car.increment != 0 || mod.out1 != mod.out2) {
      continue;
    }
    const std::int32_t fb = ((mod.out1 + mod.out2) >> ch.fb_shift) & ch.fb_mask;
    const std::int32_t m =
        wave_output_log(mod.wave[((mod.phase_acc >> kPhaseShift) + fb) & kPhaseMask],
                        held_att[static_cast<std::size_t>(mod_slot)]);
    const std::int32_t carrier =
        wave_output_log(car.wave[((car.phase_acc >> kPhaseShift) + (m & ch.fm_mask)) & kPhaseMask],
                        held_att[static_cast<std::size_t>(car_slot)]);
    if (m != mod.out1 || carrier != car.out1) continue;
    frozen_channels |= 1u << c;
    const std::int32_t out_c = carrier + (m & ch.add_mask);
    frozen_sums += SideLanes{out_c, out_c, out_c, out_c} & sides_[c];
  }
  // The two-operator passes leave out the frozen channels and those that
  // play in the voices.
  const unsigned skip_channels = frozen_channels | voice_channels | ~bank_channels;
  SideLanes latched_bd = latched_bd_;
  EnvelopeClock clock = clock_;
  for (std::size_t i = 0; i < count; ++i) {
    const EnvelopeRow& env = clock.row();
    // The sums of this pass: channel outputs, with the connections, the
    // rhythm mode and the side bits as they stand, formed for A and C from
    // the slot outputs as they stand at their point in the pass (for_a),
    // for B and D at theirs (for_b).
    SideLanes sums = frozen_sums;
    const auto add =
        [&, this ](int c, std::int32_t for_a, std::int32_t for_b) __attribute__((always_inline)) {
      sums += SideLanes{for_a, for_b, for_a, for_b} & sides_[c];
    };
    // This sample's attenuation of a slot, and its envelope step.
    const auto attenuation = [&](int slot, Operator& op) __attribute__((always_inline)) {
      if ((held_slots >> slot & 1u) != 0) return held_att[static_cast<std::size_t>(slot)];
      return take_attenuation(op, env);
    };
    // One operator's output this sample.
    const auto operate = [&](int slot, Operator& op, std::int32_t modulation)
        __attribute__((always_inline)) {
      const std::int32_t att = attenuation(slot, op);
      const std::uint32_t phase = take_phase(op);
      return wave_output_log(op.wave[(phase + modulation) & kPhaseMask], att);
    };
    const auto voice_step = [&](int slot, Operator& op, std::int32_t modulation)
        __attribute__((always_inline)) {
      const std::int32_t o = operate(slot, op, modulation);
      op.out2 = op.out1;
      op.out1 = o;
      return o;
    };
    // The channels and voices do not depend on each other: the loop runs
    // in four stages so that the chains of lookups within them overlap.
    // A four-operator voice (slots n, n + 3, n + 6, n + 9, each modulating
    // the next where the connection says so, in the same sample) takes one
    // operator a stage; a two-operator channel its modulator in the second
    // and its carrier in the third. op1 takes the first channel's feedback;
    // op3 has none.
    [&]<int... kP>(std::integer_sequence<int, kP...>) __attribute__((always_inline)) {
      // A voice's outputs, each written in its stage before the next reads it.
      std::array<std::int32_t, kFourOpPairs> o1;
      std::array<std::int32_t, kFourOpPairs> o2;
      std::array<std::int32_t, kFourOpPairs> o3;
      std::array<std::int32_t, kOpl3Channels> heard{};
      const auto voice = [&](auto pair, int stage) __attribute__((always_inline)) {
        constexpr int p = decltype(pair)::value;
        constexpr int kFirst = first_channel_of_pair(p);
        constexpr int kSecond = kFirst + 3;
        if (!kPairs || (joined >> p & 1u) == 0) return;
        const Pair& v = pairs_[p];
        Channel& first = channels_[kFirst];
        Channel& second = channels_[kSecond];
        switch (stage) {
          case 1:
            o1[p] = run_modulator<false>(first, slot_of(kFirst, 0), attenuation);
            return;
          case 2:
            o2[p] = voice_step(slot_of(kFirst, 1), first.op[1], o1[p] & v.m12);
            return;
          case 3: {
            std::int32_t modulation = o2[p] & v.m23;
            if ((half_joined >> p & 1u) != 0) {
              // The second channel wired alone: op3 is its modulator.
              const Operator& op3 = second.op[0];
              modulation += ((op3.out1 + op3.out2) >> second.fb_shift) & second.fb_mask & v.f3;
            }
            o3[p] = voice_step(slot_of(kSecond, 0), second.op[0], modulation);
            return;
          }
          default: {
            const std::int32_t o4 = voice_step(slot_of(kSecond, 1), second.op[1], o3[p] & v.m34);
            // The voice is counted on the second channel, with its sides;
            // a first channel wired alone is heard on its own. The slots
            // lie on one side of each latch point.
            const std::int32_t now = (o1[p] & v.h1) + (o2[p] & v.h2) + (o3[p] & v.h3) + o4;
            const std::int32_t first_now = (o1[p] & v.g1) + (o2[p] & v.g2);
            static_assert(!late_for_b(slot_of(kSecond, 1)));
            const bool half = (half_joined >> p & 1u) != 0;
            if constexpr (kLatch && late_for_a(slot_of(kFirst, 0))) {
              // The last pass's outputs (out2 now holds them).
              const std::int32_t before = (first.op[0].out2 & v.h1) + (first.op[1].out2 & v.h2) +
                                          (second.op[0].out2 & v.h3) + second.op[1].out2;
              add(kSecond, before, now);
              if (half)
                add(kFirst, (first.op[0].out2 & v.g1) + (first.op[1].out2 & v.g2), first_now);
            } else {
              add(kSecond, now, now);
              if (half) add(kFirst, first_now, first_now);
            }
          }
        }
      };
      (voice(std::integral_constant<int, kP>{}, 1), ...);
      (voice(std::integral_constant<int, kP>{}, 2), ...);
      [&]<int... kC>(std::integer_sequence<int, kC...>) __attribute__((always_inline)) {
        const auto modulator = [&](auto index) __attribute__((always_inline)) {
          constexpr int c = decltype(index)::value;
          if constexpr (two_op_channel<kRhythm>(c)) {
            if ((skip_channels >> c & 1u) != 0) return;
            Channel& ch = channels_[c];
            heard[c] = (feedback_channels >> c & 1u) != 0
                           ? run_modulator<false>(ch, slot_of(c, 0), attenuation)
                           : run_modulator<false, decltype(attenuation)&, false>(ch, slot_of(c, 0),
                                                                                 attenuation);
          }
        };
        (modulator(std::integral_constant<int, kC>{}), ...);
        (voice(std::integral_constant<int, kP>{}, 3), ...);
        const auto carrier = [&](auto index) __attribute__((always_inline)) {
          constexpr int c = decltype(index)::value;
          if constexpr (two_op_channel<kRhythm>(c)) {
            if ((skip_channels >> c & 1u) != 0) return;
            Channel& ch = channels_[c];
            const std::int32_t carrier_before = ch.op[1].out1;
            const ChannelOutput o = run_carrier(ch, slot_of(c, 1), attenuation, heard[c]);
            constexpr int kMod = slot_of(c, 0);
            constexpr int kCar = slot_of(c, 1);
            if constexpr (kLatch && (late_for_a(kCar) || late_for_b(kCar))) {
              // The modulator's output of the last pass is its out2 now.
              const std::int32_t modulator_before = ch.op[0].out2 & ch.add_mask;
              const auto formed = [&](bool mod_late, bool car_late) {
                return (car_late ? carrier_before : o.carrier) +
                       (mod_late ? modulator_before : o.modulator);
              };
              add(c, formed(late_for_a(kMod), late_for_a(kCar)),
                  formed(late_for_b(kMod), late_for_b(kCar)));
            } else {
              add(c, o.carrier + o.modulator, o.carrier + o.modulator);
            }
          }
        };
        (carrier(std::integral_constant<int, kC>{}), ...);
      }
      (std::make_integer_sequence<int, kOpl3Channels>{});
      (voice(std::integral_constant<int, kP>{}, 4), ...);
    }
    (std::make_integer_sequence<int, kFourOpPairs>{});
    if (rhythm_here) {
      // BD, SD and TC (slots 15-17) reach A and C with their outputs of the
      // last pass: BD's carrier keeps one output, SD and TC two.
      const std::int32_t bass_before = 2 * channels_[kBassDrumChannel].op[1].out1;
      const RhythmOutput r = run_rhythm<ChipType::kYmf262, false>(attenuation);
      if constexpr (kLatch) {
        const std::int32_t snare_before = 2 * slot_op(kSnareSlot).out2;
        const std::int32_t cymbal_before = 2 * slot_op(kCymbalSlot).out2;
        add(kBassDrumChannel, bass_before, r.bass);
        add(kBassDrumChannel + 1, r.hihat + snare_before, r.hihat + r.snare);
        add(kBassDrumChannel + 2, r.tomtom + cymbal_before, r.tomtom + r.cymbal);
      } else {
        add(kBassDrumChannel, r.bass, r.bass);
        add(kBassDrumChannel + 1, r.hihat + r.snare, r.hihat + r.snare);
        add(kBassDrumChannel + 2, r.tomtom + r.cymbal, r.tomtom + r.cymbal);
      }
    } else {
      noise_ = noise_advance<noise_steps_per_sample(ChipType::kYmf262)>(noise_);
    }

    SideLanes sides = sums;
    if constexpr (kLatch) {
      // A and C leave now; B and D, taken late in the pass, with the next
      // sample.
      constexpr SideLanes kAc = {-1, 0, -1, 0};
      sides = (sums & kAc) | (latched_bd & ~kAc);
      latched_bd = sums;
    }
    out[i] = sides;
    clock.advance();
  }
  latched_bd_ = latched_bd;
  clock_ = clock;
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
    for (int s = 0; s < slot_count(); ++s) refresh_attenuation(slot_op(s));
  }
  if (sample_ % kVibratoStepSamples == 0) {
    vibrato_pos_ = (vibrato_pos_ + 1) % kVibratoPositions;
    for (int s = 0; s < slot_count(); ++s) update_operator(s);
  }
}

// Renders `count` samples in chunks: a sample in which a key changes alone,
// then runs up to the next point where per-chunk state changes.
// render_chunk(n) renders the next n samples.
template <typename Render>
void Chip::run(std::size_t count, Render&& render_chunk) {
  KeyChanges changes;
  while (count > 0) {
    // Only a key write makes a change for the next sample to see.
    const bool keys = keys_changed_ && find_key_changes(changes);
    keys_changed_ = false;
    const std::size_t n = keys ? 1 : chunk_length(count);
    render_chunk(n);
    if (keys) apply_key_changes(changes);
    end_chunk(n);
    count -= n;
  }
}

template <int kStride, typename Sample>
void Chip::generate_opl3(Sample* out, std::size_t count) {
  run(count, [&](std::size_t n) {
    // The loop for this run's rhythm mode, pairs and side timing, into the
    // sides' sums; a run is at most a tremolo step long.
    std::array<SideLanes, kTremoloStepSamples> sums;
    const auto pick = [&](auto rhythm, auto pairs, auto latch) {
      render_opl3<decltype(rhythm)::value, decltype(pairs)::value, decltype(latch)::value>(
          sums.data(), n);
    };
    const auto with_latch = [&](auto rhythm, auto pairs) {
      if (options_.side_latch_timing) {
        pick(rhythm, pairs, std::true_type{});
      } else {
        pick(rhythm, pairs, std::false_type{});
      }
    };
    const auto with_pairs = [&](auto rhythm) {
      if (voice_pairs() != 0) {
        with_latch(rhythm, std::true_type{});
      } else {
        with_latch(rhythm, std::false_type{});
      }
    };
    if (rhythm_on()) {
      with_pairs(std::true_type{});
    } else {
      with_pairs(std::false_type{});
    }
    // Each side saturated on its own (or, for a chip's share of a split
    // render, the plain sums).
    // Uncertain in detail (OPL3 chip notes, section 5 "Mix and clipping");
    // the DAC's own rounding (section 5) is an option.
    for (std::size_t i = 0; i < n; ++i) {
      for (int k = 0; k < kStride; ++k) {
        if constexpr (std::is_same_v<Sample, std::int16_t>) {
          const std::int16_t v = saturate16(sums[i][k]);
          out[i * kStride + static_cast<std::size_t>(k)] = options_.dac_grain ? dac_grain(v) : v;
        } else {
          out[i * kStride + static_cast<std::size_t>(k)] = sums[i][k];
        }
      }
    }
    out += n * kStride;
  });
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
