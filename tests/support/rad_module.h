// Small RAD modules built in the test (both versions), the hex of the
// notes' checkpoints, and a writer that records the player's writes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "rad/module.h"
#include "rad/player.h"
#include "tests/support/rad_checkpoints.h"

namespace rad_test {

// The register takes 16 bits because the second bank adds 100h to the number. Equality compares
// both fields, so whole lists of writes can be compared.
struct Write {
  std::uint16_t reg = 0;
  std::uint8_t value = 0;
  bool operator==(const Write&) const = default;
};

// "0c0 3a, 023 21" (register value, in hex) as writes; "-" none.
inline std::vector<Write> ParseWrites(std::string_view text) {
  std::vector<Write> writes;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    // The extra "0" makes the digit count even: a register has three hex digits, so without it the
    // bytes would split in the wrong places.
    const std::vector<std::uint8_t> item = HexBytes(
        "0" + std::string(text.substr(
                  at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
    // "0" + "0c0 3a" is "00c03a": the register in two bytes, then the value.
    if (item.size() == 3) {
      // Only an item of exactly three bytes becomes a write, so "-" adds nothing. For "1c0 3a" the
      // bytes are 01 C0 3A, giving register 1C0h and value 3Ah.
      writes.push_back({static_cast<std::uint16_t>(item[0] << 8 | item[1]), item[2]});
    }
    // The last item has no comma after it, so the end is tested only once that item has been
    // stored.
    if (comma == std::string_view::npos) return writes;
    at = comma + 1;
  }
}

// The inverse of ParseWrites: the same lower-case hex text, with "-" for an empty list.
inline std::string Describe(const std::vector<Write>& writes) {
  std::string text;
  char item[16];
  for (const Write& w : writes) {
    std::snprintf(item, sizeof item, "%s%03x %02x", text.empty() ? "" : ", ", w.reg, w.value);
    text += item;
  }
  return text.empty() ? "-" : text;
}

class RecordingOpl final : public rad::OplWriter {
 public:
  void write(std::uint16_t reg, std::uint8_t value) override {
    writes.push_back({reg, value});
    // The array covers both banks, so `reg` must stay below 200h.
    registers[reg] = value;
  }
  // Hands over the writes made since the previous call and leaves the log empty; `registers` keeps
  // its values.
  std::vector<Write> Take() {
    std::vector<Write> taken;
    taken.swap(writes);
    return taken;
  }
  std::vector<Write> writes;
  std::array<std::uint8_t, 512> registers{};
};

// An entry of a test line; `effect` 0 stores none. In 2.1 a note, an
// instrument and an effect are stored only where they are set.
struct TestEntry {
  std::uint8_t channel = 0;
  std::uint8_t note = 0;  // 1-12, 15 key-off
  std::uint8_t octave = 0;
  std::uint8_t instrument = 0;
  std::uint8_t effect = 0;
  std::uint8_t parameter = 0;
  // Goes out as part of the note byte, so it has no effect when `note` is 0.
  bool last_instrument = false;  // 2.1: note byte bit 7
};
struct TestLine {
  // Stays below 80h, as both packings use bit 7 to mark the last line.
  std::uint8_t number = 0;
  std::vector<TestEntry> entries;
};
using TestLines = std::vector<TestLine>;

// Low byte first: 1234h goes out as 34h 12h. Bits above the sixteenth are lost.
inline void Put16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A module's first bytes: its signature.
inline std::vector<std::uint8_t> Signature() {
  constexpr std::string_view kSignature = "RAD by REALiTY!!";
  return {kSignature.begin(), kSignature.end()};
}

// Lines in the 2.1 packing.
inline std::vector<std::uint8_t> Pack21(const TestLines& lines) {
  std::vector<std::uint8_t> out;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    out.push_back(static_cast<std::uint8_t>(lines[l].number | (l + 1 == lines.size() ? 0x80 : 0)));
    const auto& entries = lines[l].entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TestEntry& e = entries[i];
      std::uint8_t channel = e.channel;
      // The upper four bits say what follows the channel byte: bit 7 last entry of the line, bit 6
      // a note, bit 5 an instrument, bit 4 an effect. A last entry on channel 2 with a note and an
      // effect gives D2h.
      if (i + 1 == entries.size()) channel |= 0x80;
      if (e.note != 0) channel |= 0x40;
      if (e.instrument != 0) channel |= 0x20;
      if (e.effect != 0) channel |= 0x10;
      out.push_back(channel);
      if (e.note != 0) {
        out.push_back(
            static_cast<std::uint8_t>((e.last_instrument ? 0x80 : 0) | e.octave << 4 | e.note));
      }
      if (e.instrument != 0) out.push_back(e.instrument);
      // The parameter travels with the effect, so one given with effect 0 is dropped.
      if (e.effect != 0) {
        out.push_back(e.effect);
        out.push_back(e.parameter);
      }
    }
  }
  return out;
}

// Lines in the 1.0 packing.
inline std::vector<std::uint8_t> Pack10(const TestLines& lines) {
  std::vector<std::uint8_t> out;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    out.push_back(static_cast<std::uint8_t>(lines[l].number | (l + 1 == lines.size() ? 0x80 : 0)));
    const auto& entries = lines[l].entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TestEntry& e = entries[i];
      out.push_back(static_cast<std::uint8_t>(e.channel | (i + 1 == entries.size() ? 0x80 : 0)));
      // The instrument number has five bits, split over two bytes: bit 4 moves to bit 7 here, the
      // low four go in the next byte. Instrument 17, octave 3, note 5 and effect 0Ah give B5h 1Ah.
      // An effect above 0Fh would spill into the instrument bits.
      out.push_back(static_cast<std::uint8_t>((e.instrument & 0x10) << 3 | e.octave << 4 | e.note));
      out.push_back(static_cast<std::uint8_t>((e.instrument & 0x0F) << 4 | e.effect));
      if (e.effect != 0) out.push_back(e.parameter);
    }
  }
  return out;
}

// Operator bytes for 20h, 40h, 60h, 80h, E0h.
using Op = std::array<std::uint8_t, 5>;
// Differs from kTestModulator in the first four bytes, so operators stored in the wrong order show
// up.
inline constexpr Op kTestCarrier = {0x01, 0x10, 0xF0, 0x77, 0x00};
inline constexpr Op kTestModulator = {0x02, 0x18, 0xE1, 0x66, 0x00};

// Fields are kept unpacked here; Module21::Bytes shifts them together without masking, so each
// must fit its bits: algorithm three, each panning two, feedbacks, detune and riff speed four.
struct Instrument21 {
  std::uint8_t algorithm = 0;
  std::uint8_t panning_a = 0;
  std::uint8_t panning_b = 0;
  std::uint8_t feedback_a = 0;
  std::uint8_t feedback_b = 0;
  std::uint8_t detune = 0;
  std::uint8_t riff_speed = 0;
  std::uint8_t volume = 64;
  std::array<Op, 4> ops = {kTestCarrier, kTestModulator, Op{}, Op{}};
  TestLines riff;  // none when empty
  std::string name;
};

// What both versions' builders keep: the flags (speed 1 unless told
// otherwise), the description, the instruments and the order list (pattern 0
// once unless told otherwise).
template <class Builder, class InstrumentSpec>
class BuilderBase {
 public:
  Builder& Flags(std::uint8_t flags) {
    // Replaces the whole byte, including the bits that Module21::Bpm and Module10::Description
    // set, so call Flags before those.
    flags_ = flags;
    return self();
  }
  Builder& Instrument(std::uint8_t number, const InstrumentSpec& ins) {
    // Instruments are written in the order of the calls, and a repeated number is stored twice.
    instruments_.push_back({number, ins});
    return self();
  }
  Builder& Order(std::initializer_list<std::uint8_t> order) {
    order_ = order;
    return self();
  }

 protected:
  // The cast holds because each module class passes itself as `Builder`; it lets a chained call go
  // on to the derived class's own methods.
  Builder& self() { return static_cast<Builder&>(*this); }
  void PutOrder(std::vector<std::uint8_t>& out) const {
    // The length is one byte, so an order list has at most 255 entries.
    out.push_back(static_cast<std::uint8_t>(order_.size()));
    out.insert(out.end(), order_.begin(), order_.end());
  }

  std::uint8_t flags_ = 0x01;
  std::string description_;
  std::vector<std::pair<std::uint8_t, InstrumentSpec>> instruments_;
  std::vector<std::uint8_t> order_ = {0};
};

// A 2.1 module: speed 1, no description, one order entry naming pattern 0
// unless told otherwise.
class Module21 : public BuilderBase<Module21, Instrument21> {
 public:
  Module21& Bpm(unsigned bpm) {
    // Bytes writes the BPM word only when this bit is set.
    flags_ |= 0x20;
    bpm_ = bpm;
    return *this;
  }
  Module21& Description(std::string_view text) {
    description_ = text;
    return *this;
  }
  Module21& Pattern(std::uint8_t number, const TestLines& lines) {
    // Packed at once, so later changes to `lines` don't matter. Patterns keep the order of the
    // calls, and repeated numbers are all written.
    patterns_.push_back({number, Pack21(lines)});
    return *this;
  }
  Module21& Riff(std::uint8_t id, const TestLines& lines) {
    riffs_.push_back({id, Pack21(lines)});
    return *this;
  }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = Signature();
    out.push_back(rad::kVersion21);
    out.push_back(flags_);
    if ((flags_ & 0x20) != 0) Put16(out, bpm_);
    out.insert(out.end(), description_.begin(), description_.end());
    out.push_back(0);
    // Number 0 ends the instrument list, so no instrument may use it.
    for (const auto& [number, ins] : instruments_) {
      out.push_back(number);
      out.push_back(static_cast<std::uint8_t>(ins.name.size()));
      out.insert(out.end(), ins.name.begin(), ins.name.end());
      // With a riff, panning_b 2, panning_a 1 and algorithm 3 this is 80h + 40h + 08h + 3 = CBh.
      out.push_back(static_cast<std::uint8_t>((ins.riff.empty() ? 0 : 0x80) | ins.panning_b << 5 |
                                              ins.panning_a << 3 | ins.algorithm));
      // A MIDI instrument has six bytes here, left zero, in place of the 23 bytes of settings and
      // operators.
      if (ins.algorithm == rad::kMidiAlgorithm) {
        out.insert(out.end(), 6, 0);
      } else {
        out.push_back(static_cast<std::uint8_t>(ins.feedback_b << 4 | ins.feedback_a));
        out.push_back(static_cast<std::uint8_t>(ins.detune << 4 | ins.riff_speed));
        out.push_back(ins.volume);
        for (const Op& op : ins.ops) out.insert(out.end(), op.begin(), op.end());
      }
      if (!ins.riff.empty()) {
        // The riff is packed first because its size in bytes goes before it.
        const std::vector<std::uint8_t> riff = Pack21(ins.riff);
        Put16(out, riff.size());
        out.insert(out.end(), riff.begin(), riff.end());
      }
    }
    out.push_back(0);
    PutOrder(out);
    // Patterns and riffs share one layout: number, size, packed lines. FFh closes each list, even
    // an empty one, so it can't serve as a number.
    for (const auto& list : {patterns_, riffs_}) {
      for (const auto& [number, data] : list) {
        out.push_back(number);
        Put16(out, data.size());
        out.insert(out.end(), data.begin(), data.end());
      }
      out.push_back(0xFF);
    }
    return out;
  }

 private:
  struct Stored {
    std::uint8_t number;
    std::vector<std::uint8_t> data;
  };
  unsigned bpm_ = 0;
  std::vector<Stored> patterns_;
  std::vector<Stored> riffs_;
};

// A 1.0 instrument: operators 0 (carrier) and 1, feedback 0-7, algorithm 0-1.
struct Instrument10 {
  Op op0 = kTestCarrier;
  Op op1 = kTestModulator;
  std::uint8_t feedback = 0;
  std::uint8_t algorithm = 0;
};

// A 1.0 module: speed 1, one order entry naming pattern 0 unless told
// otherwise; the patterns follow the table in pattern order.
class Module10 : public BuilderBase<Module10, Instrument10> {
 public:
  Module10& Description(std::string_view text) {
    // In 1.0 the description and its closing zero are present only with this bit; 2.1 always
    // writes them.
    flags_ |= 0x80;
    description_ = text;
    return *this;
  }
  Module10& Pattern(std::uint8_t number, const TestLines& lines) {
    // The number is an index and must be below rad::kPatterns10. A second call for the same number
    // replaces the first.
    patterns_[number] = Pack10(lines);
    return *this;
  }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = Signature();
    out.push_back(rad::kVersion10);
    out.push_back(flags_);
    if ((flags_ & 0x80) != 0) {
      out.insert(out.end(), description_.begin(), description_.end());
      out.push_back(0);
    }
    for (const auto& [number, ins] : instruments_) {
      out.push_back(number);
      // The two operators alternate register by register, with the feedback byte before the last
      // pair. Feedback 3 and algorithm 1 give 07h.
      const std::array<std::uint8_t, 11> record = {
          ins.op0[0], ins.op1[0], ins.op0[1],
          ins.op1[1], ins.op0[2], ins.op1[2],
          ins.op0[3], ins.op1[3], static_cast<std::uint8_t>(ins.feedback << 1 | ins.algorithm),
          ins.op0[4], ins.op1[4]};
      out.insert(out.end(), record.begin(), record.end());
    }
    out.push_back(0);
    PutOrder(out);
    // Offsets count from the start of the module, so the first pattern lies just past the table of
    // two bytes per slot.
    std::size_t at = out.size() + 2 * patterns_.size();
    for (const auto& data : patterns_) {
      // An unused slot gets offset 0 and takes no space. If the first pattern has 10 bytes, the
      // next used one lies 10 further on; the data must follow in this same order for the offsets
      // to hold.
      Put16(out, data.empty() ? 0 : at);
      at += data.size();
    }
    for (const auto& data : patterns_) out.insert(out.end(), data.begin(), data.end());
    return out;
  }

 private:
  std::array<std::vector<std::uint8_t>, rad::kPatterns10> patterns_{};
};

}  // namespace rad_test
