#include "rad/player.h"

#include <algorithm>

namespace rad {
namespace {

// F-numbers of notes 1-12 (C# to B, then the C above), in any block.
constexpr std::array<std::uint16_t, 12> kFnumbers = {0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5,
                                                     0x202, 0x220, 0x241, 0x263, 0x287, 0x2AE};
// A slide stays within one block's 156h-2AEh and carries 158h into the next.
constexpr std::uint16_t kSlideLow = 0x156;
constexpr std::uint16_t kSlideHigh = 0x2AE;
constexpr std::uint16_t kSlideCarry = 0x158;
constexpr unsigned kHighestOctave = 7;

// Register groups.
constexpr std::uint16_t kOpFlags = 0x20;
constexpr std::uint16_t kOpLevel = 0x40;
constexpr std::uint16_t kFnumberLow = 0xA0;
constexpr std::uint16_t kKeyBlock = 0xB0;
constexpr std::uint16_t kConnection = 0xC0;
constexpr std::uint16_t kFourOp = 0x104;
constexpr std::array<std::uint16_t, 5> kOperatorGroups = {0x20, 0x40, 0x60, 0x80, 0xE0};
constexpr std::uint8_t kKeyOn = 0x20;
constexpr std::uint8_t kNotKeyOn = 0xDF;

// The entries being played at once (riffs starting riffs): one more is ignored.
constexpr unsigned kMaxDepth = 8;

// The OPL3 layout (2.1): each module channel's first chip channel F and
// second S as register offsets, and its operators 0-3 (op 0 is S's second
// operator, op 1 S's first, op 2 F's second, op 3 F's first). Channels 0-5
// are the four-operator pairs of 104h bits 0-5.
//
//   c   F     S     op 0  op 1  op 2  op 3
//   0   000h  003h  00Bh  008h  003h  000h
//   3   100h  103h  10Bh  108h  103h  100h
//   6   006h  106h  113h  110h  013h  010h
constexpr std::array<std::uint16_t, kChannels> kFirst21 = {0x000, 0x001, 0x002, 0x100, 0x101,
                                                           0x102, 0x006, 0x007, 0x008};
constexpr std::array<std::uint16_t, kChannels> kSecond21 = {0x003, 0x004, 0x005, 0x103, 0x104,
                                                            0x105, 0x106, 0x107, 0x108};
constexpr std::array<std::array<std::uint16_t, 4>, kChannels> kOperators21 = {{
    {0x00B, 0x008, 0x003, 0x000},
    {0x00C, 0x009, 0x004, 0x001},
    {0x00D, 0x00A, 0x005, 0x002},
    {0x10B, 0x108, 0x103, 0x100},
    {0x10C, 0x109, 0x104, 0x101},
    {0x10D, 0x10A, 0x105, 0x102},
    {0x113, 0x110, 0x013, 0x010},
    {0x114, 0x111, 0x014, 0x011},
    {0x115, 0x112, 0x015, 0x012},
}};
// The OPL2 layout (1.0): module channel c is chip channel c; op 1, the
// modulator, at the channel's first operator offset, op 0, the carrier, 3 on.
constexpr std::array<std::uint16_t, kChannels> kModulators10 = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                                0x0A, 0x10, 0x11, 0x12};

// Algorithms 0-7: the operators that sound (and follow the volume), bit k
// for op k, and the connection bits of chip channels F and S.
struct Algorithm {
  std::uint8_t carriers;
  std::uint8_t connection_f;
  std::uint8_t connection_s;
  bool joined;  // a four-operator voice on channels 0-5 (104h)
};
constexpr std::array<Algorithm, 8> kAlgorithms = {{
    {0b0001, 0, 0, false},  // 0: op 1 -> op 0 on S
    {0b0011, 0, 1, false},  // 1: op 1 + op 0 on S
    {0b0001, 0, 0, true},   // 2: op 3 -> op 2 -> op 1 -> op 0
    {0b1001, 1, 0, true},   // 3: op 3 + (op 2 -> op 1 -> op 0)
    {0b0101, 0, 0, false},  // 4: (op 3 -> op 2) + (op 1 -> op 0)
    {0b1101, 1, 0, false},  // 5: (op 3 + op 2) + (op 1 -> op 0)
    {0b1111, 1, 1, false},  // 6: all four
    {0b0000, 0, 0, false},  // 7: MIDI, nothing on the chip
}};

// What algorithms 0 and 1 load into channel F's silent operators.
constexpr OperatorBytes kBlankOperator = {0x00, 0x3F, 0x00, 0xF0, 0x00};

constexpr bool IsNote(unsigned note) {
  return note >= 1 && note <= 12;
}

PlayedEntry Decode(const Entry& entry, bool v21, std::uint8_t& stream_last_instrument) {
  PlayedEntry d{entry.note, entry.octave, entry.instrument, entry.effect, entry.parameter};
  if (v21) {
    if (entry.instrument != 0) {
      stream_last_instrument = entry.instrument;
    } else if (entry.last_instrument) {
      d.instrument = stream_last_instrument;
    }
  }
  return d;
}

// A riff's transposition by (note, octave): (12, 3), the C of octave 3,
// changes nothing, and a note is never raised within its octave.
void Transpose(PlayedEntry& d, unsigned note, unsigned octave) {
  if (!IsNote(d.note)) return;
  if (octave != 3) {
    const int o = static_cast<int>(d.octave) + static_cast<int>(octave) - 3;
    d.octave = static_cast<unsigned>(std::clamp(o, 0, static_cast<int>(kHighestOctave)));
  }
  if (note != 12) {
    int n = static_cast<int>(d.note) + static_cast<int>(note) - 12;
    if (n < 1) {
      n += 12;
      if (d.octave > 0) {
        --d.octave;
      } else {
        n = 1;
      }
    }
    d.note = static_cast<unsigned>(n);
  }
}

// The first stored line, in stored order, numbered `line` or more; past the
// end if there is none.
std::size_t FirstLineFrom(const Track& track, unsigned line) {
  const auto it = std::find_if(track.lines.begin(), track.lines.end(),
                               [line](const Line& l) { return l.number >= line; });
  return static_cast<std::size_t>(it - track.lines.begin());
}

constexpr std::uint8_t Byte(unsigned value) {
  return static_cast<std::uint8_t>(value);
}

}  // namespace

Player::Player(const Module& module) : module_(module) {}

void Player::Write(std::uint16_t reg, std::uint8_t value) {
  copy_[reg] = value;
  opl_->write(reg, value);
}

const Instrument* Player::ChannelInstrument(std::size_t c) const {
  const unsigned number = channels_[c].instrument;
  return number == 0 ? nullptr : &module_.instruments[number];
}

RiffState& Player::Riff(std::size_t c, Source kind) {
  return kind == Source::kChannelRiff ? channels_[c].channel_riff : channels_[c].instrument_riff;
}

EffectSet& Player::EffectsOf(std::size_t c, Source source) {
  return source == Source::kPattern ? channels_[c].line_effects : Riff(c, source).effects;
}

void Player::Rewind(OplWriter& opl) {
  opl_ = &opl;
  for (std::uint16_t r = 0x020; r <= 0x0F5; ++r) {
    const std::uint8_t v = r >= 0x060 && r <= 0x09F ? 0xFF : 0x00;  // envelopes fully released
    Write(r, v);
    Write(static_cast<std::uint16_t>(0x100 + r), v);
  }
  Write(0x001, 0x20);  // waveform select on (an OPL2's; the OPL3 has it always)
  Write(0x008, 0x00);
  Write(0x0BD, 0x00);
  Write(kFourOp, 0x00);
  Write(0x105, 0x01);  // OPL3 mode (an OPL2 has no such register)

  speed_ = static_cast<std::uint8_t>(module_.initial_speed());
  line_delay_ = 1;
  line_ = 0;
  position_ = 0;
  pending_jump_ = -1;
  played_.reset();
  songs_ended_ = 0;
  pass_played_.reset();
  passes_ = 0;
  depth_ = 0;
  for (ChannelState& ch : channels_) {
    ch.instrument = 0;
    ch.last_instrument = 0;
    ch.volume = 0;
    ch.detune_a = 0;
    ch.detune_b = 0;
    ch.key_off_pending = ch.key_on_pending = ch.keyed = false;
    ch.channel_riff.delay = 0;
    ch.instrument_riff.delay = 0;
  }
  EnterPosition();
  opl_ = nullptr;
}

void Player::EnterPosition() {
  if (position_ >= module_.order.size()) position_ = 0;
  const std::uint8_t entry = module_.order[position_];
  if ((entry & kOrderJump) != 0) {
    // The reader checked the jump lands inside the list; a second jump
    // marker there is not followed: its low seven bits name the pattern.
    position_ = entry & 0x7F;
    pattern_ = module_.order[position_] & 0x7F;
  } else {
    pattern_ = entry;
  }
  track_ = module_.Pattern(pattern_);
  read_ = 0;
  if (played_[position_]) ++songs_ended_;
  played_.set(position_);
  if (pass_played_[position_]) {
    ++passes_;
    pass_played_.reset();
  }
  pass_played_.set(position_);
}

void Player::Tick(OplWriter& opl) {
  opl_ = &opl;
  for (std::size_t c = 0; c < kChannels; ++c) {
    AdvanceRiff(c, Source::kInstrumentRiff);
    AdvanceRiff(c, Source::kChannelRiff);
  }
  if (--line_delay_ == 0) {
    line_delay_ = speed_;
    for (ChannelState& ch : channels_) ch.line_effects.ClearSteps();
    pending_jump_ = -1;
    PlayLine();
    ++line_;
    if (line_ == kLines || pending_jump_ >= 0) {
      line_ = pending_jump_ >= 0 ? static_cast<unsigned>(pending_jump_) : 0;
      ++position_;
      EnterPosition();
      // A jump into an absent pattern plays empty lines from the jump line.
      if (line_ > 0 && track_ != nullptr) read_ = FirstLineFrom(*track_, line_);
    }
  }
  for (std::size_t c = 0; c < kChannels; ++c) {
    ChannelState& ch = channels_[c];
    ContinueEffects(c, ch.instrument_riff.effects);
    ContinueEffects(c, ch.channel_riff.effects);
    ContinueEffects(c, ch.line_effects);
  }
  opl_ = nullptr;
}

// The next stored line plays when its number is at most the current line,
// so a line stored out of order plays on the line step after the one before
// it.
void Player::PlayLine() {
  if (track_ == nullptr || read_ >= track_->lines.size()) return;
  if (track_->lines[read_].number > line_) return;
  const std::size_t index = read_;
  for (const Entry& entry : track_->EntriesOf(index)) {
    ChannelState& ch = channels_[entry.channel];
    PlayEntry(entry.channel, Decode(entry, module_.v21(), ch.last_instrument), Source::kPattern, 0);
  }
  read_ = index + 1;
}

void Player::StartRiff(std::size_t c, Source kind, const Track& track, std::uint8_t speed,
                       unsigned note, unsigned octave) {
  RiffState& r = Riff(c, kind);
  r.start = &track;
  r.track = &track;
  r.read = 0;
  r.line_counter = 0;
  r.speed = speed;
  r.last_instrument = 0;
  r.transpose_note = Byte(note);
  r.transpose_octave = Byte(octave);
  r.delay = 1;
  AdvanceRiff(c, kind);  // its first line plays at once
}

void Player::AdvanceRiff(std::size_t c, Source kind) {
  RiffState& r = Riff(c, kind);
  if (r.delay == 0) {
    r.effects.ClearSteps();
    return;
  }
  if (--r.delay != 0) return;
  r.delay = r.speed;
  const unsigned l = r.line_counter;
  r.line_counter = l + 1;
  if (r.line_counter == kLines) r.delay = 0;  // its last line
  r.effects.ClearSteps();
  if (r.track != nullptr && r.read < r.track->lines.size() && r.track->lines[r.read].number == l) {
    // Playing the line may restart this riff; the read position past the
    // line is put back over the restarted one's all the same.
    const Track* track = r.track;
    const std::size_t past = r.read + 1;
    for (const Entry& entry : track->EntriesOf(r.read)) {
      PlayedEntry d = Decode(entry, true, r.last_instrument);
      if (kind == Source::kChannelRiff) {
        Transpose(d, r.transpose_note, r.transpose_octave);
        PlayEntry(c, d, kind, 0);
        break;  // a channel riff line plays its first entry only
      }
      if (d.effect != kIgnoreTranspose) Transpose(d, r.transpose_note, r.transpose_octave);
      PlayEntry(c, d, kind, entry.channel == 0 ? 0 : (entry.channel - 1u) & 3);
    }
    r.track = track;
    r.read = past;
  }
  // A D on the line after this one jumps now: the D line itself never plays.
  if (r.track != nullptr && r.read < r.track->lines.size() &&
      r.track->lines[r.read].number == r.line_counter) {
    const Entry& first = r.track->EntriesOf(r.read).front();
    if (first.effect == kLineJump && first.parameter < kLines) {
      r.line_counter = first.parameter;
      r.track = r.start;
      r.read = FirstLineFrom(*r.start, first.parameter);
    }
  }
}

void Player::PlayEntry(std::size_t c, PlayedEntry d, Source source, std::size_t column) {
  if (depth_ >= kMaxDepth) return;
  ++depth_;
  ChannelState& ch = channels_[c];
  EffectSet& e = EffectsOf(c, source);
  const unsigned n = d.note;
  const unsigned o = d.octave;
  const unsigned p = d.parameter;

  // 1. A tone slide only sets its target: the note, instrument and key-off
  // of its entry are not played.
  if (d.effect == kToneSlide) {
    if (IsNote(n)) {
      e.target_fnumber = kFnumbers[n - 1];
      e.target_octave = Byte(o);
    }
    if (p != 0) e.tone_speed = Byte(p);
    SetToneSlideStep(c, e);
    --depth_;
    return;
  }

  // 2. The instrument.
  bool transposing = false;
  if (d.instrument != 0) {
    const unsigned before = ch.instrument;
    const Instrument& ins = module_.instruments[d.instrument];
    ch.instrument = Byte(d.instrument);
    if (ins.algorithm == kMidiAlgorithm) {
      ch.instrument = 0;
    } else {
      LoadInstrument(c, ins);
      ch.key_off_pending = true;
      ch.key_on_pending = true;
      ch.instrument_riff.effects.ClearSteps();
      if (source != Source::kInstrumentRiff || d.instrument != before) {
        if (ins.riff.present && ins.riff_speed != 0) {
          transposing = IsNote(n);
          StartRiff(c, Source::kInstrumentRiff, ins.riff, ins.riff_speed, transposing ? n : 12,
                    transposing ? o : 3);
        } else {
          ch.instrument_riff.delay = 0;
        }
      }
    }
  }

  // 3. A channel riff.
  if (d.effect == kRiff || d.effect == kTransposeRiff) {
    ch.channel_riff.effects.ClearSteps();
    const unsigned x = p / 10;
    const unsigned y = p % 10;
    if (y != 0 && x < kRiffs && module_.riffs[x][y].present) {
      const bool transposed = d.effect == kTransposeRiff && IsNote(n);
      transposing = transposing || transposed;
      StartRiff(c, Source::kChannelRiff, module_.riffs[x][y], speed_, transposed ? n : 12,
                transposed ? o : 3);
    } else {
      ch.channel_riff.delay = 0;
    }
  }

  // 4. The note, unless it only transposes a riff.
  if (n != 0 && !transposing) {
    if (n == kKeyOff) ch.key_off_pending = true;
    SoundNote(c, n, o);
  }

  // 5. The effect.
  switch (d.effect) {
    case kSetVolume:
      SetVolume(c, p);
      break;
    case kSetSpeed:
      if (source == Source::kPattern) {
        speed_ = Byte(p);
        line_delay_ = Byte(p);
      } else {
        Riff(c, source).speed = Byte(p);
        Riff(c, source).delay = Byte(p);
      }
      break;
    case kPortamentoUp:
      e.portamento = static_cast<std::int8_t>(p);
      break;
    case kPortamentoDown:
      e.portamento = static_cast<std::int8_t>(-static_cast<std::int8_t>(p));
      break;
    case kVolumeSlide:
    case kToneVolumeSlide: {
      int v = static_cast<std::int8_t>(p);
      if (v >= 50) v = 50 - v;  // 1-49 lower the volume, 51-99 raise it by p - 50
      e.volume_slide = static_cast<std::int8_t>(v);
      if (d.effect == kToneVolumeSlide) {
        // The tone slide goes on at the volume slide's parameter as its speed.
        if (p != 0) e.tone_speed = Byte(p);
        SetToneSlideStep(c, e);
      }
      break;
    }
    case kLineJump:
      if (p < kLines && source == Source::kPattern) pending_jump_ = static_cast<int>(p);
      break;
    case kMultiplier:
      if (source == Source::kInstrumentRiff) {
        const auto r = static_cast<std::uint16_t>(kOpFlags + kOperators21[c][column]);
        Write(r, Byte((copy_[r] & 0xF0) | (p & 0x0F)));
      }
      break;
    case kOperatorVolume:
      if (source == Source::kInstrumentRiff) {
        const auto r = static_cast<std::uint16_t>(kOpLevel + kOperators21[c][column]);
        Write(r, Byte((copy_[r] & 0xC0) | ((p & 0x3F) ^ 0x3F)));
      }
      break;
    case kFeedback:
      if (source == Source::kInstrumentRiff && p / 10 <= 1) {
        const std::uint16_t channel = p / 10 == 0 ? kSecond21[c] : kFirst21[c];
        const auto r = static_cast<std::uint16_t>(kConnection + channel);
        Write(r, Byte((copy_[r] & 0x31) | ((p % 10) & 7) * 2));
      }
      break;
    default:
      break;
  }
  --depth_;
}

void Player::LoadInstrument(std::size_t c, const Instrument& ins) {
  ChannelState& ch = channels_[c];
  ch.volume = ins.volume;
  ch.detune_a = Byte((ins.detune + 1) / 2);
  ch.detune_b = Byte(ins.detune / 2);
  const Algorithm& alg = kAlgorithms[ins.algorithm];
  const auto load_operator = [&](std::uint16_t offset, const OperatorBytes& b, bool carrier) {
    unsigned level = 63 - (b[kLevel] & 0x3Fu);
    if (carrier) level = level * ins.volume / 64;
    for (std::size_t i = 0; i < b.size(); ++i) {
      const std::uint8_t value =
          i == kLevel ? Byte((b[kLevel] & 0xC0) | ((level ^ 0x3F) & 0x3F)) : b[i];
      Write(static_cast<std::uint16_t>(kOperatorGroups[i] + offset), value);
    }
  };
  if (!module_.v21()) {
    Write(static_cast<std::uint16_t>(kConnection + c),
          Byte(0x30 | ins.feedback_a << 1 | ins.algorithm));
    load_operator(static_cast<std::uint16_t>(kModulators10[c] + 3), ins.operators[0],
                  (alg.carriers & 1) != 0);
    load_operator(kModulators10[c], ins.operators[1], (alg.carriers & 2) != 0);
    return;
  }
  if (c < 6) {
    const unsigned bit = 1u << c;
    Write(kFourOp, Byte((copy_[kFourOp] & ~bit) | (alg.joined ? bit : 0)));
  }
  // The feedback nibbles are used whole: 8-15 set bit 4 as well.
  Write(static_cast<std::uint16_t>(kConnection + kFirst21[c]),
        Byte((ins.panning_b ^ 3) << 4 | ins.feedback_b << 1 | alg.connection_f));
  Write(static_cast<std::uint16_t>(kConnection + kSecond21[c]),
        Byte((ins.panning_a ^ 3) << 4 | ins.feedback_a << 1 | alg.connection_s));
  for (std::size_t op = 0; op < 4; ++op) {
    const bool blank = ins.algorithm <= 1 && op >= 2;
    load_operator(kOperators21[c][op], blank ? kBlankOperator : ins.operators[op],
                  (alg.carriers >> op & 1) != 0);
  }
}

void Player::SoundNote(std::size_t c, unsigned note, unsigned octave) {
  ChannelState& ch = channels_[c];
  const bool v21 = module_.v21();
  const std::uint16_t first = kFirst21[c];
  const std::uint16_t second = v21 ? kSecond21[c] : static_cast<std::uint16_t>(c);
  const auto key_block = [](std::uint16_t channel) {
    return static_cast<std::uint16_t>(kKeyBlock + channel);
  };
  const auto fnumber_low = [](std::uint16_t channel) {
    return static_cast<std::uint16_t>(kFnumberLow + channel);
  };
  if (ch.key_off_pending) {
    ch.key_off_pending = false;
    ch.keyed = false;
    if (v21) Write(key_block(first), copy_[key_block(first)] & kNotKeyOn);
    Write(key_block(second), copy_[key_block(second)] & kNotKeyOn);
  }
  if (note > 12) return;  // a key-off (15; 13 and 14 in 1.0 files)
  const Instrument* ins = ChannelInstrument(c);
  const bool four = v21 && ins != nullptr && ins->algorithm >= 2;
  ch.fnumber = kFnumbers[note - 1];
  ch.octave = Byte(octave);
  const auto fa = static_cast<std::uint16_t>(ch.fnumber + ch.detune_a);
  const auto fb = static_cast<std::uint16_t>(ch.fnumber - ch.detune_b);
  if (four) Write(fnumber_low(first), Byte(fb & 0xFF));
  Write(fnumber_low(second), Byte(fa & 0xFF));
  if (ch.key_on_pending) {
    ch.key_on_pending = false;
    ch.keyed = true;
  }
  const unsigned k = ch.keyed ? kKeyOn : 0;
  if (four) {
    Write(key_block(first), Byte(fb >> 8 | octave << 2 | k));
  } else if (v21) {
    Write(key_block(first), 0x00);
  }
  Write(key_block(second), Byte(fa >> 8 | octave << 2 | k));
}

// The level follows the instrument's own byte, not the register, so a
// volume undoes an instrument riff's V on a carrier.
void Player::SetVolume(std::size_t c, unsigned value) {
  const unsigned v = std::min(value & 0xFFu, 64u);
  ChannelState& ch = channels_[c];
  ch.volume = Byte(v);
  const Instrument* ins = ChannelInstrument(c);
  if (ins == nullptr) return;
  const std::uint8_t carriers = kAlgorithms[ins->algorithm].carriers;
  for (std::size_t op = 0; op < 4; ++op) {
    if ((carriers >> op & 1) == 0) continue;
    const std::uint16_t offset =
        module_.v21() ? kOperators21[c][op]
                      : static_cast<std::uint16_t>(kModulators10[c] + (op == 0 ? 3 : 0));
    const auto r = static_cast<std::uint16_t>(kOpLevel + offset);
    const unsigned level = (63 - (ins->operators[op][kLevel] & 0x3Fu)) * v / 64;
    Write(r, Byte((copy_[r] & 0xC0) | (level ^ 0x3F)));
  }
}

void Player::SetToneSlideStep(std::size_t c, EffectSet& e) {
  const ChannelState& ch = channels_[c];
  const auto s = static_cast<std::int8_t>(e.tone_speed);
  if (s <= 0) {
    e.tone_slide = s;
  } else if (ch.octave > e.target_octave ||
             (ch.octave == e.target_octave && ch.fnumber > e.target_fnumber)) {
    e.tone_slide = static_cast<std::int8_t>(-s);
  } else if (ch.octave == e.target_octave && ch.fnumber == e.target_fnumber) {
    e.tone_slide = 0;
  } else {
    e.tone_slide = s;
  }
}

void Player::ContinueEffects(std::size_t c, EffectSet& e) {
  if (e.portamento != 0) Slide(c, e.portamento, nullptr);
  if (e.volume_slide != 0) {
    const auto v = static_cast<std::int8_t>(channels_[c].volume - e.volume_slide);
    SetVolume(c, v < 0 ? 0u : static_cast<unsigned>(v));
  }
  if (e.tone_slide != 0) Slide(c, e.tone_slide, &e);
}

// Moves the F-number by `step` within the block's range, carrying into the
// next block, and stops at the target of `limit` when one is given. The
// registers are written even when nothing moved.
void Player::Slide(std::size_t c, int step, const EffectSet* limit) {
  ChannelState& ch = channels_[c];
  auto f = static_cast<std::uint16_t>(ch.fnumber + step);
  unsigned b = ch.octave;
  if (f < kSlideLow) {
    if (b > 0) {
      --b;
      f = static_cast<std::uint16_t>(f + kSlideCarry);
    } else {
      f = kSlideLow;
    }
  } else if (f > kSlideHigh) {
    if (b < kHighestOctave) {
      ++b;
      f = static_cast<std::uint16_t>(f - kSlideCarry);
    } else {
      f = kSlideHigh;
    }
  }
  if (limit != nullptr) {
    const unsigned tb = limit->target_octave;
    const unsigned tf = limit->target_fnumber;
    const bool reached =
        step >= 0 ? (b > tb || (b == tb && f >= tf)) : (b < tb || (b == tb && f <= tf));
    if (reached) {
      f = static_cast<std::uint16_t>(tf);
      b = tb;
    }
  }
  ch.fnumber = f;
  ch.octave = Byte(b);
  const auto write_channel = [&](std::uint16_t channel, std::uint16_t fnumber) {
    const auto low = static_cast<std::uint16_t>(kFnumberLow + channel);
    const auto high = static_cast<std::uint16_t>(kKeyBlock + channel);
    Write(low, Byte(fnumber & 0xFF));
    Write(high, Byte((fnumber >> 8 & 3) | b << 2 | (copy_[high] & 0xE0)));
  };
  if (!module_.v21()) {
    write_channel(static_cast<std::uint16_t>(c), f);
    return;
  }
  // Channel S before F, unlike a note; F follows with its key-on as it is.
  write_channel(kSecond21[c], static_cast<std::uint16_t>(f + ch.detune_a));
  write_channel(kFirst21[c], static_cast<std::uint16_t>(f - ch.detune_b));
}

}  // namespace rad
