// The program's heap: the memory DOS left free after loading the program,
// handed out in blocks. A plain first-fit list of free blocks, as the
// language runtime kept it. The list counts addresses of the modelled
// memory; host memory is taken only for the blocks handed out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace pc {

// What a DOS PC with 640 KB leaves a program of this size: 655,360 bytes,
// less about 60 KB for DOS and its drivers and about 20 KB for the program's
// code, data and stack.
inline constexpr std::uint32_t kDefaultHeapBytes = 576'000;

class Heap {
 public:
  explicit Heap(std::uint32_t bytes = kDefaultHeapBytes);
  // The largest block that can be had.
  std::uint32_t LargestFreeBlock() const;
  std::uint32_t FreeBytes() const;
  // A block of `bytes`, or nullptr when no free block is that large.
  std::uint8_t* Allocate(std::uint32_t bytes);
  // Gives back a block by its address and size.
  void Free(std::uint8_t* block, std::uint32_t bytes);
  // Host memory held for the blocks handed out.
  std::uint32_t HeldBytes() const;

 private:
  struct Span {
    std::uint32_t offset = 0;
    std::uint32_t bytes = 0;
  };
  struct Block {
    Span span;
    std::unique_ptr<std::uint8_t[]> memory;
  };
  std::map<const std::uint8_t*, Block> blocks_;  // by host address
  std::vector<Span> free_;                       // in address order, never adjacent
};

}  // namespace pc
