// A sample-exact model of the Yamaha YM3812 (OPL2) as found on the AdLib
// card: nine two-operator channels, the rhythm section and the two timers.
// The caller owns the clock: the chip moves on only inside generate(), one
// call per run of samples between register writes.
//
// Quirks of the chip kept by the model (each has a test of its own):
// - key sampled once per sample: an off-on pair between two samples is unseen,
//   because the envelope only notices a key-on in RELEASE.
// - attack from the current level: a key-on does not restart from silence.
// - instant attack only at key-on: rates 60-63 take no attack steps, so
//   raising AR to 15 mid-attack freezes the level.
// - rate register 0 holds: R = 0 whatever KSR would add.
// - AR 14 with strong key scaling reaches rate 60, an instant attack.
// - floor at 504: outside the attack, levels with bits 8-3 set jump to 511.
// - SL 15 is 93 dB, and the decay-to-sustain test is an equality.
// - percussive sustain falls at RR: EG-TYP 0 uses RR while the key is held.
// - multiplier gaps: no x11, x13, x14; MULT 0 is x1/2.
// - block 0 drops F-number bit 0, from the increment's first shift.
// - KSL field order 0, 3, 1.5, 6 dB/oct, from the ROM's wiring.
// - waveform writes need WSE; the stored waveforms stay when it is cleared.
// - negative zero: the negative half is the one's complement (-MAG - 1).
// - WS 1-3 never go negative; WS 3 is the unmirrored rising quarter.
// - feedback from the two previous outputs; the history runs at FB 0 too.
// - rhythm voices doubled; BD in additive mode drops its modulator.
// - NTS picks F-number bit 9 (0) or bit 8 (1) for key scaling.
// - vibrato depth from F-number bits 9-7; key scaling ignores vibrato.
// - LFOs global and free running, never restarted by a key-on.
// - pitch changes keep the phase continuous.
// - RST (04h bit 7) ignores the write's other bits.
// - status bits 4-0 read 06h.
// - unused operator offsets and channel numbers are ignored.
// - the channel sum is saturated to 16 bits.
// - the tremolo value is formed at the end of a sample and used in the next:
//   a new depth bit is first heard one sample after the write.
// - the key scale number K is formed at A0h/B0h writes: NTS alone changes
//   no rate.
//
// The chip's variant is chosen at construction (ChipType): the YM3812 above,
// or the OPL3 (YMF262), with its second bank, its mode bit NEW, its
// four-operator voices, its side bits and its four more waveforms; in its
// YM3812-compatible mode (NEW = 0) it differs from the YM3812 in a few
// named points (see ChipType). Its own quirks, each with a test:
// - the noise register steps 36 times a sample, once after every slot.
// - no waveform-select gate; E0h keeps bits 1-0 while NEW = 0, and they
//   stay after NEW = 1.
// - 08h bit 7 (CSM), 1BDh, 102h, 103h and 108h do nothing.
// - a C0h write with NEW = 0 sends the channel to A and B whatever its bits;
//   with NEW = 1 the bits choose A-D, and 00h mutes it.
// - a four-operator voice takes the first channel's F-number, block, key
//   and FB and the second channel's sides; the second's A0h/B0h are dropped.
// - each side saturates on its own.
// - side latch timing: channels 0-5 and 15-17 reach B a sample after A,
//   6-14 reach both at once.
// - waveforms 6 (square) and 7 (derived square) at full amplitude; 4 and 5
//   silent in the second half.
// - 104h written before NEW = 1 leaves two-operator connections until the
//   pair's next C0h or 104h write.
// - an A0h write to a joined pair's first channel gives the second its
//   F-number and K, not its block: only B0h copies the block.
// - a rebuild at NEW = 0 (C0h, or 104h with the pair's bit set) wires only
//   the channel written as a two-operator channel; the other channel of a
//   pair joined at NEW = 1 keeps the voice's wiring.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opl/envelope.h"
#include "opl/lfo.h"
#include "opl/noise.h"
#include "opl/registers.h"
#include "opl/timer.h"
#include "opl/waveform.h"

namespace opl {

// 3,579,545 Hz master clock / 72 clocks per sample (18 slots of 4 clocks).
inline constexpr int kSampleRateHz = 49716;

// Status byte: IRQ, T1 flag, T2 flag, and bits 4-0 that read 00110b on the
// YM3812 (the OPL3 reads 00h there).
inline constexpr std::uint8_t kStatusIrq = 0x80;
inline constexpr std::uint8_t kStatusTimer1 = 0x40;
inline constexpr std::uint8_t kStatusTimer2 = 0x20;
inline constexpr std::uint8_t kStatusIdentity = 0x06;
inline constexpr std::uint8_t kStatusIdentityOpl3 = 0x00;

// Which chip plays the registers.
enum class ChipType : std::uint8_t {
  // The AdLib's OPL2, the show's chip.
  kYm3812,
  // The OPL3: 18 channels in two register banks (9-bit register numbers,
  // 100h-1FFh the second), 36 slots a sample, four output sides A-D.
  // With its mode bit NEW (105h bit 0) clear it plays OPL2 programs, and
  // differs from the YM3812 in these points:
  // - no waveform-select gate: every E0h-F5h write is taken (bits 1-0);
  // - no CSM: 08h bit 7 does nothing;
  // - the noise register steps 36 times a sample, once after every slot;
  // - status bits 4-0 read 00h;
  // - its output is two 16-bit linear sides, A and B, both carrying every
  //   channel, each saturated on its own; with the side latch timing
  //   (Options) a slot reaches A and B at the samples its place in the pass
  //   gives (see Options).
  // The second bank's channels play whatever NEW is. NEW = 1 adds the side
  // bits (C0h bits 7-4), waveforms 4-7 (E0h bits 2-0) and the four-operator
  // pairs of 104h. NEW acts when E0h, C0h and 104h are written, not when
  // they are used.
  kYmf262,
};

struct Options {
  // Quirk of an older software model: the carrier (and, in additive mode,
  // the mix) takes the modulator output of the previous sample instead of
  // the same sample. Off: the same-sample path of the operator pipeline.
  // Uncertain (OPL2 chip notes, section 1 "Delays that matter"): the die of
  // the close relatives shows the same-sample path, hence off by default.
  bool delayed_modulator = false;
  // Keep only the bits the DAC's floating-point word carries (10-bit
  // mantissa); off: the plain saturated 16-bit sum.
  bool dac_grain = false;
  // OPL3 only: the side latch timing. Sides A and C take their sums between
  // slots 14 and 15 of the pass, B and D between slots 32 and 33 and leave
  // with the next sample: A(n) carries slots 0-14 of sample n and 15-35 of
  // n - 1; B(n) slots 0-32 of n - 1 and 33-35 of n - 2. Uncertain (OPL3 chip
  // notes, section 5 "Sample timing of the two sides"): it follows from the
  // die's pipeline; no measurement on chips shows it. Off: every slot in
  // its own sample, on every side.
  bool side_latch_timing = true;
  // OPL3 only: the banks whose channels this chip renders (bit 0 the first
  // bank, bit 1 the second), for a render split over two chips that take
  // the same writes; their shares of the sides add up to the whole
  // (generate_shares). Every register is kept whatever is rendered.
  std::uint8_t banks = 3;
};

// One OPL3 sample on its four sides: A and B are the first serial output
// (left and right on the cards), C and D the second.
struct Sides {
  std::int16_t a = 0;
  std::int16_t b = 0;
  std::int16_t c = 0;
  std::int16_t d = 0;
  bool operator==(const Sides&) const = default;
};

// The voices of a render voice by voice (Chip::generate_voices): the
// channels 0-17 (0-8 on a YM3812) by number, then the five rhythm voices.
// A four-operator voice is counted on its second channel (its first gives
// 0, or its own output while it is wired alone); in rhythm mode channels
// 6-8 give 0 and the rhythm voices their doubled outputs.
inline constexpr int kVoiceBassDrum = 18;
inline constexpr int kVoiceSnare = 19;
inline constexpr int kVoiceTomTom = 20;
inline constexpr int kVoiceCymbal = 21;
inline constexpr int kVoiceHiHat = 22;
inline constexpr int kVoices = 23;

// One sample's terms of the mix, voice by voice, before the sides
// saturate: `left` the voice's share of the left output (the YM3812's mono
// sum, the OPL3's side A), `right` of the right one (the mono sum again,
// the OPL3's side B, with the side bits and the side latch timing: a
// voice's B term leaves a sample after its A term where the chip's B does).
// The terms of all voices add up to the unsaturated sum of each output.
struct VoiceFrame {
  std::array<std::int32_t, kVoices> left{};
  std::array<std::int32_t, kVoices> right{};
};

// What a channel plays now, for a screen.
struct ChannelView {
  bool key = false;        // KEY-ON as its operators see it (a pair's from the first channel)
  int fnumber = 0;         // 0-1023
  int block = 0;           // 0-7
  std::uint8_t sides = 0;  // OPL3: bit 0-3 A-D, as its last C0h write set them; 3 on a YM3812
  bool in_voice = false;   // OPL3: wired into a four-operator voice
};

// Read-only views of the internal state, for tests and tools.
struct OperatorView {
  int level_eu = kLevelSilent;
  EnvelopeState state = EnvelopeState::kRelease;
  std::uint32_t phase_accumulator = 0;
  std::uint32_t increment = 0;
  int base_attenuation_eu = 0;  // 4 TL + KSLatt
  std::array<int, 4> rate{};    // effective rate by EnvelopeState; 0 never steps
  int output = 0;               // the operator's output in the last sample
  bool key = false;
};

struct ClockView {
  std::uint64_t sample = 0;            // N, samples since reset
  int envelope_parity = 0;             // E
  std::uint32_t envelope_counter = 0;  // C
  int latched_z = 0;
  int latched_l = 0;
  int tremolo_position = 0;  // P
  int tremolo_eu = 0;
  int vibrato_position = 0;  // V
  std::uint32_t noise = 0;   // NZ
};

class Chip {
 public:
  Chip() = default;
  explicit Chip(const Options& options) : options_(options) {}
  explicit Chip(ChipType type, const Options& options = {}) : type_(type), options_(options) {}

  // The /IC reset: every register 0, every operator silent in release.
  // The chip type and the options are kept.
  void reset();

  ChipType type() const { return type_; }

  // Stores a register; it takes effect from the next generated sample.
  // `reg` is a 9-bit register number: 000h-0FFh the first bank (the
  // YM3812's whole map), 100h-1FFh the OPL3's second bank; a YM3812
  // ignores the second.
  // Uncertain (OPL2 chip notes, section 1 "Delays that matter"): which slot
  // first sees a write made mid-sample is not known; writes apply between
  // samples, and the caller gives them in time order.
  void write(std::uint16_t reg, std::uint8_t value);

  // The status port: IRQ, T1, T2 flags, and 06h in the low bits (00h on the
  // OPL3).
  std::uint8_t read_status() const;

  // Advances `count` samples, writing each as a mono 16-bit value: the
  // YM3812's output, the OPL3's side A.
  void generate(std::int16_t* out, std::size_t count);
  // The same as `count` frames, left and right interleaved: the YM3812's
  // mono sample on both, the OPL3's sides A (left) and B (right).
  void generate_stereo(std::int16_t* out, std::size_t count);
  // All four sides of the OPL3; the YM3812's mono sample in a and b.
  void generate_sides(Sides* out, std::size_t count);
  // The same as generate_stereo, with each sample's terms voice by voice
  // in voices[0..count) (see VoiceFrame). The other renders do not form
  // them. Render voices from the reset on: where the side latch timing is
  // on, the right terms of the first sample after another render are those
  // the last voice render left.
  void generate_voices(std::int16_t* out, VoiceFrame* voices, std::size_t count);
  // OPL3: this chip's share of sides A and B (`count` frames, interleaved),
  // the channels of its Options::banks alone, before the sides saturate.
  void generate_shares(std::int32_t* out, std::size_t count);

  // OPL3: NEW as it stands, and the 104h bits whose channel pairs play as
  // four-operator voices now (bit k: pairs 0+3, 1+4, 2+5, 9+12, 10+13,
  // 11+14). False and 0 on a YM3812.
  bool opl3_mode() const { return opl3_new(r105_); }
  std::uint8_t four_op_pairs() const;

  // For a screen: channel 0-17 (0-8 on a YM3812) as it plays now, and
  // whether rhythm mode is on.
  ChannelView inspect_channel(int channel) const;
  bool rhythm_mode_on() const { return rhythm_on(); }

  const Options& options() const { return options_; }
  void set_options(const Options& options) { options_ = options; }

  // Slot 0-17, or 0-35 on the OPL3 (see registers.h for the slot of a
  // channel's operator; the second bank's slots are 18 on).
  OperatorView inspect_operator(int slot) const;
  ClockView inspect_clock() const;

 private:
  // The per-sample loop reads only the fields up to `out2`; the rest is
  // worked out from the registers when they are written.
  struct Operator {
    // Running state.
    std::uint32_t phase_acc = 0;  // its low 19 bits are the accumulator
    std::uint32_t increment = 0;
    std::int32_t level = kLevelSilent;
    // 8 x (4 TL + KSLatt + the tremolo when AM = 1): this sample's
    // attenuation in log units, less 8 x LEVEL.
    std::int32_t att_log = 0;
    const WaveEntry* wave = kWaveTables[0].data();
    EnvelopeState state = EnvelopeState::kRelease;
    std::uint8_t env_rate = 0;          // the effective rate of the state (rate[state])
    std::uint8_t attack_step_rate = 0;  // the attack's rate for steps: 0 for Rh = 15
    // The two last outputs, apart, so that their two stores stay two.
    std::int32_t out1 = 0;          // output one sample ago
    std::int32_t decay_point = -1;  // in DECAY the sustain point, else never met
    std::int32_t out2 = 0;          // output two samples ago
    // Derived from the registers when they are written.
    bool key = false;
    bool instant_attack = false;
    std::int32_t att_base = 0;           // 4 TL + KSLatt, EU
    std::int32_t am_mask = 0;            // all ones when AM = 1
    std::array<std::uint8_t, 4> rate{};  // effective rate by state; 0 never steps
    std::int32_t sustain_point = 0;
    // Registers.
    std::uint8_t r20 = 0;
    std::uint8_t r40 = 0;
    std::uint8_t r60 = 0;
    std::uint8_t r80 = 0;
  };

  struct Channel {
    std::array<Operator, 2> op{};  // modulator, carrier
    std::uint8_t ra0 = 0;
    std::uint8_t rb0 = 0;
    std::uint8_t rc0 = 0;
    std::uint8_t key_scale = 0;  // K, formed at the last A0h/B0h write
    // KEY-ON as the channel's operators see it: its own B0h's, or on the
    // OPL3 the B0h of the first channel of its four-operator pair.
    bool key = false;
    int fb_shift = 9;           // 9 - FB
    std::int32_t fb_mask = 0;   // all ones when FB > 0
    std::int32_t fm_mask = -1;  // all ones when CON = 0
    std::int32_t add_mask = 0;  // all ones when CON = 1
  };
  // Four sums or masks side by side, A-D: one operation does all four
  // where the target has vector registers.
  using SideLanes = std::int32_t __attribute__((vector_size(16)));
  // OPL3: all ones for each side A-D a channel is sent to. A C0h write with
  // NEW = 0 (and the reset) sends it to A and B. Uncertain (OPL3 chip notes,
  // section 6): the die's model starts every channel so.
  using SideMasks = SideLanes;

  struct ChannelOutput {
    std::int32_t carrier = 0;
    std::int32_t modulator = 0;  // the modulator's share of the mix (additive mode)
  };

  // OPL3: how a channel pair's four operators are wired, as the last
  // rebuilds left them. A rebuild at NEW = 1 of a pair 104h joins (at 104h,
  // or at either channel's C0h) wires both channels into one voice; any
  // other rebuild wires the channel it touches as a two-operator channel of
  // its own and leaves the other as it was, so a pair may play half joined.
  // Uncertain (OPL3 chip notes, section 3 "When pairing takes effect"): so
  // the die's model rebuilds them; a 105h write rebuilds nothing.
  struct Pair {
    bool first_in_voice = false;   // the first channel wired into the voice
    bool second_in_voice = false;  // the second channel wired into the voice
    // The paths as masks: op1 -> op2, op2 -> op3, op3 -> op4; op3 takes the
    // second channel's feedback (the second a channel of its own).
    std::int32_t m12 = -1;
    std::int32_t m23 = 0;
    std::int32_t m34 = -1;
    std::int32_t f3 = -1;
    // Heard on the second channel besides op4: op1-op3.
    std::int32_t h1 = 0;
    std::int32_t h2 = 0;
    std::int32_t h3 = 0;
    // Heard on the first channel: op1, op2 (none while it is in the voice).
    std::int32_t g1 = 0;
    std::int32_t g2 = -1;
    bool joined() const { return first_in_voice && second_in_voice; }
    bool in_voice() const { return first_in_voice || second_in_voice; }
  };

  // The five rhythm voices, each doubled.
  struct RhythmOutput {
    std::int32_t bass = 0;    // slot 15 (channel 6's carrier)
    std::int32_t hihat = 0;   // slot 13
    std::int32_t tomtom = 0;  // slot 14
    std::int32_t snare = 0;   // slot 16
    std::int32_t cymbal = 0;  // slot 17
  };

  template <bool kRhythm, bool kDelayed, bool kVoices = false>
  void render(std::int16_t* out, std::size_t count, VoiceFrame* voices = nullptr);
  // The slots a run renders (bit s: slot s), and those among them whose
  // attenuation is fixed for the run, with that attenuation.
  struct SlotPlan {
    std::uint64_t run_slots = 0;
    std::uint64_t fixed_slots = 0;
    std::array<std::int32_t, kOpl3Slots> fixed_att;  // set for the fixed slots alone
  };
  // The attenuation and the phase of each slot a run renders, sample by
  // sample, worked out before the sample loop: an operator's envelope and
  // phase depend on nothing the loop forms. take_run_steps takes the
  // run's envelope and phase steps, and the clock's.
  struct RunSlots {
    using Samples = std::array<std::uint32_t, kTremoloStepSamples>;
    alignas(64) std::array<Samples, kOpl3Slots> att;
    alignas(64) std::array<Samples, kOpl3Slots> phase;
  };
  void take_run_steps(const SlotPlan& plan, std::size_t count, RunSlots& slots);
  // Runs shorter than this (a key change's sample, writes a sample apart)
  // take no fixed attenuations (fixed_attenuation) and step sample by
  // sample (take_run_steps): what sorting their operators costs would not
  // pay.
  static constexpr std::size_t kShortRun = 4;
  // The envelope rows of a run's samples, and by Z the samples (bit i:
  // sample i) at E = 1 latched at that Z.
  struct EnvelopeRows {
    std::array<const EnvelopeRow*, kTremoloStepSamples> row;
    std::array<std::uint64_t, kZValues> samples_at_z;
  };
  static void take_slot_steps(const SlotPlan& plan, const EnvelopeRows& rows, std::size_t count,
                              int slot, Operator& op, RunSlots& slots);
  // OPL3: what a run of samples can take for granted, worked out once
  // before it (plan_opl3); the loop only reads it. Its slots are those of
  // the channels of this chip's banks but the held ones.
  struct Opl3Plan : SlotPlan {
    // The pairs rendered as voices (bit k: pair k), and among them those
    // with one channel only wired into the voice.
    unsigned voices = 0;
    unsigned half_voices = 0;
    // Held channels: two-operator channels whose outputs cannot change in
    // the run, and their sum on each side.
    unsigned held_channels = 0;
    SideLanes held_sums{};
    std::array<std::int32_t, kOpl3Channels> held_out;  // set for the held channels alone
    // The channels the two-operator passes leave out: the held ones, those
    // in the voices and those of a bank this chip does not render.
    unsigned skip_channels = 0;
    bool rhythm = false;  // the rhythm section rendered here (rhythm mode, first bank)
  };
  template <bool kRhythm>
  Opl3Plan plan_opl3(std::size_t count) const;
  std::uint64_t fixed_attenuation(std::size_t count,
                                  std::array<std::int32_t, kOpl3Slots>& att) const;
  template <bool kRhythm, int kPairs, bool kLatch, bool kVoices, int kBanks>
  void render_opl3(const Opl3Plan& plan, SideLanes* out, VoiceFrame* voices, std::size_t count);
  template <bool kVoices>
  void render_opl3_run(SideLanes* out, VoiceFrame* voices, std::size_t count);
  template <int kStride, typename Sample, bool kVoices = false>
  void generate_opl3(Sample* out, std::size_t count, VoiceFrame* voices = nullptr);
  template <typename Render>
  void run(std::size_t count, Render&& render_chunk);
  struct RunSteps;
  template <bool kDelayed, typename Steps>
  static std::int32_t run_modulator(Channel& ch, int slot, Steps&& steps);
  template <typename Steps>
  static ChannelOutput run_carrier(Channel& ch, int slot, Steps&& steps, std::int32_t heard);
  template <ChipType kType, bool kDelayed, typename Steps>
  RhythmOutput run_rhythm(Steps&& steps);
  static std::int32_t take_attenuation(Operator& op, const EnvelopeRow& env);
  static void set_state(Operator& op, EnvelopeState state);
  [[gnu::noinline]] static void envelope_edge(Operator& op, const EnvelopeRow& env);

  // A sample in which some operator sees its key change (key on in RELEASE,
  // key off outside it) is rendered alone, then those operators are put
  // right; every other sample needs no key test.
  struct KeyChange {
    bool on = false;
    bool off = false;
    EnvelopeState state = EnvelopeState::kRelease;
    std::int32_t level = 0;
  };
  using KeyChanges = std::array<KeyChange, kOpl3Slots>;
  bool find_key_changes(KeyChanges& changes) const;
  void apply_key_changes(const KeyChanges& changes);
  void refresh_attenuation(Operator& op) const;

  std::size_t chunk_length(std::size_t count) const;
  void end_chunk(std::size_t samples);
  void write_operator(RegisterGroup group, int slot, std::uint8_t value);
  void write_channel(RegisterGroup group, int channel, std::uint8_t value);
  void write_bank1(std::uint8_t reg, std::uint8_t value);
  void update_operator(int slot);
  void form_key_scale(int channel);
  void update_channel(int channel);
  void update_keys();
  // The pairs with either channel wired into the voice (bit k: pair k).
  std::uint8_t voice_pairs() const;
  void join_pair(int pair);
  void rebuild_alone(int pair, bool second);
  void rebuild_pair_at(int channel);
  // OPL3: the pair a channel's A0h/B0h writes go to, as the writes see it:
  // joined by 104h while NEW = 1.
  bool pairs_now(int pair) const { return opl3_mode() && ((r104_ >> pair) & 1) != 0; }
  bool rhythm_on() const { return rhythm_mode(rbd_); }
  int slot_count() const { return type_ == ChipType::kYmf262 ? kOpl3Slots : kSlots; }
  // The channels this chip renders, first_channel() to end_channel(), and
  // their slots (two a channel, bank by bank): those of its Options::banks
  // on the OPL3, all nine on the YM3812. A chip of a split render keeps the
  // other bank's registers but not its operators' running state (key
  // changes, tremolo and vibrato steps), which it never renders.
  int first_channel() const {
    return type_ == ChipType::kYmf262 && (options_.banks & 1u) == 0 ? kChannels : 0;
  }
  int end_channel() const {
    return type_ == ChipType::kYmf262 && (options_.banks & 2u) != 0 ? kOpl3Channels : kChannels;
  }
  int first_slot() const { return 2 * first_channel(); }
  int end_slot() const { return 2 * end_channel(); }
  static constexpr int channel_of(int slot) {
    return slot < kSlots ? channel_of_slot(slot) : kChannels + channel_of_slot(slot - kSlots);
  }
  static constexpr int slot_of(int channel, int op) {
    return channel < kChannels ? slot_of_channel(channel, op)
                               : kSlots + slot_of_channel(channel - kChannels, op);
  }
  // slot_of as a table, for loops over the channels.
  using ChannelSlots = std::array<std::array<std::uint8_t, 2>, kOpl3Channels>;
  static const ChannelSlots kChannelSlots;
  Operator& slot_op(int slot) {
    return channels_[channel_of(slot)].op[operator_of_slot(slot % kSlots)];
  }
  const Operator& slot_op(int slot) const {
    return channels_[channel_of(slot)].op[operator_of_slot(slot % kSlots)];
  }

  ChipType type_ = ChipType::kYm3812;
  Options options_{};
  std::array<Channel, kOpl3Channels> channels_{};
  std::array<SideMasks, kOpl3Channels> sides_ = [] {
    std::array<SideMasks, kOpl3Channels> sides{};
    sides.fill(SideMasks{-1, -1, 0, 0});
    return sides;
  }();
  std::uint8_t r01_ = 0;
  std::uint8_t r08_ = 0;
  std::uint8_t rbd_ = 0;
  std::uint8_t r104_ = 0;
  std::uint8_t r105_ = 0;
  std::array<Pair, kFourOpPairs> pairs_{};
  Timer timer1_{};
  Timer timer2_{};
  bool csm_pulse_ = false;     // every key held on for one sample after a CSM overflow
  bool keys_changed_ = false;  // a key changed since the last sample was rendered

  std::uint64_t sample_ = 0;
  EnvelopeClock clock_{};
  int tremolo_pos_ = 0;
  std::int32_t tremolo_ = 0;  // formed at the end of the last sample
  int vibrato_pos_ = 0;
  std::uint32_t noise_ = kNoiseReset;
  std::uint32_t cymbal_phase_ = 0;  // TC's phase, latched at its slot in rhythm mode
  SideLanes latched_bd_{};          // OPL3: B's and D's sums of the last pass, still to leave
  std::array<std::int32_t, kVoices> latched_voices_b_{};  // their terms, by voice (voice renders)
};

}  // namespace opl
