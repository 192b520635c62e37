/*
 * Turns a parsed score into module bytes by filling three areas of one zeroed buffer, so whatever
 * the score leaves undefined stays zero.
 */
#include "tools/songc/module.h"

#include <algorithm>

namespace songc {

namespace {
constexpr std::uint8_t kEndOfSong = 0xFF;
}  // namespace

std::vector<std::uint8_t> WriteModule(const Score& score) {
  std::vector<std::uint8_t> image(hsc::kPatternsOffset + score.patterns.size() * hsc::kPatternBytes,
                                  0);
  for (std::size_t i = 0; i < hsc::kInstrumentCount; ++i) {
    if (score.instruments[i]) {
      const auto& instrument = *score.instruments[i];
      std::copy(instrument.begin(), instrument.end(), image.begin() + i * hsc::kInstrumentBytes);
    }
  }
  const auto order = image.begin() + hsc::kOrderOffset;
  // The whole order area gets end marks first, so copying the entries over it leaves the marks
  // behind the last entry. The entries must fit in kOrderBytes, as the copy checks no length.
  std::fill(order, order + hsc::kOrderBytes, kEndOfSong);
  std::copy(score.order.begin(), score.order.end(), order);
  auto out = image.begin() + hsc::kPatternsOffset;
  for (const Pattern& pattern : score.patterns) {
    for (const Row& row : pattern) {
      for (const Cell& cell : row) {
        *out++ = cell.note;
        *out++ = cell.effect;
      }
    }
  }
  return image;
}

}  // namespace songc
