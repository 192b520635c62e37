#include "pc/heap.h"

#include <algorithm>

namespace pc {

Heap::Heap(std::uint32_t bytes) : memory_(bytes) {
  if (bytes > 0) free_.push_back({0, bytes});
}

std::uint32_t Heap::LargestFreeBlock() const {
  std::uint32_t largest = 0;
  for (const Span& span : free_) largest = std::max(largest, span.bytes);
  return largest;
}

std::uint32_t Heap::FreeBytes() const {
  std::uint32_t total = 0;
  for (const Span& span : free_) total += span.bytes;
  return total;
}

std::uint8_t* Heap::Allocate(std::uint32_t bytes) {
  if (bytes == 0) return nullptr;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->bytes < bytes) continue;
    std::uint8_t* block = memory_.data() + it->offset;
    it->offset += bytes;
    it->bytes -= bytes;
    if (it->bytes == 0) free_.erase(it);
    return block;
  }
  return nullptr;
}

void Heap::Free(std::uint8_t* block, std::uint32_t bytes) {
  if (block == nullptr || bytes == 0) return;
  const auto offset = static_cast<std::uint32_t>(block - memory_.data());
  auto it = std::lower_bound(free_.begin(), free_.end(), offset,
                             [](const Span& span, std::uint32_t at) { return span.offset < at; });
  it = free_.insert(it, {offset, bytes});
  // Join with the neighbours.
  if (it + 1 != free_.end() && it->offset + it->bytes == (it + 1)->offset) {
    it->bytes += (it + 1)->bytes;
    free_.erase(it + 1);
  }
  if (it != free_.begin() && (it - 1)->offset + (it - 1)->bytes == it->offset) {
    (it - 1)->bytes += it->bytes;
    free_.erase(it);
  }
}

}  // namespace pc
