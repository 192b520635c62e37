/*
 * Recognises a capture by its first bytes, reads it whole and keeps the parsed file in a piece,
 * whose sources build a new player over it at each rewind. The board, length and warnings come
 * from the parsed file.
 */
#include "play/format_raw.h"

#include <algorithm>

#include "play/format_player.h"
#include "raw/raw.h"

namespace play {
namespace {

class RawPiece final : public Piece {
 public:
  RawPiece(PieceInfo info, raw::File file) : Piece(std::move(info)), file_(std::move(file)) {}
  std::string OpenWrites(std::unique_ptr<WriteSource>& source) const override {
    // The source calls this function again on Rewind and it reaches file_ through `this`, so the
    // piece has to outlive the source.
    source =
        std::make_unique<PlayerSource>([this] { return std::make_unique<raw::Player>(file_); });
    return {};
  }

 private:
  raw::File file_;
};

}  // namespace

std::string IdentifyRaw(const Probe& probe) {
  static constexpr std::string_view kSignature = "RAWADATA";
  // The size test comes first: std::equal would read past the end of a head shorter than 8 bytes.
  if (probe.head.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), probe.head.begin())) {
    return "no RAWADATA signature";
  }
  return {};
}

std::string LoadRaw(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece) {
  raw::File file;
  if (std::string reason = ReadFormat(*input, options, &raw::Read, file); !reason.empty()) {
    return reason;
  }
  PieceInfo info;
  info.name = input->name();
  info.format = "RAW capture";
  info.title = file.tag.title;
  info.author = file.tag.author;
  if (!file.tag.description.empty()) info.tags.push_back({"description", file.tag.description});
  info.board = file.board;
  info.length = raw::EndTime(file);
  info.repeats = false;
  info.writes_at_end = true;
  info.warnings = file.warnings;
  // `file` is moved out here, so whatever `info` needs from it is taken above.
  piece = std::make_unique<RawPiece>(std::move(info), std::move(file));
  return {};
}

}  // namespace play
