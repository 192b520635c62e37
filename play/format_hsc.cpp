/*
 * Plays a tracker module from memory as timed register writes, and gives the screen its patterns
 * and current place. Loading copies the bytes and finds the length by running a player through the
 * song with its writes dropped; the resulting piece opens sources over those bytes. Each source
 * has its own player, and a request for a write runs that player's ticks through a queue. The same
 * player answers where the song stands, so the view moves with the ticks run.
 */
#include "play/format_hsc.h"

#include <algorithm>
#include <vector>

#include "hsc/module.h"
#include "hsc/player.h"
#include "play/tick_queue.h"

namespace play {
namespace {

// Discards every write, which lets ModuleLength run a player only for its song and row state.
class NoWrites final : public hsc::OplWriter {
 public:
  void write(std::uint8_t, std::uint8_t) override {}
};

// The player's writes of one tick, kept until the session takes them.
class TickWrites final : public hsc::OplWriter {
 public:
  void write(std::uint8_t reg, std::uint8_t value) override { queue.Add(reg, value); }
  TickQueue queue;
};

class HscSource final : public WriteSource, public ModuleView {
 public:
  explicit HscSource(std::span<const std::uint8_t> module) : module_(module) { Start(); }

  // The set-up at time 0, then timer tick k at k x 65,536 / 1,193,182 s.
  bool Next(pc::Nanos before, Write& write) override {
    // The queue calls back to time tick k and to run a tick, whose writes land in that same queue
    // through pending_.
    return pending_.queue.Next(
        before, write, tick_, [](std::int64_t k) { return pc::TickTime(k); },
        [this] { player_.Tick(pending_); });
  }

  std::string Rewind() override {
    Start();
    return {};
  }

  const ModuleView* module() const override { return this; }

  ModulePlace place() const override {
    return {player_.position(), player_.pattern(), player_.row(), player_.speed()};
  }
  std::size_t channels() const override { return hsc::kChannels; }
  std::size_t rows() const override { return hsc::kRowsPerPattern; }
  std::size_t positions() const override { return hsc::kPositions; }
  int pattern_at(std::size_t position) const override {
    if (position >= hsc::kPositions) return -1;
    const std::uint8_t entry = module_[hsc::kOrderOffset + position];
    if ((entry & hsc::kOrderJump) != 0 || entry >= player_.pattern_count()) return -1;
    return entry;
  }
  PatternCell cell(std::size_t pattern, std::size_t row, std::size_t channel) const override {
    PatternCell cell;
    if (pattern >= player_.pattern_count() || row >= hsc::kRowsPerPattern ||
        channel >= hsc::kChannels) {
      return cell;
    }
    const std::size_t at = hsc::kPatternsOffset + pattern * hsc::kPatternBytes +
                           row * hsc::kRowBytes + channel * hsc::kCellBytes;
    const std::uint8_t note = module_[at];
    const std::uint8_t effect = module_[at + 1];
    // Here the second byte is an instrument number, not an effect: 0x85 gives instrument 5, and
    // note and effect stay unset.
    if ((note & hsc::kInstrumentChange) != 0) {
      cell.instrument = effect & 0x7F;
      return cell;
    }
    cell.effect = effect;
    if (note == 0) return cell;
    if (note > 96) {
      cell.note = PatternCell::Note::kKeyOff;
    } else {
      cell.note = PatternCell::Note::kNote;
      // Notes count from 1, hence the subtraction: 50 gives 49 / 12 = octave 4 and semitone 1, and
      // 96 gives octave 7, semitone 11.
      cell.octave = (note - 1) / 12;
      cell.semitone = (note - 1) % 12;
    }
    return cell;
  }
  int channel_instrument(std::size_t channel) const override {
    return player_.channel(channel).instrument;
  }

 private:
  // A new player: one rewound would keep what its channels last played.
  void Start() {
    player_ = hsc::Player();
    player_.Load(module_);  // LoadHsc has checked it
    tick_ = 0;
    // Started before Rewind, because the player's set-up writes go straight into this queue, at
    // time 0.
    pending_.queue.Start(0);
    player_.Rewind(pending_);
  }

  hsc::Player player_;
  // A view of bytes the HscPiece owns, so the piece has to outlive its sources.
  std::span<const std::uint8_t> module_;
  TickWrites pending_;
  std::int64_t tick_ = 0;
};

class HscPiece final : public Piece {
 public:
  HscPiece(PieceInfo info, std::vector<std::uint8_t> module)
      : Piece(std::move(info)), module_(std::move(module)) {}
  std::string OpenWrites(std::unique_ptr<WriteSource>& source) const override {
    source = std::make_unique<HscSource>(module_);
    return {};
  }

 private:
  std::vector<std::uint8_t> module_;
};

}  // namespace

std::string IdentifyHsc(const Probe& probe) {
  if (!probe.whole || probe.head.size() > hsc::kMaxModuleBytes) {
    return "longer than " + std::to_string(hsc::kMaxModuleBytes) +
           " bytes, the most 50 patterns take";
  }
  return hsc::CheckModule(probe.head);
}

std::string LoadHsc(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece) {
  // Takes the head as the entire module, which relies on IdentifyHsc having turned down a file the
  // probe did not hold whole.
  std::vector<std::uint8_t> module(input->head().begin(), input->head().end());
  PieceInfo info;
  info.name = input->name();
  info.format = "HSC-Tracker module";
  info.board = opl::BoardType::kOpl2;
  info.length = ModuleLength(module, options.module_limit);
  info.repeats = true;
  piece = std::make_unique<HscPiece>(std::move(info), std::move(module));
  return {};
}

pc::Nanos ModuleLength(std::span<const std::uint8_t> module, pc::Nanos limit) {
  hsc::Player player;
  if (!player.Load(module)) return 0;
  NoWrites opl;
  player.Rewind(opl);
  // The order list is followed right after a song's last row is played;
  // that row lasts its delay, and the tick after it would play the first
  // row again.
  for (std::int64_t k = 0;; ++k) {
    // Tested before the tick, so a song that never ends still returns, at `limit`.
    if (pc::TickTime(k) >= limit) return limit;
    player.Tick(opl);
    if (player.songs_ended() > 0 || player.stalled()) {
      // An end seen at tick 99 with a row delay of 6 gives the time of tick 105, about 5.77 s.
      return std::min(limit, pc::TickTime(k + player.row_delay()));
    }
  }
}

}  // namespace play
