#include "play/format_rad.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "play/tick_queue.h"
#include "rad/module.h"
#include "rad/player.h"
#include "rad/timed_play.h"

namespace play {
namespace {

// The most a module file is read to: far more than any module holds (its
// patterns and riffs have 16-bit sizes), and what is past its riff list is
// not played.
constexpr std::size_t kMaxModuleBytes = 64 * 1024 * 1024;
constexpr std::size_t kPiece = 64 * 1024;

// The player's writes of one tick, kept until the session takes them;
// those that reach no register of the module's chip are left out.
class TickWrites final : public rad::OplWriter {
 public:
  explicit TickWrites(const rad::Module& module) : module_(module) {}
  void write(std::uint16_t reg, std::uint8_t value) override {
    if (rad::ReachesChip(module_, reg)) queue.Add(reg, value);
  }
  TickQueue queue;

 private:
  const rad::Module& module_;
};

class RadSource final : public WriteSource, public ModuleView {
 public:
  explicit RadSource(const rad::Module& module)
      : module_(module), rate_(rad::TickRateOf(module)), pending_(module) {
    Start();
  }

  // The start writes at time 0, then tick k at rad::TickTime(k).
  bool Next(pc::Nanos before, Write& write) override {
    return pending_.queue.Next(
        before, write, tick_, [this](std::int64_t k) { return rad::TickTime(rate_, k); },
        [this] { player_->Tick(pending_); });
  }

  std::string Rewind() override {
    Start();
    return {};
  }

  const ModuleView* module() const override { return this; }

  ModulePlace place() const override {
    return {player_->position(), player_->pattern(), player_->line(), player_->speed(), "line"};
  }
  std::size_t channels() const override { return rad::kChannels; }
  std::size_t rows() const override { return rad::kLines; }
  std::size_t positions() const override { return module_.order.size(); }
  int pattern_at(std::size_t position) const override {
    if (position >= module_.order.size()) return -1;
    const std::uint8_t entry = module_.order[position];
    return (entry & rad::kOrderJump) != 0 ? -1 : entry;
  }
  // The first entry for `channel` on a stored line numbered `row`.
  PatternCell cell(std::size_t pattern, std::size_t row, std::size_t channel) const override {
    PatternCell cell;
    const rad::Track* track = module_.Pattern(pattern);
    if (track == nullptr) return cell;
    for (const rad::Line& line : track->lines) {
      if (line.number != row) continue;
      for (const rad::Entry& e : track->EntriesOf(line)) {
        if (e.channel != channel) continue;
        if (e.note == rad::kKeyOff) {
          cell.note = PatternCell::Note::kKeyOff;
        } else if (e.note >= 1 && e.note <= 12) {
          // Notes 1-11 are C# to B, note 12 the C above that B.
          cell.note = PatternCell::Note::kNote;
          cell.octave = e.octave + (e.note == 12 ? 1 : 0);
          cell.semitone = e.note % 12;
        }
        if (e.instrument != 0) cell.instrument = e.instrument;
        if (e.effect != 0) {
          cell.effect = e.effect;
          cell.parameter = e.parameter;
        }
        return cell;
      }
    }
    return cell;
  }
  int channel_instrument(std::size_t channel) const override {
    return player_->channel(channel).instrument;
  }

 private:
  // A new player: a restarted one would keep what its channels last played.
  void Start() {
    player_.emplace(module_);
    tick_ = 0;
    pending_.queue.Start(0);
    player_->Rewind(pending_);
  }

  const rad::Module& module_;
  rad::TickRate rate_;
  std::optional<rad::Player> player_;
  TickWrites pending_;
  std::int64_t tick_ = 0;
};

class RadPiece final : public Piece {
 public:
  RadPiece(PieceInfo info, std::unique_ptr<rad::Module> module)
      : Piece(std::move(info)), module_(std::move(module)) {}
  std::string OpenWrites(std::unique_ptr<WriteSource>& source) const override {
    source = std::make_unique<RadSource>(*module_);
    return {};
  }

 private:
  std::unique_ptr<rad::Module> module_;
};

}  // namespace

std::string IdentifyRad(const Probe& probe) {
  if (!rad::HasSignature(probe.head)) return "no \"RAD by REALiTY!!\" signature";
  return {};
}

std::string LoadRad(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece) {
  std::vector<std::uint8_t> bytes;
  const std::unique_ptr<Input::Reader> reader = input->Read();
  while (bytes.size() <= kMaxModuleBytes) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kPiece);
    const std::size_t got = reader->ReadSome(bytes.data() + at, kPiece);
    bytes.resize(at + got);
    if (got == 0) break;
  }
  if (reader->Failed()) return reader->error();
  if (bytes.size() > kMaxModuleBytes) {
    return "not a RAD module: longer than " + std::to_string(kMaxModuleBytes) + " bytes";
  }
  auto module = std::make_unique<rad::Module>();
  if (std::string reason = rad::ReadModule(bytes, *module); !reason.empty()) return reason;
  PieceInfo info;
  info.name = input->name();
  info.format =
      module->v21() ? "Reality AdLib Tracker module v2.1" : "Reality AdLib Tracker module v1.0";
  if (const std::string text = rad::DescriptionText(module->description); !text.empty()) {
    info.tags.push_back({"description", text});
  }
  info.board = rad::PlaysOnOpl3(*module) ? opl::BoardType::kOpl3 : opl::BoardType::kOpl2;
  // The times through are counted here, each as the player plays it: a pass
  // after the first starts where the song came back to, at the speed it
  // had reached, and may be longer or shorter than the first.
  const int loops = std::max(1, options.loops);
  info.length =
      rad::ModuleLength(*module, static_cast<unsigned>(loops), options.module_limit * loops);
  info.loops_in_length = loops > 1;
  info.repeats = true;
  piece = std::make_unique<RadPiece>(std::move(info), std::move(module));
  return {};
}

}  // namespace play
