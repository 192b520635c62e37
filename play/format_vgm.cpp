/*
 * Recognises a VGM file by its first bytes, parses it whole and describes it for the player.
 * LoadVgm fills a PieceInfo from the parsed vgm::File, then moves both into a VgmPiece. From then
 * on OpenWrites can be called again and again, as each source builds its players from the piece's
 * own stored file.
 */
#include "play/format_vgm.h"

#include <algorithm>
#include <cstdio>

#include "play/format_player.h"
#include "vgm/vgm.h"

namespace play {
namespace {

class VgmPiece final : public Piece {
 public:
  VgmPiece(PieceInfo info, vgm::File file, int passes)
      : Piece(std::move(info)), file_(std::move(file)), passes_(passes) {}
  std::string OpenWrites(std::unique_ptr<WriteSource>& source) const override {
    // The lambda reaches file_ and passes_ through this when a player is made, so the piece must
    // outlive the source.
    source = std::make_unique<PlayerSource>(
        [this] { return std::make_unique<vgm::Player>(file_, passes_); });
    return {};
  }

 private:
  vgm::File file_;
  int passes_;
};

// "1.51" from the header's BCD.
std::string Version(std::uint32_t bcd) {
  char text[16];
  // BCD digits read right when printed as hex: 0x0151 gives 1 and 51, so 1.51.
  std::snprintf(text, sizeof text, "%X.%02X", bcd >> 8, bcd & 0xFF);
  return text;
}

}  // namespace

std::string IdentifyVgm(const Probe& probe) {
  static constexpr std::string_view kSignature = "Vgm ";
  if (probe.head.size() >= 4 &&
      std::equal(kSignature.begin(), kSignature.end(), probe.head.begin()))
    return {};
  // Reached only without the signature; it just gives a compressed file a clearer reason.
  if (probe.head.size() >= 2 && probe.head[0] == 0x1F && probe.head[1] == 0x8B)
    return "gzip-compressed, not inflated first";
  return "no 'Vgm ' signature";
}

std::string LoadVgm(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece) {
  vgm::File file;
  if (std::string reason = ReadFormat(*input, options, &vgm::Read, file); !reason.empty()) {
    return reason;
  }
  PieceInfo info;
  info.name = input->name();
  info.format = "VGM " + Version(file.version);
  info.title = file.tag.title();
  info.author = file.tag.author();
  if (!file.tag.game().empty()) info.tags.push_back({"game", file.tag.game()});
  if (!file.tag.system().empty()) info.tags.push_back({"system", file.tag.system()});
  std::string chips;
  for (vgm::ChipKind kind : file.chips)
    chips += std::string(chips.empty() ? "" : " and ") + vgm::ChipName(kind);
  info.tags.push_back({"chips", chips});
  info.board = file.board;
  info.chip_rate = file.chip_rate;
  info.centred = file.board == opl::BoardType::kDualOpl2 && !file.hard_panned;
  // Asked for a length, it plays on through the loop for as long; else the
  // passes asked for.
  const int passes = options.loops > 0 ? options.loops : 0;
  // With loops at 0 or below, passes is 0 but the length still counts one time through.
  info.length = vgm::EndTime(file, std::max(1, options.loops));
  info.repeats = file.loops();
  info.loops_in_length = true;
  info.writes_at_end = true;
  info.warnings = file.warnings;
  // The moves come last, as the lines above still read file.
  piece = std::make_unique<VgmPiece>(std::move(info), std::move(file), passes);
  return {};
}

}  // namespace play
