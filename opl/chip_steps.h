// The per-slot steps both sample loops share (envelope, phase, output,
// feedback, the rhythm voices) and the fixed points of the pass, for the
// files of the synthesizer itself (chip.cpp, opl3_loop.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "opl/chip.h"
#include "opl/noise.h"
#include "opl/phase.h"

namespace opl {
namespace {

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
constexpr int kNoiseStepsToHiHat = kHiHatSlot;  // 13
constexpr int kNoiseStepsToSnare = kSnareSlot;  // 16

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

inline constexpr Chip::ChannelSlots Chip::kChannelSlots = [] {
  ChannelSlots t{};
  for (int c = 0; c < kOpl3Channels; ++c)
    for (int o = 0; o < 2; ++o) t[c][o] = static_cast<std::uint8_t>(slot_of(c, o));
  return t;
}();

// --- one operator slot ------------------------------------------------------------

// The attenuation this sample's output uses, in log units, from the level as
// it stands; then one envelope step. The key is on in ATTACK, DECAY and
// SUSTAIN and off in RELEASE here: the samples in which a key changes are
// put right by apply_key_changes.
[[gnu::always_inline]] inline std::int32_t Chip::take_attenuation(Operator& op,
                                                                  const EnvelopeRow& env) {
  const std::int32_t start = op.level;
  const std::int32_t att = 8 * start + op.att_log;
  if (op.state == EnvelopeState::kAttack || (start >> 4) == op.decay_point) [[unlikely]] {
    // The rare steps out of line, so that the loops stay small.
    envelope_edge(op, env);
  } else {
    // Outside the attack, a level from 504 on jumps to silence.
    op.level = start >= kLevelFloor ? kLevelSilent : start + env.steps[op.env_rate];
  }
  return att;
}

// A slot's attenuation and phase in each sample of the run.
struct Chip::RunSteps {
  const RunSlots& slots;
  std::size_t i;

  [[gnu::always_inline]] std::uint32_t attenuation(int slot) const {
    return slots.att[static_cast<std::size_t>(slot)][i];
  }
  [[gnu::always_inline]] std::uint32_t phase(int slot) const {
    return slots.phase[static_cast<std::size_t>(slot)][i];
  }
};

// A channel's modulator slot with its feedback. Returns the modulator
// output the carrier (FM) or the mix (additive) takes this sample.
// steps.attenuation(slot) and steps.phase(slot) give this sample's
// attenuation and phase, as take_run_steps worked them out for the run
// (RunSteps).
template <bool kDelayed, typename Steps>
[[gnu::always_inline]] inline std::int32_t Chip::run_modulator(Channel& ch, int slot,
                                                               Steps&& steps) {
  Operator& mod = ch.op[0];
  // Feedback from the modulator's two previous outputs.
  const std::int32_t fb = ((mod.out1 + mod.out2) >> ch.fb_shift) & ch.fb_mask;
  const std::uint32_t att = steps.attenuation(slot);
  const std::uint32_t phase = steps.phase(slot);
  const std::int32_t m = wave_output_log(mod.wave[(phase + fb) & kPhaseMask], att);
  // The slot's output of the last sample, whichever voice made it (the
  // hi-hat and the tom-tom in rhythm mode are these slots too).
  const std::int32_t previous = mod.out1;
  mod.out2 = mod.out1;
  mod.out1 = m;
  return kDelayed ? previous : m;
}

// The carrier slot, with the modulator's output as its phase input in FM.
template <typename Steps>
[[gnu::always_inline]] inline Chip::ChannelOutput Chip::run_carrier(Channel& ch, int slot,
                                                                    Steps&& steps,
                                                                    std::int32_t heard) {
  Operator& car = ch.op[1];
  const std::uint32_t att = steps.attenuation(slot);
  const std::uint32_t phase = steps.phase(slot);
  const std::int32_t c =
      wave_output_log(car.wave[(phase + (heard & ch.fm_mask)) & kPhaseMask], att);
  car.out1 = c;
  return ChannelOutput{c, heard & ch.add_mask};
}

// Channels 6-8 in rhythm mode, slots 12-17 in order. The noise register
// steps once per slot, each step after its slot's read: HH and SD read the
// bits those steps bring down, and the sample's steps are taken at its end.
template <ChipType kType, bool kDelayed, typename Steps>
[[gnu::always_inline]] inline Chip::RhythmOutput Chip::run_rhythm(Steps&& steps) {
  // BD: a normal two-operator voice of which only operator 2 is heard.
  Channel& bd = channels_[kBassDrumChannel];
  const std::int32_t bass = run_carrier(bd, kBassDrumCarrierSlot, steps,
                                        run_modulator<kDelayed>(bd, kBassDrumModulatorSlot, steps))
                                .carrier;

  const auto emit = [](Operator& op, std::uint32_t phase, std::uint32_t att) {
    const std::int32_t out = wave_output_log(op.wave[phase & kPhaseMask], att);
    op.out2 = op.out1;
    op.out1 = out;
    return out;
  };

  // HH (slot 13): sees the cymbal phase bits of the previous sample.
  Operator& hh = slot_op(kHiHatSlot);
  const std::uint32_t hh_att = steps.attenuation(kHiHatSlot);
  const std::uint32_t h = steps.phase(kHiHatSlot);
  // Uncertain (OPL2 chip notes, section 7): an older software model, not
  // from the die, has X = (h2 ^ h7) | h3 | (c3 ^ c5) and 100h in the cymbal
  // phase; these are the die's.
  const auto mix_bits = [h](std::uint32_t c) {
    return (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(c, 5)) | (bit(c, 3) ^ bit(c, 5));
  };
  const std::uint32_t x_hh = mix_bits(cymbal_phase_);
  const std::uint32_t hh_phase =
      512 * x_hh + ((x_hh ^ noise_bit_after(noise_, kNoiseStepsToHiHat)) ? 0xD0u : 0x34u);
  const std::int32_t hihat = emit(hh, hh_phase, hh_att);

  // TOM (slot 14): its own phase, no modulation and no feedback.
  Operator& tom = slot_op(kTomSlot);
  const std::uint32_t tom_att = steps.attenuation(kTomSlot);
  const std::int32_t tomtom = emit(tom, steps.phase(kTomSlot), tom_att);

  // SD (slot 16): from HH's bit 8 and the noise.
  Operator& sd = slot_op(kSnareSlot);
  const std::uint32_t sd_att = steps.attenuation(kSnareSlot);
  // (Its own phase runs, unheard.)
  const std::uint32_t h8 = bit(h, 8);
  const std::int32_t snare =
      emit(sd, 512 * h8 + 256 * (h8 ^ noise_bit_after(noise_, kNoiseStepsToSnare)), sd_att);

  // TC (slot 17): its own phase bits of this sample, latched for the next HH.
  Operator& tc = slot_op(kCymbalSlot);
  const std::uint32_t tc_att = steps.attenuation(kCymbalSlot);
  cymbal_phase_ = steps.phase(kCymbalSlot) & kPhaseMask;
  const std::int32_t cymbal = emit(tc, 512 * mix_bits(cymbal_phase_) + 0x80u, tc_att);
  noise_ = noise_advance<noise_steps_per_sample(kType)>(noise_);

  // Each rhythm voice is mixed at double amplitude.
  return RhythmOutput{2 * bass, 2 * hihat, 2 * tomtom, 2 * snare, 2 * cymbal};
}

// Renders `count` samples in chunks: a sample in which a key changes alone,
// then runs up to the next point where per-chunk state changes.
// render_chunk(n) renders the next n samples.
template <typename Render>
inline void Chip::run(std::size_t count, Render&& render_chunk) {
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

// The operators this chip renders whose attenuation is fixed for a run of
// `count` samples (bit s: slot s), with that attenuation in att[s]; none
// for a short run.
[[gnu::always_inline]] inline std::uint64_t Chip::fixed_attenuation(
    std::size_t count, std::array<std::int32_t, kOpl3Slots>& att) const {
  std::uint64_t fixed = 0;
  if (count < kShortRun) return fixed;
  // The rates at which a level moves somewhere in this run.
  const std::uint64_t stepping = clock_.stepping_rates_over(count);
  // Operators whose attenuation is fixed for the whole run. Nothing keys an
  // operator within a run (key changes are samples of their own) and the
  // TL, KSL and tremolo parts change only between runs. Outside the attack
  // and off its sustain point, an operator at 511 stays there, and one
  // below the floor whose rate takes no step in the run keeps its level:
  // neither changes level or state, and the attenuation of the first
  // sample serves them all.
  for (int c = first_channel(); c < end_channel(); ++c) {
    for (int o = 0; o < 2; ++o) {
      const Operator& op = channels_[c].op[o];
      const bool still = op.level == kLevelSilent ||
                         (op.level < kLevelFloor && (stepping >> op.env_rate & 1u) == 0);
      if (op.state != EnvelopeState::kAttack && (op.level >> 4) != op.decay_point && still) {
        const int s = kChannelSlots[static_cast<std::size_t>(c)][static_cast<std::size_t>(o)];
        fixed |= std::uint64_t{1} << s;
        att[static_cast<std::size_t>(s)] = 8 * op.level + op.att_log;
      }
    }
  }
  return fixed;
}

}  // namespace opl
