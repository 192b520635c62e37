/*
 * Parses a RAD 1.0 or 2.1 file held in memory into a Module, or refuses it with a one-line reason.
 * ReadModule checks the signature and pads a copy of the bytes; ModuleReader then takes header,
 * instruments, order list and patterns in that order through one Cursor, because each part starts
 * where the one before it ends, but for the 1.0 patterns, which are found by offset. TrackReader
 * decodes the lines of patterns and riffs for both versions. The first fault ends the reading, and
 * the caller's module is then left empty.
 */
#include "rad/module.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace rad {
namespace {

constexpr std::string_view kSignature = "RAD by REALiTY!!";
constexpr std::string_view kRefusal = "not a RAD module: ";

// The same bit means different things by version: 80h marks a description in 1.0 but is reserved
// in 2.1, and 20h marks a BPM in 2.1 but is reserved in 1.0. Flags can be tested only once the
// version is known.
constexpr std::uint8_t kFlagDescription10 = 0x80;  // 1.0
constexpr std::uint8_t kFlagReserved21 = 0x80;     // 2.1
constexpr std::uint8_t kFlagBpm21 = 0x20;          // 2.1
constexpr std::uint8_t kFlagReserved10 = 0x20;     // 1.0
constexpr unsigned kMinBpm = 46;
constexpr unsigned kMaxBpm = 300;
constexpr std::uint8_t kListEnd = 0xFF;   // ends the 2.1 pattern and riff lists
constexpr std::uint8_t kLastMark = 0x80;  // a line byte's last line, a channel byte's last entry
constexpr unsigned kMaxParameter = 99;
constexpr unsigned kMaxEffect21 = 31;

// Two hex digits and an h: 3Dh.
std::string Hex(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 15], kDigits[value & 15], 'h'};
}

std::string Number(std::size_t value) {
  return std::to_string(value);
}

// The file's bytes with the one zero byte the player reads after them; a read
// past that byte is a truncated file.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> padded, std::size_t file_size)
      : padded_(padded), file_size_(file_size) {}

  std::size_t at() const { return at_; }
  // Needs at_ within the bytes, as the difference is unsigned. Seek does not check its argument;
  // Byte does its own check, and the tracks reached by a file offset are read through Byte alone.
  std::size_t left() const { return padded_.size() - at_; }
  void Seek(std::size_t at) { at_ = at; }
  bool Byte(std::uint8_t& value) {
    if (at_ >= padded_.size()) return false;
    value = padded_[at_++];
    return true;
  }
  bool Word(unsigned& value) {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!Byte(low) || !Byte(high)) return false;
    // Low byte first: 2Ch 01h gives 012Ch, 300.
    value = low | static_cast<unsigned>(high) << 8;
    return true;
  }
  // The next `size` bytes, passed over.
  bool Take(std::size_t size, std::span<const std::uint8_t>& bytes) {
    if (size > left()) return false;
    bytes = padded_.subspan(at_, size);
    at_ += size;
    return true;
  }
  std::string Truncated() const { return "truncated after " + Number(file_size_) + " bytes"; }

 private:
  std::span<const std::uint8_t> padded_;
  std::size_t file_size_ = 0;
  std::size_t at_ = 0;
};

// Only kChannelRiff changes the reading (one entry a line, channel number not limited); the other
// two are read alike.
enum class TrackKind { kPattern, kInstrumentRiff, kChannelRiff };

// Reads one track's bytes: a 1.0 pattern (its data ends with its last line's
// last entry, past the file's end a fault) or a 2.1 pattern or riff (exactly
// its stored bytes). `where` names it in the reasons.
class TrackReader {
 public:
  TrackReader(Cursor& cursor, bool v21, TrackKind kind, std::string where)
      : in_(cursor), v21_(v21), kind_(kind), where_(std::move(where)) {}

  [[nodiscard]] std::string Read(Track& track) {
    track = Track{};
    track.present = true;
    while (true) {
      std::uint8_t line_byte = 0;
      if (!in_.Byte(line_byte)) return EndsInside();
      line_ = line_byte & 0x7F;
      if (line_ >= kLines) return Fault("line number " + Number(line_) + " above 63");
      // Entries of all lines lie in one vector, each line keeping its first index and its count:
      // lines of 2 and 3 entries start at 0 and 2.
      Line line{static_cast<std::uint8_t>(line_), static_cast<std::uint32_t>(track.entries.size()),
                0};
      std::uint8_t channel_byte = 0;
      do {
        if (!in_.Byte(channel_byte)) return EndsInside();
        Entry entry;
        if (std::string reason =
                v21_ ? ReadEntry21(channel_byte, entry) : ReadEntry10(channel_byte, entry);
            !reason.empty()) {
          return reason;
        }
        track.entries.push_back(entry);
        ++line.count;
      } while ((channel_byte & kLastMark) == 0);
      track.lines.push_back(line);
      if ((line_byte & kLastMark) != 0) return {};
    }
  }

 private:
  std::string Fault(const std::string& what) const {
    return std::string(kRefusal) + where_ + ": " + what;
  }
  std::string LineFault(const std::string& what) const {
    return Fault("line " + Number(line_) + ": " + what);
  }
  std::string EndsInside() const { return Fault("data ends inside line " + Number(line_)); }

  // Note byte 95h and instrument_effect 3Ch give note 5, octave 1, effect 12 and instrument 19:
  // the note byte's top bit is worth 16, added to the 3 from the high nibble.
  std::string ReadEntry10(std::uint8_t channel_byte, Entry& entry) {
    entry.channel = channel_byte & 0x0F;
    if (entry.channel >= kChannels)
      return LineFault("channel " + Number(entry.channel) + " above 8");
    std::uint8_t note = 0;
    std::uint8_t instrument_effect = 0;
    if (!in_.Byte(note) || !in_.Byte(instrument_effect)) return EndsInside();
    entry.note = note & 0x0F;
    entry.octave = (note >> 4) & 7;
    entry.instrument = static_cast<std::uint8_t>((note >> 7) << 4 | instrument_effect >> 4);
    entry.effect = instrument_effect & 0x0F;
    // Effect 0 has no parameter byte; the next byte already belongs to the next entry or line, so
    // reading one here would shift all that follows.
    if (entry.effect != 0 && !in_.Byte(entry.parameter)) return EndsInside();
    return {};
  }

  // The channel byte says which fields follow, always in the order note, instrument, effect. E2h,
  // for example, is the line's last entry, on channel 2, with a note byte and an instrument byte
  // but no effect. A field not stored keeps the Entry's default.
  std::string ReadEntry21(std::uint8_t channel_byte, Entry& entry) {
    entry.channel = channel_byte & 0x0F;
    if (kind_ == TrackKind::kChannelRiff) {
      // A channel riff line holds one entry; the player reads no more.
      if ((channel_byte & kLastMark) == 0)
        return Fault("line " + Number(line_) + " holds more than one entry");
    } else if (entry.channel >= kChannels) {
      return LineFault("channel " + Number(entry.channel) + " above 8");
    }
    if ((channel_byte & 0x40) != 0) {
      std::uint8_t note = 0;
      if (!in_.Byte(note)) return EndsInside();
      entry.note = note & 0x0F;
      if (entry.note == 0 || entry.note == 13 || entry.note == 14) {
        return LineFault("bad note " + Hex(note));
      }
      entry.octave = (note >> 4) & 7;
      entry.last_instrument = (note & 0x80) != 0;
    }
    if ((channel_byte & 0x20) != 0) {
      if (!in_.Byte(entry.instrument)) return EndsInside();
      if (entry.instrument == 0 || entry.instrument >= kInstruments) {
        return LineFault("bad instrument " + Number(entry.instrument));
      }
    }
    if ((channel_byte & 0x10) != 0) {
      if (!in_.Byte(entry.effect) || !in_.Byte(entry.parameter)) return EndsInside();
      if (entry.effect > kMaxEffect21 || entry.parameter > kMaxParameter) {
        return LineFault("bad effect " + Hex(entry.effect) + " parameter " +
                         Number(entry.parameter));
      }
    }
    return {};
  }

  Cursor& in_;
  bool v21_ = true;
  TrackKind kind_ = TrackKind::kPattern;
  std::string where_;
  unsigned line_ = 0;  // the line being read, for the reasons
};

// A 2.1 pattern or riff: a 16-bit size and exactly that many bytes of lines.
std::string ReadSizedTrack(Cursor& in, TrackKind kind, std::string where, Track& track) {
  unsigned size = 0;
  std::span<const std::uint8_t> bytes;
  if (!in.Word(size) || !in.Take(size, bytes)) return std::string(kRefusal) + in.Truncated();
  // A cursor over these bytes alone keeps a bad track from running into the next one: an entry cut
  // off by the stored size is refused, and so is a size of 10 whose last line ends after 8.
  Cursor data(bytes, bytes.size());
  TrackReader reader(data, true, kind, where);
  if (std::string reason = reader.Read(track); !reason.empty()) return reason;
  if (data.left() != 0) {
    return std::string(kRefusal) + where + ": " + Number(static_cast<unsigned>(data.left())) +
           " bytes after the last line";
  }
  return {};
}

class ModuleReader {
 public:
  ModuleReader(std::span<const std::uint8_t> padded, std::size_t file_size, Module& module)
      : in_(padded, file_size), m_(module) {}

  [[nodiscard]] std::string Read() {
    if (std::string reason = Header(); !reason.empty()) return reason;
    if (std::string reason = Instruments(); !reason.empty()) return reason;
    if (std::string reason = Order(); !reason.empty()) return reason;
    return m_.v21() ? PatternsAndRiffs21() : Patterns10();
  }

 private:
  std::string Refuse(const std::string& reason) const { return std::string(kRefusal) + reason; }
  std::string Truncated() const { return Refuse(in_.Truncated()); }

  std::string Header() {
    in_.Seek(kSignature.size());
    std::uint8_t version = 0;
    if (!in_.Byte(version)) return Truncated();
    // Checked before anything after it is read, because the flags, the instrument layout and the
    // pattern storage all depend on it.
    if (version != kVersion10 && version != kVersion21) {
      return Refuse("version byte " + Hex(version) + " (only 10h and 21h are played)");
    }
    m_.version = version;
    if (!in_.Byte(m_.flags)) return Truncated();
    const std::uint8_t reserved = m_.v21() ? kFlagReserved21 : kFlagReserved10;
    if ((m_.flags & reserved) != 0) {
      return Refuse("flags byte " + Hex(m_.flags) + " sets a reserved bit");
    }
    if (m_.v21() && (m_.flags & kFlagBpm21) != 0) {
      unsigned bpm = 0;
      if (!in_.Word(bpm)) return Truncated();
      if (bpm < kMinBpm || bpm > kMaxBpm) {
        return Refuse("BPM " + Number(bpm) + " is outside 46-300");
      }
      m_.bpm = static_cast<std::uint16_t>(bpm);
    }
    // 2.1 stores a description in any case, if only its closing zero byte; 1.0 stores one only
    // under the flag.
    if (m_.v21() || (m_.flags & kFlagDescription10) != 0) {
      std::uint8_t byte = 0;
      while (true) {
        if (!in_.Byte(byte)) return Truncated();
        if (byte == 0) break;
        m_.description.push_back(byte);
      }
    }
    return {};
  }

  std::string Instruments() {
    unsigned previous = 0;
    while (true) {
      std::uint8_t number = 0;
      if (!in_.Byte(number)) return Truncated();
      if (number == 0) return {};
      // Numbers must rise but may leave gaps: 1, 2, 5, 0 is a whole list, while 2, 2 is refused,
      // so no instrument is read twice.
      if (number >= kInstruments || number <= previous) {
        return Refuse("instrument number " + Number(number) + " out of order");
      }
      previous = number;
      Instrument& ins = m_.instruments[number];
      ins.defined = true;
      if (std::string reason = m_.v21() ? Instrument21(number, ins) : Instrument10(ins);
          !reason.empty()) {
        return reason;
      }
    }
  }

  // The 11 bytes: operator 0 and 1 alternating for 20h, 40h, 60h, 80h, then
  // feedback and algorithm, then the two waveforms.
  std::string Instrument10(Instrument& ins) {
    std::array<std::uint8_t, 11> b{};
    for (std::uint8_t& byte : b) {
      if (!in_.Byte(byte)) return Truncated();
    }
    for (std::size_t op = 0; op < 2; ++op) {
      // Operator 0 takes bytes 0, 2, 4, 6 and 9, operator 1 bytes 1, 3, 5, 7 and 10. Byte 8
      // between them is shared: 0Dh gives algorithm 1 and feedback 6.
      ins.operators[op] = {b[0 + op], b[2 + op], b[4 + op], b[6 + op], b[9 + op]};
    }
    ins.algorithm = b[8] & 1;
    ins.feedback_a = (b[8] >> 1) & 7;
    ins.volume = 64;
    return {};
  }

  std::string Instrument21(unsigned number, Instrument& ins) {
    std::uint8_t name_length = 0;
    if (!in_.Byte(name_length)) return Truncated();
    std::span<const std::uint8_t> name;
    if (!in_.Take(name_length, name)) return Truncated();
    ins.name.assign(name.begin(), name.end());
    std::uint8_t b0 = 0;
    if (!in_.Byte(b0)) return Truncated();
    // From the low end: three bits of algorithm, two of panning_a, two of panning_b and the riff
    // bit. AAh is algorithm 2, both pannings 1, and a riff after the instrument's data.
    ins.algorithm = b0 & 7;
    if (ins.algorithm == kMidiAlgorithm) {
      // Bytes 1-6: only the format version, byte 2's high nibble, is looked at.
      std::array<std::uint8_t, 6> b{};
      // All six bytes are read though none is kept, so that the cursor reaches the riff or the
      // next instrument number.
      for (std::size_t i = 0; i < b.size(); ++i) {
        if (!in_.Byte(b[i])) return Truncated();
        if (i == 1 && (b[i] >> 4) != 0) {
          return Refuse("instrument " + Number(number) + ": unknown MIDI format " +
                        Number(b[i] >> 4));
        }
      }
    } else {
      std::array<std::uint8_t, 23> b{};
      for (std::uint8_t& byte : b) {
        if (!in_.Byte(byte)) return Truncated();
      }
      ins.panning_b = (b0 >> 5) & 3;
      ins.panning_a = (b0 >> 3) & 3;
      ins.feedback_b = b[0] >> 4;
      ins.feedback_a = b[0] & 15;
      ins.detune = b[1] >> 4;
      ins.riff_speed = b[1] & 15;
      ins.volume = b[2];
      for (std::size_t op = 0; op < 4; ++op) {
        // The 23 bytes are 3 shared ones and 4 times 5: operator 0 has bytes 3-7, operator 3 bytes
        // 18-22.
        std::copy_n(b.begin() + 3 + 5 * op, 5, ins.operators[op].begin());
      }
    }
    if ((b0 & 0x80) != 0) {
      return ReadSizedTrack(in_, TrackKind::kInstrumentRiff,
                            "instrument " + Number(number) + " riff", ins.riff);
    }
    return {};
  }

  std::string Order() {
    std::uint8_t length = 0;
    if (!in_.Byte(length)) return Truncated();
    if (length > kMaxOrder) {
      return Refuse("order list of " + Number(length) + " entries (at most 128)");
    }
    if (length == 0) return Refuse("order list is empty");
    const unsigned patterns = m_.v21() ? kPatterns21 : kPatterns10;
    for (unsigned p = 0; p < length; ++p) {
      std::uint8_t entry = 0;
      if (!in_.Byte(entry)) return Truncated();
      const unsigned number = entry & 0x7F;
      // Compared with the whole length, not the entries read so far, so a jump may lead forward.
      // In a list of 5, a jump to 4 is kept and a jump to 5 refused.
      if ((entry & kOrderJump) != 0 && number >= length) {
        return Refuse("position " + Number(p) + " jumps to position " + Number(number) + " of " +
                      Number(length));
      }
      if ((entry & kOrderJump) == 0 && number >= patterns) {
        return Refuse("position " + Number(p) + " names pattern " + Number(number));
      }
      m_.order.push_back(entry);
    }
    return {};
  }

  // The table of 32 offsets, then each pattern it names, in file order.
  std::string Patterns10() {
    m_.patterns.assign(kPatterns10, Track{});
    std::array<std::pair<unsigned, unsigned>, kPatterns10> table{};  // offset, pattern
    for (unsigned p = 0; p < kPatterns10; ++p) {
      unsigned offset = 0;
      if (!in_.Word(offset)) return Truncated();
      // The offset comes first in the pair so that the sort runs by place in the file; the pattern
      // number only settles ties. Two patterns with one offset each read the same bytes into their
      // own Track.
      table[p] = {offset, p};
    }
    std::sort(table.begin(), table.end());
    for (const auto& [offset, p] : table) {
      if (offset == 0) continue;
      // Counted from the file's start. An offset past the end makes the first Byte fail, so the
      // pattern is refused.
      in_.Seek(offset);
      TrackReader reader(in_, false, TrackKind::kPattern, "pattern " + Number(p));
      if (std::string reason = reader.Read(m_.patterns[p]); !reason.empty()) return reason;
    }
    return {};
  }

  std::string PatternsAndRiffs21() {
    m_.patterns.assign(kPatterns21, Track{});
    while (true) {
      std::uint8_t number = 0;
      if (!in_.Byte(number)) return Truncated();
      if (number == kListEnd) break;
      if (number >= kPatterns21)
        return Refuse("pattern number " + Number(number) + " out of range");
      if (std::string reason = ReadSizedTrack(in_, TrackKind::kPattern, "pattern " + Number(number),
                                              m_.patterns[number]);
          !reason.empty()) {
        return reason;
      }
    }
    while (true) {
      std::uint8_t id = 0;
      if (!in_.Byte(id)) return Truncated();
      if (id == kListEnd) return {};
      // 31h is riff 3, channel 1. The list's end mark FFh would be riff 15, channel 15, outside
      // both ranges, so it cannot clash with a real id.
      const unsigned riff = id >> 4;
      const unsigned channel = id & 15;
      if (riff >= kRiffs || channel == 0 || channel >= kRiffChannels) {
        return Refuse("riff id " + Hex(id) + " is not riff 0-9, channel 1-9");
      }
      if (std::string reason = ReadSizedTrack(
              in_, TrackKind::kChannelRiff, "riff " + Number(riff) + " channel " + Number(channel),
              m_.riffs[riff][channel]);
          !reason.empty()) {
        return reason;
      }
    }
  }

  Cursor in_;
  Module& m_;
};

}  // namespace

bool HasSignature(std::span<const std::uint8_t> bytes) {
  // The size is tested first, as std::equal reads as many bytes as the signature has, whatever the
  // size of `bytes`.
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

std::string ReadModule(std::span<const std::uint8_t> bytes, Module& module) {
  module = Module{};
  if (!HasSignature(bytes)) return std::string(kRefusal) + "no \"RAD by REALiTY!!\" signature";
  std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
  padded.push_back(0);
  ModuleReader reader(padded, bytes.size(), module);
  std::string reason = reader.Read();
  if (!reason.empty()) module = Module{};
  return reason;
}

std::string DescriptionText(std::span<const std::uint8_t> description) {
  std::string text;
  for (const std::uint8_t byte : description) {
    // 01h breaks the line and 02h-1Fh stand for that many spaces, 05h for five; the rest go
    // through the CP437 table to UTF-8.
    if (byte == 0x01) {
      text += '\n';
    } else if (byte < 0x20) {
      text.append(byte, ' ');
    } else {
      pc::AppendUtf8(text, pc::kCp437[byte]);
    }
  }
  return text;
}

}  // namespace rad
