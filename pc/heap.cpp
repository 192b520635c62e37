/*
 * Hands out blocks by first fit from a list of free spans and takes them back, joining neighbours.
 * Spans count offsets in the modelled memory, while the bytes of a block are separate host memory,
 * so the map from host address to block links the two. Allocate cuts from the front of a span;
 * Free looks the address up to learn which offset goes back on the list.
 */
#include "pc/heap.h"

#include <algorithm>

namespace pc {

Heap::Heap(std::uint32_t bytes) {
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
    // Zeroed, as the modelled memory is at power-on.
    Block block{{it->offset, bytes}, std::make_unique<std::uint8_t[]>(bytes)};
    std::uint8_t* address = block.memory.get();
    blocks_.emplace(address, std::move(block));
    it->offset += bytes;
    it->bytes -= bytes;
    // An exact fit leaves a span of 0 bytes, which must not stay listed.
    if (it->bytes == 0) free_.erase(it);
    return address;
  }
  return nullptr;
}

std::uint32_t Heap::HeldBytes() const {
  std::uint32_t total = 0;
  for (const auto& [address, block] : blocks_) total += block.span.bytes;
  return total;
}

void Heap::Free(std::uint8_t* block, std::uint32_t bytes) {
  if (block == nullptr || bytes == 0) return;
  const auto found = blocks_.find(block);
  // An address not handed out, or already given back, is ignored.
  if (found == blocks_.end()) return;
  const std::uint32_t offset = found->second.span.offset;
  bytes = std::min(bytes, found->second.span.bytes);
  blocks_.erase(found);
  auto it = std::lower_bound(free_.begin(), free_.end(), offset,
                             [](const Span& span, std::uint32_t at) { return span.offset < at; });
  it = free_.insert(it, {offset, bytes});
  // Join with the neighbours.
  if (it + 1 != free_.end() && it->offset + it->bytes == (it + 1)->offset) {
    // The following span is joined first, so the join below carries its bytes too: freeing 100-199
    // between free 0-99 and 200-299 leaves one span of 300.
    it->bytes += (it + 1)->bytes;
    free_.erase(it + 1);
  }
  if (it != free_.begin() && (it - 1)->offset + (it - 1)->bytes == it->offset) {
    (it - 1)->bytes += it->bytes;
    free_.erase(it);
  }
}

}  // namespace pc
