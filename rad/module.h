// Reality AdLib Tracker modules, versions 1.0 and 2.1: what a module holds once
// read, and the reader that checks a file and refuses what is not a module.
//
// Header (both versions):
//
//   offset  size  content
//   0       16    "RAD by REALiTY!!"
//   16      1     version: 10h = 1.0, 21h = 2.1
//   17      1     flags   x-------  1.0: a description follows; 2.1: reserved (0)
//                         -x------  slow timer: 18.2 ticks a second
//                         --x-----  1.0: reserved (0); 2.1: a 16-bit BPM follows
//                         ---xxxxx  initial speed, 0-31 ticks a line (0: 256)
//
// Version 1.0 then holds the description (if flagged), instruments (a number
// 1-127 and 11 bytes each, ended by 00h), the order list (a length byte and
// the entries), a table of 32 file offsets of patterns 0-31 (0: absent), and
// the patterns where the table points. Version 2.1 holds the BPM (if
// flagged), the description (always), instruments (number, name, algorithm
// byte and 23 bytes, or 7 for a MIDI instrument, and an instrument riff if
// flagged), the order list, patterns 0-99 as number, 16-bit size and data
// (ended by FFh), and channel riffs as id, size and data (ended by FFh).
//
// The tracker's player reads a file as if one zero byte followed its last
// byte (some 1.0 files end inside their last entry); so does the reader.
// Multi-byte numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rad {

inline constexpr std::size_t kChannels = 9;
inline constexpr std::size_t kLines = 64;
inline constexpr std::size_t kInstruments = 128;  // numbers 1-127; 0 is "none"
inline constexpr std::size_t kMaxOrder = 128;
inline constexpr std::size_t kPatterns10 = 32;
inline constexpr std::size_t kPatterns21 = 100;
inline constexpr std::size_t kRiffs = 10;         // riff numbers 0-9
inline constexpr std::size_t kRiffChannels = 10;  // riff channels 1-9 (0 unused)

inline constexpr std::uint8_t kVersion10 = 0x10;
inline constexpr std::uint8_t kVersion21 = 0x21;

inline constexpr std::uint8_t kOrderJump = 0x80;  // an order entry 80h + P jumps to position P
inline constexpr std::uint8_t kKeyOff = 15;       // the note nibble of a key-off

// Effect numbers (the tracker shows them as one base-36 digit).
enum Effect : std::uint8_t {
  kPortamentoUp = 1,
  kPortamentoDown = 2,
  kToneSlide = 3,
  kToneVolumeSlide = 5,
  kVolumeSlide = 10,      // A
  kSetVolume = 12,        // C
  kLineJump = 13,         // D
  kSetSpeed = 15,         // F
  kIgnoreTranspose = 18,  // I: in an instrument riff, the entry is not transposed
  kMultiplier = 22,       // M: instrument riffs only
  kRiff = 27,             // R
  kTransposeRiff = 29,    // T
  kFeedback = 30,         // U: instrument riffs only
  kOperatorVolume = 31,   // V: instrument riffs only
};

// One entry of a stored line, as decoded from either version's packing.
struct Entry {
  std::uint8_t channel = 0;      // the channel byte's bits 3-0 (an operator column in riffs)
  std::uint8_t note = 0;         // 0 none, 1-12 C# .. C, 15 key-off (13 and 14 only in 1.0)
  std::uint8_t octave = 0;       // 0-7
  std::uint8_t instrument = 0;   // 0 none; 2.1: the instrument byte; 1.0: bits of both bytes
  bool last_instrument = false;  // 2.1: note byte bit 7, "the stream's last instrument"
  std::uint8_t effect = 0;       // 0 none
  std::uint8_t parameter = 0;    // 0-99 as saved (1.0 files may hold larger values)
  bool operator==(const Entry&) const = default;
};

// A stored line: its number and where its entries lie in the track's list.
struct Line {
  std::uint8_t number = 0;  // 0-63
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// A pattern or a riff: its stored lines in stored order (which need not be
// line order) and their entries. An absent pattern holds no lines.
struct Track {
  bool present = false;
  std::vector<Line> lines;
  std::vector<Entry> entries;

  std::span<const Entry> EntriesOf(const Line& line) const {
    return std::span<const Entry>(entries).subspan(line.first, line.count);
  }
  std::span<const Entry> EntriesOf(std::size_t index) const { return EntriesOf(lines[index]); }
};

// An operator's five register values: 20h, 40h, 60h, 80h, E0h.
using OperatorBytes = std::array<std::uint8_t, 5>;
enum OperatorByte : std::size_t {
  kFlags = 0,
  kLevel = 1,
  kAttackDecay = 2,
  kSustainRelease = 3,
  kWaveform = 4
};

inline constexpr std::uint8_t kMidiAlgorithm = 7;

// An instrument; one the file does not define is all zero: algorithm 0,
// volume 0, every operator byte 0, no riff.
struct Instrument {
  bool defined = false;
  std::vector<std::uint8_t> name;            // 2.1: the name's bytes as stored (code page 437)
  std::uint8_t algorithm = 0;                // 1.0: 0 or 1; 2.1: 0-7 (7: MIDI, nothing on the chip)
  std::uint8_t panning_a = 0;                // 2.1: 0-3, for chip channel S
  std::uint8_t panning_b = 0;                // 2.1: 0-3, for chip channel F
  std::uint8_t feedback_a = 0;               // 1.0: the feedback 0-7; 2.1: 0-15, channel S
  std::uint8_t feedback_b = 0;               // 2.1: 0-15, channel F
  std::uint8_t detune = 0;                   // 2.1: 0-15
  std::uint8_t riff_speed = 0;               // 2.1: 0-15, 0: the riff never plays
  std::uint8_t volume = 0;                   // 1.0: 64; 2.1: 0-64 as saved, larger used as it is
  std::array<OperatorBytes, 4> operators{};  // 1.0: operators 0 and 1 only
  Track riff;                                // 2.1: the instrument riff (present when stored)
};

struct Module {
  std::uint8_t version = kVersion21;  // kVersion10 or kVersion21
  std::uint8_t flags = 0;
  std::uint16_t bpm = 0;                  // 2.1 with flag bit 5: 46-300; else 0
  std::vector<std::uint8_t> description;  // the stored bytes, without the ending 00h
  std::array<Instrument, kInstruments> instruments{};
  std::vector<std::uint8_t> order;                               // 1-128 entries
  std::vector<Track> patterns;                                   // 32 (1.0) or 100 (2.1)
  std::array<std::array<Track, kRiffChannels>, kRiffs> riffs{};  // [riff][channel 1-9]

  constexpr bool v21() const { return version == kVersion21; }
  unsigned initial_speed() const { return flags & 0x1F; }
  bool slow_timer() const { return (flags & 0x40) != 0; }
  // The pattern numbered `number`, or nullptr for one the module does not
  // hold (absent, or a number past the table: 32 and up in 1.0, 100 up in 2.1).
  const Track* Pattern(std::size_t number) const {
    return number < patterns.size() && patterns[number].present ? &patterns[number] : nullptr;
  }
};

// Reads and checks a file's bytes in file order. Returns an empty string, or
// at the first fault one line "not a RAD module: REASON" (the caller names
// the file before it); `module` then holds nothing that may be played.
[[nodiscard]] std::string ReadModule(std::span<const std::uint8_t> bytes, Module& module);

// Whether `bytes` begin with the module signature.
bool HasSignature(std::span<const std::uint8_t> bytes);

// The description as UTF-8 text: 01h a line break ("\n"), 02h-1Fh that many
// spaces, every other byte a code page 437 character.
std::string DescriptionText(std::span<const std::uint8_t> description);

}  // namespace rad
