// The OPL3's sample loop: 18 channels, the four-operator voices among
// them, the rhythm section in the first bank, the four sides' sums of each
// sample before they saturate. What a run can take for granted is worked
// out once before it (plan_opl3), and so are its slots' envelope and phase
// steps (take_run_steps); the loop only reads them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "opl/chip.h"
#include "opl/chip_steps.h"
#include "opl/dac.h"
#include "opl/lfo.h"

namespace opl {

namespace {

// Whether channel c plays in one of the `voices` pairs.
constexpr bool in_any_pair(int c, unsigned voices) {
  const int k = c % kChannels;
  if (k >= 6) return false;
  return (voices >> pair_of_first_channel(k < 3 ? c : c - 3) & 1u) != 0;
}

// Channel c as a channel of its own or the first of a pair, not a rhythm
// channel.
template <bool kRhythm>
constexpr bool two_op_channel(int c) {
  return !(kRhythm && c >= kBassDrumChannel && c < kChannels);
}

// The loop's kPairs: no pair played as a voice, voices joined whole only,
// or some pair wired into its voice by one channel.
constexpr int kNoVoices = 0;
constexpr int kWholeVoices = 1;
constexpr int kHalfVoices = 2;

// Whether a loop for the banks kBanks (bit 0 the first, bit 1 the second)
// renders channel c.
template <int kBanks>
constexpr bool in_banks(int c) {
  return ((kBanks >> (c / kChannels)) & 1) != 0;
}

}  // namespace

// The channels of the pairs in `voices` (bit k: pair k), by mask.
constexpr auto kVoiceChannels = [] {
  std::array<unsigned, 1u << kFourOpPairs> t{};
  for (unsigned v = 0; v < t.size(); ++v)
    for (int c = 0; c < kOpl3Channels; ++c)
      if (in_any_pair(c, v)) t[v] |= 1u << c;
  return t;
}();

template <bool kRhythm>
[[gnu::always_inline]] inline Chip::Opl3Plan Chip::plan_opl3(std::size_t count) const {
  Opl3Plan plan;
  plan.fixed_slots = fixed_attenuation(count, plan.fixed_att);
  // A chip rendering one bank of a split render leaves out the other's
  // channels and voices (bank 1 has no rhythm section).
  const unsigned banks = options_.banks;
  const unsigned bank_channels =
      ((banks & 1u) != 0 ? 0x001FFu : 0u) | ((banks & 2u) != 0 ? 0x3FE00u : 0u);
  const unsigned bank_pairs = ((banks & 1u) != 0 ? 0x07u : 0u) | ((banks & 2u) != 0 ? 0x38u : 0u);
  plan.voices = voice_pairs() & bank_pairs;
  plan.half_voices = plan.voices & ~four_op_pairs();
  plan.rhythm = kRhythm && (banks & 1u) != 0;
  // Held channels: two-operator channels whose outputs cannot change in
  // the run: both operators at a fixed attenuation, neither phase moving
  // (increment 0), and the sample the run starts with giving the outputs
  // the last two samples gave. Each sample of the run then gives the same;
  // they take no work but their share of the sides, and their state stays
  // as it is.
  const unsigned voice_channels = kVoiceChannels[plan.voices];  // those in the voices
  for (int c = 0; c < kOpl3Channels && plan.fixed_slots != 0; ++c) {
    if (!two_op_channel<kRhythm>(c) || ((voice_channels | ~bank_channels) >> c & 1u) != 0) {
      continue;
    }
    const Channel& ch = channels_[c];
    const Operator& mod = ch.op[0];
    const Operator& car = ch.op[1];
    const int mod_slot = kChannelSlots[static_cast<std::size_t>(c)][0];
    const int car_slot = kChannelSlots[static_cast<std::size_t>(c)][1];
    if ((plan.fixed_slots >> mod_slot & plan.fixed_slots >> car_slot & 1u) == 0 ||
        mod.increment != 0 || car.increment != 0 || mod.out1 != mod.out2) {
      continue;
    }
    const std::int32_t fb = ((mod.out1 + mod.out2) >> ch.fb_shift) & ch.fb_mask;
    const std::int32_t m = wave_output_log(
        mod.wave[((mod.phase_acc >> kPhaseShift) + fb) & kPhaseMask],
        static_cast<std::uint32_t>(plan.fixed_att[static_cast<std::size_t>(mod_slot)]));
    const std::int32_t carrier = wave_output_log(
        car.wave[((car.phase_acc >> kPhaseShift) + (m & ch.fm_mask)) & kPhaseMask],
        static_cast<std::uint32_t>(plan.fixed_att[static_cast<std::size_t>(car_slot)]));
    if (m != mod.out1 || carrier != car.out1) continue;
    plan.held_channels |= 1u << c;
    const std::int32_t out_c = carrier + (m & ch.add_mask);
    plan.held_out[static_cast<std::size_t>(c)] = out_c;
    plan.held_sums += SideLanes{out_c, out_c, out_c, out_c} & sides_[c];
  }
  // The two-operator passes leave out the held channels, those that play
  // in the voices and the other bank's.
  plan.skip_channels = plan.held_channels | voice_channels | ~bank_channels;
  for (int c = first_channel(); c < end_channel(); ++c) {
    if ((plan.held_channels >> c & 1u) == 0) {
      const auto& slots = kChannelSlots[static_cast<std::size_t>(c)];
      plan.run_slots |= std::uint64_t{1} << slots[0] | std::uint64_t{1} << slots[1];
    }
  }
  return plan;
}

template <bool kRhythm, int kPairs, bool kLatch, bool kVoices, int kBanks>
void Chip::render_opl3(const Opl3Plan& plan, SideLanes* out, VoiceFrame* voice_out,
                       std::size_t count) {
  // Each slot's envelope and phase over the run.
  RunSlots slots;
  take_run_steps(plan, count, slots);
  // The plan in locals: nothing the loop writes can change them.
  const unsigned voices = plan.voices;
  const unsigned half_voices = plan.half_voices;
  const unsigned skip_channels = plan.skip_channels;
  const SideLanes held_sums = plan.held_sums;
  const bool rhythm = kRhythm && (kBanks & 1) != 0 && plan.rhythm;
  SideLanes latched_bd = latched_bd_;
  // A voice's outputs and a modulator's, each written in its stage of a
  // sample before the next stage reads it.
  std::array<std::int32_t, kFourOpPairs> o1{};
  std::array<std::int32_t, kFourOpPairs> o2{};
  std::array<std::int32_t, kFourOpPairs> o3{};
  std::array<std::int32_t, kOpl3Channels> heard{};
  for (std::size_t i = 0; i < count; ++i) {
    const RunSteps steps{slots, i};
    // With kVoices each voice's terms of A (now) and of B (leaving with the
    // next sample where the latch timing is on), beside the sums.
    struct NoTerms {};
    [[maybe_unused]] std::conditional_t<kVoices, VoiceFrame, NoTerms> terms;
    if constexpr (kVoices) {
      for (int c = 0; c < kOpl3Channels; ++c) {
        if ((plan.held_channels >> c & 1u) == 0) continue;
        terms.left[static_cast<std::size_t>(c)] =
            plan.held_out[static_cast<std::size_t>(c)] & sides_[c][0];
        terms.right[static_cast<std::size_t>(c)] =
            plan.held_out[static_cast<std::size_t>(c)] & sides_[c][1];
      }
    }
    // The sums of this pass: channel outputs, with the connections, the
    // rhythm mode and the side bits as they stand, formed for A and C from
    // the slot outputs as they stand at their point in the pass (for_a),
    // for B and D at theirs (for_b).
    SideLanes sums = held_sums;
    // Channel c's terms, as voice `voice` (the channel itself but for the
    // rhythm voices).
    const auto add_voice = [&, this ](int c, std::int32_t for_a, std::int32_t for_b, int voice)
        __attribute__((always_inline)) {
      sums += SideLanes{for_a, for_b, for_a, for_b} & sides_[c];
      if constexpr (kVoices) {
        terms.left[static_cast<std::size_t>(voice)] += for_a & sides_[c][0];
        terms.right[static_cast<std::size_t>(voice)] += for_b & sides_[c][1];
      }
    };
    const auto add = [&](int c, std::int32_t for_a, std::int32_t for_b)
        __attribute__((always_inline)) {
      add_voice(c, for_a, for_b, c);
    };
    // One operator's output this sample.
    const auto operate = [&](int slot, Operator& op, std::int32_t modulation)
        __attribute__((always_inline)) {
      const std::uint32_t att = steps.attenuation(slot);
      const std::uint32_t phase = steps.phase(slot);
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
      const auto voice = [&](auto pair, int stage) __attribute__((always_inline)) {
        constexpr int p = decltype(pair)::value;
        constexpr int kFirst = first_channel_of_pair(p);
        constexpr int kSecond = kFirst + 3;
        if constexpr (kPairs == kNoVoices || !in_banks<kBanks>(kFirst)) return;
        if ((voices >> p & 1u) == 0) return;
        const Pair& v = pairs_[p];
        Channel& first = channels_[kFirst];
        Channel& second = channels_[kSecond];
        switch (stage) {
          case 1:
            o1[p] = run_modulator<false>(first, slot_of(kFirst, 0), steps);
            return;
          case 2:
            o2[p] = voice_step(slot_of(kFirst, 1), first.op[1], o1[p] & v.m12);
            return;
          case 3: {
            std::int32_t modulation = o2[p] & v.m23;
            if (kPairs == kHalfVoices && (half_voices >> p & 1u) != 0) {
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
            const bool half = kPairs == kHalfVoices && (half_voices >> p & 1u) != 0;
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
          if constexpr (two_op_channel<kRhythm>(c) && in_banks<kBanks>(c)) {
            if ((skip_channels >> c & 1u) != 0) return;
            Channel& ch = channels_[c];
            heard[c] = run_modulator<false>(ch, slot_of(c, 0), steps);
          }
        };
        (modulator(std::integral_constant<int, kC>{}), ...);
        (voice(std::integral_constant<int, kP>{}, 3), ...);
        const auto carrier = [&](auto index) __attribute__((always_inline)) {
          constexpr int c = decltype(index)::value;
          if constexpr (two_op_channel<kRhythm>(c) && in_banks<kBanks>(c)) {
            if ((skip_channels >> c & 1u) != 0) return;
            Channel& ch = channels_[c];
            const std::int32_t carrier_before = ch.op[1].out1;
            const ChannelOutput o = run_carrier(ch, slot_of(c, 1), steps, heard[c]);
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
    if (rhythm) {
      // BD, SD and TC (slots 15-17) reach A and C with their outputs of the
      // last pass: BD's carrier keeps one output, SD and TC two.
      std::int32_t bass_before = 2 * channels_[kBassDrumChannel].op[1].out1;
      const RhythmOutput r = run_rhythm<ChipType::kYmf262, false>(steps);
      const std::int32_t snare_before = kLatch ? 2 * slot_op(kSnareSlot).out2 : r.snare;
      const std::int32_t cymbal_before = kLatch ? 2 * slot_op(kCymbalSlot).out2 : r.cymbal;
      if constexpr (!kLatch) bass_before = r.bass;
      if constexpr (kVoices) {
        // Each rhythm voice a voice of its own, on its channel's sides.
        add_voice(kBassDrumChannel, bass_before, r.bass, kVoiceBassDrum);
        add_voice(kBassDrumChannel + 1, r.hihat, r.hihat, kVoiceHiHat);
        add_voice(kBassDrumChannel + 1, snare_before, r.snare, kVoiceSnare);
        add_voice(kBassDrumChannel + 2, r.tomtom, r.tomtom, kVoiceTomTom);
        add_voice(kBassDrumChannel + 2, cymbal_before, r.cymbal, kVoiceCymbal);
      } else {
        add(kBassDrumChannel, bass_before, r.bass);
        add(kBassDrumChannel + 1, r.hihat + snare_before, r.hihat + r.snare);
        add(kBassDrumChannel + 2, r.tomtom + cymbal_before, r.tomtom + r.cymbal);
      }
    } else if constexpr ((kBanks & 1) != 0) {
      // (Only the first bank's rhythm section reads the noise.)
      noise_ = noise_advance<noise_steps_per_sample(ChipType::kYmf262)>(noise_);
    }

    SideLanes sides = sums;
    if constexpr (kLatch) {
      // A and C leave now; B and D, taken late in the pass, with the next
      // sample.
      constexpr SideLanes kAc = {-1, 0, -1, 0};
      sides = (sums & kAc) | (latched_bd & ~kAc);
      latched_bd = sums;
      if constexpr (kVoices) std::swap(terms.right, latched_voices_b_);
    }
    out[i] = sides;
    if constexpr (kVoices) voice_out[i] = terms;
  }
  latched_bd_ = latched_bd;
}

// The loop for this run's rhythm mode, pairs, side timing and voices.
template <bool kVoices>
[[gnu::always_inline]] inline void Chip::render_opl3_run(SideLanes* out, VoiceFrame* voices,
                                                         std::size_t count) {
  // A loop of its own for each share of a split render (the second bank
  // has no rhythm section), and for the whole chip.
  const auto pick = [&](auto rhythm, auto pairs, auto latch) {
    constexpr bool kRhythm = decltype(rhythm)::value;
    constexpr int kPairs = decltype(pairs)::value;
    constexpr bool kLatch = decltype(latch)::value;
    const Opl3Plan plan = plan_opl3<kRhythm>(count);
    if constexpr (kVoices) {
      render_opl3<kRhythm, kPairs, kLatch, true, 3>(plan, out, voices, count);
    } else if (options_.banks == 1) {
      render_opl3<kRhythm, kPairs, kLatch, false, 1>(plan, out, voices, count);
    } else if (options_.banks == 2) {
      render_opl3<false, kPairs, kLatch, false, 2>(plan, out, voices, count);
    } else {
      render_opl3<kRhythm, kPairs, kLatch, false, 3>(plan, out, voices, count);
    }
  };
  const auto with_latch = [&](auto rhythm, auto pairs) {
    if (options_.side_latch_timing) {
      pick(rhythm, pairs, std::true_type{});
    } else {
      pick(rhythm, pairs, std::false_type{});
    }
  };
  const auto with_pairs = [&](auto rhythm) {
    const std::uint8_t wired = voice_pairs();
    if ((wired & ~four_op_pairs()) != 0) {
      with_latch(rhythm, std::integral_constant<int, kHalfVoices>{});
    } else if (wired != 0) {
      with_latch(rhythm, std::integral_constant<int, kWholeVoices>{});
    } else {
      with_latch(rhythm, std::integral_constant<int, kNoVoices>{});
    }
  };
  if (rhythm_on()) {
    with_pairs(std::true_type{});
  } else {
    with_pairs(std::false_type{});
  }
}

template <int kStride, typename Sample, bool kVoices>
void Chip::generate_opl3(Sample* out, std::size_t count, VoiceFrame* voices) {
  run(count, [&](std::size_t n) {
    // The sides' sums; a run is at most a tremolo step long.
    std::array<SideLanes, kTremoloStepSamples> sums;
    render_opl3_run<kVoices>(sums.data(), voices, n);
    if constexpr (kVoices) voices += n;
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

template void Chip::generate_opl3<1>(std::int16_t* out, std::size_t count, VoiceFrame*);
template void Chip::generate_opl3<2>(std::int16_t* out, std::size_t count, VoiceFrame*);
template void Chip::generate_opl3<4>(std::int16_t* out, std::size_t count, VoiceFrame*);
template void Chip::generate_opl3<2>(std::int32_t* out, std::size_t count, VoiceFrame*);
template void Chip::generate_opl3<2, std::int16_t, true>(std::int16_t* out, std::size_t count,
                                                         VoiceFrame*);

}  // namespace opl
