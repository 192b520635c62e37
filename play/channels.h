// The channel lines of the player's screen, read from the board a file plays
// on: each channel's key, pitch and sides from the registers the music wrote
// (kept here as the writes pass), the four-operator pairs and the rhythm
// section as the chip plays them now, and a level from the channel's
// operators.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "opl/board.h"
#include "play/screen.h"

namespace play {

// The note a channel's pitch is, as AdLib software names its notes: F-number
// 363 in block b is C of octave b (it sounds at 363 x 49,716 / 2^(20 - b)
// Hz, 275 Hz in block 4), each semitone up a twelfth of an octave, the
// nearest one named; none for F-number 0.
std::optional<Note> NoteOfPitch(int fnumber, int block);

// The rhythm voices in the order of their BDh key bits 4-0 (and of the
// chip's voices from opl::kVoiceBassDrum on), with the channel whose
// F-number sets each one's pitch, and their names.
struct RhythmVoice {
  const char* name;
  int key_bit;  // in BDh
  int channel;  // 6, 7 or 8
  int slot;     // the operator heard
};
inline constexpr std::array<RhythmVoice, 5> kRhythmVoices = {{
    {"bass drum", 0x10, 6, 15},
    {"snare", 0x08, 7, 16},
    {"tom-tom", 0x04, 8, 14},
    {"cymbal", 0x02, 8, 17},
    {"hi-hat", 0x01, 7, 13},
}};

class ChannelWatch {
 public:
  explicit ChannelWatch(opl::BoardType type) : type_(type) {}

  // A write as the board takes it (9-bit register numbers).
  void Write(std::uint16_t reg, std::uint8_t value);
  // The chip's /IC reset: every register 0.
  void Reset();
  // The voices of what was rendered (opl::VoiceFrame): while they come, a
  // line's level is the loudest term of its voice since the lines were last
  // read, the channel's own output; else it is worked out from its
  // operators' envelopes.
  void AddVoices(std::span<const opl::VoiceFrame> frames);

  // The board's lines as they stand: one group, or two (the OPL3's banks,
  // the dual OPL2's chips), levels from `board`'s operators. `instruments`:
  // a module's instrument in each of the first chip's channels, or empty.
  void Lines(const opl::Board& board, const std::vector<int>& instruments,
             std::vector<ChannelGroup>& groups);

 private:
  std::uint8_t Reg(int bank, int reg) const {
    return registers_[static_cast<std::size_t>(bank)][static_cast<std::size_t>(reg)];
  }
  // One bank's (or chip's) lines; `chip` is the one whose operators it
  // plays on, `first_slot` its first slot there.
  void BankLines(const opl::Chip& chip, int bank, int first_slot, std::uint8_t pairs, bool opl3,
                 const std::vector<int>& instruments, ChannelGroup& group) const;

  // The loudest term of voice `voice` since the last Lines.
  int VoicePeak(int voice) const { return voice_peaks_[static_cast<std::size_t>(voice)]; }

  opl::BoardType type_;
  std::array<std::array<std::uint8_t, 256>, 2> registers_{};
  bool voices_seen_ = false;
  std::array<int, opl::kVoices> voice_peaks_{};
};

}  // namespace play
