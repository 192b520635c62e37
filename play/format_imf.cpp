/*
 * Reads a file whole, settles its tick rate and describes it, then keeps the parsed records in a
 * piece together with the rate and the number of passes. Opening the piece hands a source the
 * means to build players, so a rewind starts a fresh one with those same settings.
 */
#include "play/format_imf.h"

#include <algorithm>

#include "imf/imf.h"
#include "play/format_player.h"

namespace play {
namespace {

class ImfPiece final : public Piece {
 public:
  ImfPiece(PieceInfo info, imf::File file, std::uint32_t rate_hz, int passes)
      : Piece(std::move(info)), file_(std::move(file)), rate_hz_(rate_hz), passes_(passes) {}
  std::string OpenWrites(std::unique_ptr<WriteSource>& source) const override {
    // The function keeps `this` and runs again at each rewind, so the piece has to outlive the
    // source.
    source = std::make_unique<PlayerSource>(
        [this] { return std::make_unique<imf::Player>(file_, rate_hz_, passes_); });
    return {};
  }

 private:
  imf::File file_;
  std::uint32_t rate_hz_;
  int passes_;
};

}  // namespace

std::string IdentifyImf(const Probe& probe) {
  if (imf::IsImfName(probe.name) || probe.imf_rate_hz != 0) return {};
  return "not named .imf or .wlf";
}

std::string LoadImf(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece) {
  imf::File file;
  if (std::string reason = ReadFormat(*input, options, &imf::Read, file); !reason.empty()) {
    return reason;
  }
  const imf::TickRate rate = imf::RateFor(input->name(), options.imf_rate_hz);
  PieceInfo info;
  info.name = input->name();
  info.format = "IMF type " + std::to_string(file.type);
  info.title = file.tag.title;
  info.author = file.tag.composer;
  if (!file.tag.remarks.empty()) info.tags.push_back({"remarks", file.tag.remarks});
  if (!file.tag.program.empty()) info.tags.push_back({"program", file.tag.program});
  info.tags.push_back(
      {"tick rate", std::to_string(rate.hz) + " Hz" + (rate.assumed ? " (assumed)" : "")});
  if (rate.assumed) info.note = "IMF at " + std::to_string(rate.hz) + " Hz, assumed";
  info.board = opl::BoardType::kOpl2;
  // A count of 0 or less becomes 0 passes for the player, while the length below still covers one;
  // with 3, both use 3.
  const int passes = options.loops > 0 ? options.loops : 0;
  info.length = imf::EndTime(file, rate.hz, std::max(1, options.loops));
  info.repeats = file.ticks != 0;
  info.loops_in_length = true;
  info.writes_at_end = true;
  info.warnings = file.warnings;
  // Comes last because it moves `file` away, after its length, ticks and warnings have been taken.
  piece = std::make_unique<ImfPiece>(std::move(info), std::move(file), rate.hz, passes);
  return {};
}

}  // namespace play
