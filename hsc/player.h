// The HSC-Tracker module player: reads a module image in place and programs an
// OPL2 through register writes, one timer tick at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "hsc/module.h"

namespace hsc {

// Where the player's register writes go: the OPL2's ports, a capture, a test.
class OplWriter {
 public:
  virtual void write(std::uint8_t reg, std::uint8_t value) = 0;

 protected:
  ~OplWriter() = default;
};

// What the player keeps for one channel.
struct ChannelState {
  std::uint8_t instrument = 0;    // 0-127, the instrument last loaded into the channel
  std::uint16_t fnumber = 0;      // F-number of the last note, moved by slides (16-bit, wraps)
  std::int16_t slide_offset = 0;  // sum of the slides since the last note
  // The remembered B0h value: key-on, block and the F-number's high byte as
  // the last note, slide or key-off left them. Loading an instrument keys the
  // chip's channel off but leaves this alone.
  std::uint8_t key_block = 0;
};

class Player {
 public:
  // Binds to the module bytes in place: `data` must stay where it is, unchanged,
  // while the player is bound to it. Returns false and leaves the player empty
  // when `data` is not laid out as a module (see CheckLayout); whatever else
  // the image holds, the player reads nothing outside it.
  bool Load(std::span<const std::uint8_t> data);
  // Forgets the module; the player is empty afterwards.
  void Unload();
  bool loaded() const { return pattern_count_ != 0; }

  // Resets the chip by writes (see Silence and the register clear in player.cpp),
  // enables waveform select (01h := 20h), writes 08h := 80h and BDh := 0, loads
  // instruments 0-8 into channels 0-8 and sets play to position 0, row 0, speed
  // 2, with the first Tick playing row 0. An empty player only resets the chip.
  void Rewind(OplWriter& opl);

  // One timer tick: counts the row delay down and, when it runs out, plays the
  // next row of all nine channels and restarts the delay from the speed. HSC
  // has no effects that move between rows, so that is all a tick does. Does
  // nothing for an empty player or a song whose order list plays no pattern.
  void Tick(OplWriter& opl);

  // Silences the chip: every operator's release set to the fastest (80h + op :=
  // 0Fh), then all nine voices keyed off (B0h + c with bit 5 cleared, block and
  // F-number kept) and the rhythm keys off (BDh bits 0-4 cleared).
  void Silence(OplWriter& opl);

  // Read-only state, for status lines and tests.
  std::size_t pattern_count() const { return pattern_count_; }
  std::size_t position() const { return position_; }  // order list position playing
  std::size_t pattern() const { return pattern_; }    // pattern at that position
  std::size_t row() const { return row_; }            // the row the next row tick plays
  unsigned speed() const { return speed_; }           // ticks per row
  unsigned row_delay() const { return row_delay_; }   // ticks until the next row
  unsigned fade_counter() const { return fade_counter_; }
  bool drum_mode() const { return drum_mode_; }
  std::uint8_t rhythm_register() const { return rhythm_; }  // the value last written to BDh
  // Times the song went back to position 0 by its order list: an end mark
  // (an entry, plain or jump, whose low seven bits are not below the pattern
  // count: FFh, B2h-FEh, 32h-7Fh among them) or the wrap after position 49.
  std::uint32_t songs_ended() const { return songs_ended_; }
  // True when the order list, followed from the current position, reaches no
  // pattern at all (only end marks or jumps in a circle).
  bool stalled() const { return stalled_; }
  const ChannelState& channel(std::size_t c) const { return channels_[c]; }

 private:
  const std::uint8_t* Instrument(std::size_t number) const;
  void LoadInstrument(OplWriter& opl, std::size_t c, std::uint8_t number);
  void SetChannelVolume(OplWriter& opl, std::size_t c, std::uint8_t level);
  void WriteFrequency(OplWriter& opl, std::size_t c);
  void PlayNote(OplWriter& opl, std::size_t c, unsigned octave, unsigned semitone);
  void PlayCell(OplWriter& opl, std::size_t c, std::uint8_t note, std::uint8_t effect);
  void PlayRow(OplWriter& opl);
  void EnterPosition(std::size_t position);

  const std::uint8_t* data_ = nullptr;
  std::size_t pattern_count_ = 0;

  std::size_t position_ = 0;
  std::size_t pattern_ = 0;
  std::size_t row_ = 0;
  unsigned speed_ = 2;
  unsigned row_delay_ = 1;
  unsigned fade_counter_ = 0;
  bool drum_mode_ = false;
  std::uint8_t rhythm_ = 0;
  std::uint32_t songs_ended_ = 0;
  bool stalled_ = false;
  // Set by a pattern break or position jump: play goes on after this row at
  // row 0 of the next position, or of the jump's position if one is set.
  static constexpr std::size_t kNoJump = SIZE_MAX;
  bool row_ends_pattern_ = false;
  std::size_t jump_position_ = kNoJump;
  std::array<ChannelState, kChannels> channels_{};
};

}  // namespace hsc
