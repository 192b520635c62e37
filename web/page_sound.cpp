/*
 * Hands buffered samples to the page.
 */
#include "web/page_sound.h"

#include "web/page_bridge.h"

namespace web {

void PageSound::Flush() {
  PlaySamples(pending_.data(), pending_.size(), channels_);
  // Without this, samples would play again.
  pending_.clear();
}

}  // namespace web
