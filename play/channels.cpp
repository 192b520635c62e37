/*
 * Keeps a copy of the chip registers as they are written and turns it, on request, into display
 * lines grouped by chip or register bank. Key, pitch and sides come from that copy; loudness comes
 * from the voice frames gathered since the last request or, if none were ever given, from the
 * chip's current envelopes. Lines picks the groups for the board type, has BankLines fill each
 * one, then clears the gathered peaks.
 */
#include "play/channels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "opl/registers.h"

namespace play {
namespace {

// An operator's loudest output: 4,095 at no attenuation, 6.02 dB (a half)
// for every 32 units of envelope and total level (0.1875 dB each).
int OperatorPeak(const opl::OperatorView& op) {
  // Both terms count in the same 0.1875 dB units, so they add up. A sum of 32 gives 4095 x 0.5,
  // rounded to 2048.
  const int attenuation = op.level_eu + op.base_attenuation_eu;
  if (op.level_eu >= opl::kLevelSilent || attenuation >= 4 * opl::kLevelSilent) return 0;
  return static_cast<int>(std::lround(4095.0 * std::exp2(-attenuation / 32.0)));
}

// F-number 363 (16Bh) is C in every block: the note table AdLib software
// (HSC-Tracker among it) plays its notes from.
constexpr double kAdlibC = 363.0;

}  // namespace

std::optional<Note> NoteOfPitch(int fnumber, int block) {
  // Zero has no logarithm, so it yields no note.
  if (fnumber <= 0) return std::nullopt;
  const long from_c0 =
      std::lround(12.0 * std::log2(fnumber / kAdlibC)) + 12L * static_cast<long>(block);
  // Very low F-numbers come out negative: 1 in block 0 gives -102. The clamp holds them at the
  // lowest note, so the division and remainder below stay in range. F-number 363 in block 4 gives
  // 48, octave 4, note 0.
  const long clamped = std::clamp(from_c0, 0L, 9L * 12 + 11);
  return Note{static_cast<int>(clamped / 12), static_cast<int>(clamped % 12)};
}

void ChannelWatch::Write(std::uint16_t reg, std::uint8_t value) {
  registers_[static_cast<std::size_t>(opl::bank_of(reg))][opl::in_bank(reg)] = value;
}

// Only the register copy is cleared; gathered peaks and voices_seen_ stay as they are.
void ChannelWatch::Reset() {
  for (auto& bank : registers_) bank.fill(0);
}

void ChannelWatch::AddVoices(std::span<const opl::VoiceFrame> frames) {
  // Even an empty span switches the peaks to measured output, and nothing here switches them back.
  voices_seen_ = true;
  for (const opl::VoiceFrame& frame : frames) {
    for (std::size_t v = 0; v < opl::kVoices; ++v) {
      const int loudest = std::max(std::abs(frame.left[v]), std::abs(frame.right[v]));
      voice_peaks_[v] = std::max(voice_peaks_[v], loudest);
    }
  }
}

void ChannelWatch::BankLines(const opl::Chip& chip, int bank, int first_slot, std::uint8_t pairs,
                             bool opl3, const std::vector<int>& instruments,
                             ChannelGroup& group) const {
  // On an OPL3 only bank 0 has a rhythm section, while each chip of a dual OPL2 has its own.
  const bool rhythm = opl::rhythm_mode(Reg(bank, opl::kRegRhythm)) && (bank == 0 || !opl3);
  const int number_base = opl3 ? bank * opl::kChannels : 0;
  const auto peak_of = [&](int channel_slot) {
    return OperatorPeak(chip.inspect_operator(first_slot + channel_slot));
  };
  const int voice_base = opl3 ? bank * opl::kChannels : 0;
  const auto sides_of = [&](int channel) -> std::uint8_t {
    if (!opl3) return 0;
    // Until the OPL3 mode bit is set the chip ignores the side bits and plays on both sides.
    if (!opl::opl3_new(Reg(1, opl::in_bank(opl::kRegOpl3Mode)))) return 0x3;
    return static_cast<std::uint8_t>(Reg(bank, opl::kRegFeedbackConnection + channel) >> 4);
  };
  const auto pitch_of = [&](int channel, ChannelLine& line) {
    const std::uint8_t b0 = Reg(bank, opl::kRegKeyBlockFnumHigh + channel);
    line.note =
        NoteOfPitch(opl::fnumber(Reg(bank, opl::kRegFnumLow + channel), b0), opl::block(b0));
  };
  // The channel's heard operators: the carrier, and the modulator too in
  // additive mode.
  const auto channel_peak = [&](int channel) {
    if (voices_seen_) return VoicePeak(voice_base + channel);
    int peak = peak_of(opl::slot_of_channel(channel, 1));
    if (opl::additive(Reg(bank, opl::kRegFeedbackConnection + channel))) {
      peak = std::max(peak, peak_of(opl::slot_of_channel(channel, 0)));
    }
    return peak;
  };
  for (int channel = 0; channel < opl::kChannels; ++channel) {
    // The last three channels sound as rhythm voices in this mode, which get their own lines after
    // the loop.
    if (rhythm && channel >= 6) break;
    const int pair = opl::pair_of_first_channel(channel + bank * opl::kChannels);
    // The pair >= 0 test must precede the shift, as a negative shift count is undefined.
    const bool first_of_pair = opl3 && pair >= 0 && ((pairs >> pair) & 1) != 0;
    const bool second_of_pair =
        opl3 && channel >= 3 && channel < 6 &&
        ((pairs >> opl::pair_of_first_channel(channel - 3 + bank * opl::kChannels)) & 1) != 0;
    // Already shown in the line of the channel three below: in bank 1, channels 0 and 3 joined
    // read "10+13".
    if (second_of_pair) continue;
    ChannelLine line;
    line.label = std::to_string(number_base + channel + 1);
    line.key_on = opl::key_on(Reg(bank, opl::kRegKeyBlockFnumHigh + channel));
    pitch_of(channel, line);
    line.peak = channel_peak(channel);
    line.sides = sides_of(channel);
    if (first_of_pair) {
      // One voice of four operators: the first channel's key and pitch,
      // the second's sides.
      line.label += "+" + std::to_string(number_base + channel + 4);
      line.peak = std::max(line.peak, channel_peak(channel + 3));
      line.sides = sides_of(channel + 3);
    }
    if (bank == 0 && static_cast<std::size_t>(channel) < instruments.size()) {
      line.instrument = instruments[static_cast<std::size_t>(channel)];
    }
    group.lines.push_back(std::move(line));
  }
  if (!rhythm) return;
  const int keys = opl::rhythm_keys(Reg(bank, opl::kRegRhythm));
  for (std::size_t k = 0; k < kRhythmVoices.size(); ++k) {
    const RhythmVoice& voice = kRhythmVoices[k];
    ChannelLine line;
    line.label = voice.name;
    line.key_on = (keys & voice.key_bit) != 0;
    pitch_of(voice.channel, line);
    // The measured peak is found by position, so kRhythmVoices must list its voices in the order
    // of the chip's rhythm voice outputs.
    line.peak =
        voices_seen_ ? VoicePeak(opl::kVoiceBassDrum + static_cast<int>(k)) : peak_of(voice.slot);
    line.sides = sides_of(voice.channel);
    if (bank == 0 && static_cast<std::size_t>(voice.channel) < instruments.size()) {
      line.instrument = instruments[static_cast<std::size_t>(voice.channel)];
    }
    group.lines.push_back(std::move(line));
  }
}

void ChannelWatch::Lines(const opl::Board& board, const std::vector<int>& instruments,
                         std::vector<ChannelGroup>& groups) {
  groups.clear();
  switch (type_) {
    case opl::BoardType::kOpl2:
      groups.resize(1);
      BankLines(board.chip(0), 0, 0, 0, false, instruments, groups[0]);
      break;
    case opl::BoardType::kDualOpl2:
      groups.resize(2);
      groups[0].heading = "chip 1, left";
      groups[1].heading = "chip 2, right";
      BankLines(board.chip(0), 0, 0, 0, false, instruments, groups[0]);
      // The second chip counts its own operators from slot 0, but its registers are kept as bank
      // 1.
      BankLines(board.chip(1), 1, 0, 0, false, {}, groups[1]);
      break;
    case opl::BoardType::kOpl3: {
      groups.resize(2);
      groups[0].heading = "channels 1-9";
      groups[1].heading = "channels 10-18";
      const std::uint8_t pairs = board.chip(0).four_op_pairs();
      BankLines(board.chip(0), 0, 0, pairs, true, instruments, groups[0]);
      // Both banks are on one chip here, so the second bank's operators start after the first
      // bank's kSlots.
      BankLines(board.chip(0), 1, opl::kSlots, pairs, true, {}, groups[1]);
      break;
    }
  }
  // Each call thus reports the loudest output since the call before, so a second reader calling
  // Lines would take peaks from the first.
  voice_peaks_.fill(0);
}

}  // namespace play
