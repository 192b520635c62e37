/*
 * Collects an input in memory piece by piece, and passes a player's timed writes to the session.
 */
#include "play/format_player.h"

namespace play {

std::string ReadWhole(Input& input, const LoadOptions& options, std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kPiece = 256 * 1024;
  const std::unique_ptr<Input::Reader> reader = input.Read();
  bytes.clear();
  for (;;) {
    if (options.stop != nullptr && options.stop->load()) return "stopped";
    // Tested ahead of each read, so the buffer outgrows the cap by at most one piece.
    if (bytes.size() > kMaxFileBytes) {
      return "longer than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    }
    const std::size_t at = bytes.size();
    bytes.resize(at + kPiece);
    const std::size_t n = reader->ReadSome(bytes.data() + at, kPiece);
    bytes.resize(at + n);
    if (n == 0) break;
  }
  if (reader->Failed()) return reader->error();
  return {};
}

bool PlayerSource::Next(pc::Nanos before, Write& write) {
  hsc::TimedWrite w;
  // A write at `before` itself must wait, so the player's limit is 1 ns earlier: 999 for 1,000.
  if (!player_->Next(w, before - 1)) return false;
  write = {w.time, w.reg, w.value};
  return true;
}

std::string PlayerSource::Rewind() {
  player_ = make_();
  return {};
}

}  // namespace play
