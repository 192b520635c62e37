// The Reality AdLib Tracker player: plays a module read by rad::ReadModule
// through register writes, one tick at a time, write for write as the
// tracker's own player does.
//
// A 1.0 module takes the tracker's OPL2 path (module channel c is the
// YM3812's channel c, two operators); a 2.1 module its OPL3 path (module
// channel c is two chip channels F(c) and S(c) in both banks of the YMF262,
// which join into a four-operator voice on channels 0-5). Both begin with
// the same 433 start writes, bank 1 included. (The tracker's player picks its
// path by comparing the version byte itself with 2, which sends every module
// down the OPL3 path; what it means is the file version, and a 1.0 module was
// made for the OPL2's nine channels, so that is the path it takes here.)
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "rad/module.h"

namespace rad {

// Where the player's writes go. Registers have 9 bits: 100h-1FFh is the
// OPL3's second bank.
class OplWriter {
 public:
  virtual void write(std::uint16_t reg, std::uint8_t value) = 0;

 protected:
  ~OplWriter() = default;
};

// The ways a channel's pitch and volume keep moving from tick to tick; a
// channel has one for its pattern line and one for each of its two riffs.
struct EffectSet {
  std::int8_t portamento = 0;    // added to the F-number every tick
  std::int8_t volume_slide = 0;  // taken from the volume every tick
  std::int8_t tone_slide = 0;    // added every tick, up to the target
  std::uint16_t target_fnumber = 0;
  std::uint8_t target_octave = 0;
  std::uint8_t tone_speed = 0;
  void ClearSteps() { portamento = volume_slide = tone_slide = 0; }
};

// A riff as a channel plays it: a small pattern beside the pattern lines.
struct RiffState {
  const Track* start = nullptr;  // the riff being played (its first stored line)
  const Track* track = nullptr;  // the track the read position is in
  std::size_t read = 0;          // index of the next stored line in `track`; past the end: none
  unsigned line_counter = 0;
  std::uint8_t speed = 0;
  std::uint8_t delay = 0;  // 0: stopped
  std::uint8_t transpose_note = 12;
  std::uint8_t transpose_octave = 3;
  std::uint8_t last_instrument = 0;
  EffectSet effects;
  bool stopped() const { return delay == 0; }
};

// An entry as it is played: its instrument number resolved from its stream
// (2.1: the note byte's bit 7 takes the stream's last one) and, in a riff,
// its note transposed.
struct PlayedEntry {
  unsigned note = 0;
  unsigned octave = 0;
  unsigned instrument = 0;
  std::uint8_t effect = 0;
  std::uint8_t parameter = 0;
};

struct ChannelState {
  std::uint8_t instrument = 0;       // 0 none (also a MIDI instrument)
  std::uint8_t last_instrument = 0;  // the pattern stream's, for the note byte's bit 7
  std::uint8_t volume = 0;
  std::uint8_t detune_a = 0;  // added to the F-number on chip channel S
  std::uint8_t detune_b = 0;  // taken from it on chip channel F
  bool key_off_pending = false;
  bool key_on_pending = false;
  bool keyed = false;
  std::uint16_t fnumber = 0;  // the table value, before detune, as slides moved it
  std::uint8_t octave = 0;
  EffectSet line_effects;
  RiffState channel_riff;
  RiffState instrument_riff;
};

class Player {
 public:
  // Binds to `module`, which must stay while the player is bound to it.
  explicit Player(const Module& module);

  // The start: the 433 start writes (020h-0F5h each followed by the same
  // value to 100h + r, FFh for 060h-09Fh and 00h elsewhere; then 001h := 20h,
  // 008h, 0BDh, 104h := 00h, 105h := 01h), the speed from the flags, line 0
  // of position 0, with the first Tick playing it. A restart of a player that
  // has played keeps each channel's F-number, octave and effect sets, as the
  // tracker's does.
  void Rewind(OplWriter& opl);

  // One tick: the riffs advance, the line delay counts down and, when it
  // runs out, the next line plays; then the effects that continue move on.
  void Tick(OplWriter& opl);

  const Module& module() const { return module_; }
  std::size_t position() const { return position_; }  // the order list position playing
  std::size_t pattern() const { return pattern_; }    // its pattern number (absent: none stored)
  unsigned line() const { return line_; }             // the line the next line step plays
  unsigned speed() const { return speed_; }           // ticks a line (0: 256)
  // Ticks until the next line step plays a line: 1-256.
  unsigned ticks_to_next_line() const { return line_delay_ == 0 ? 256 : line_delay_; }
  // Times a line step entered a position played before: the song's end,
  // reported on the tick that plays its last line, as the tracker's player
  // reports it. Play goes on from there; the positions stay played, so
  // every later position entered is reported again.
  std::uint32_t songs_ended() const { return songs_ended_; }
  // Times through the song: a pass ends where it comes back to a position
  // played in it (the first pass on the tick of the first report), and the
  // next pass starts from that position.
  std::uint32_t passes() const { return passes_; }
  const ChannelState& channel(std::size_t c) const { return channels_[c]; }
  // The value last written to a register (its bank-1 half 100h-1FFh too).
  std::uint8_t copy(std::uint16_t reg) const { return copy_[reg & 0x1FF]; }

 private:
  enum class Source { kPattern, kChannelRiff, kInstrumentRiff };

  void Write(std::uint16_t reg, std::uint8_t value);
  void EnterPosition();
  void PlayLine();
  void PlayEntry(std::size_t c, PlayedEntry d, Source source, std::size_t column);
  void LoadInstrument(std::size_t c, const Instrument& ins);
  void SoundNote(std::size_t c, unsigned note, unsigned octave);
  void SetVolume(std::size_t c, unsigned value);
  void Slide(std::size_t c, int step, const EffectSet* limit);
  void SetToneSlideStep(std::size_t c, EffectSet& e);
  void ContinueEffects(std::size_t c, EffectSet& e);
  void StartRiff(std::size_t c, Source kind, const Track& track, std::uint8_t speed, unsigned note,
                 unsigned octave);
  void AdvanceRiff(std::size_t c, Source kind);
  RiffState& Riff(std::size_t c, Source kind);
  EffectSet& EffectsOf(std::size_t c, Source source);
  const Instrument* ChannelInstrument(std::size_t c) const;

  const Module& module_;
  OplWriter* opl_ = nullptr;  // during Rewind and Tick
  std::array<std::uint8_t, 512> copy_{};

  std::uint8_t speed_ = 0;
  std::uint8_t line_delay_ = 1;
  std::size_t position_ = 0;
  std::size_t pattern_ = 0;
  unsigned line_ = 0;
  const Track* track_ = nullptr;  // the pattern playing; nullptr: absent
  std::size_t read_ = 0;          // its next stored line; past the end: none
  int pending_jump_ = -1;         // a D's line, -1 none
  std::bitset<kMaxOrder> played_;
  std::uint32_t songs_ended_ = 0;
  std::bitset<kMaxOrder> pass_played_;  // the positions played in this pass
  std::uint32_t passes_ = 0;
  unsigned depth_ = 0;  // entries being played, riffs within riffs
  std::array<ChannelState, kChannels> channels_{};
};

}  // namespace rad
