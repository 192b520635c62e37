#include "hsc/module.h"

namespace hsc {

std::string CheckModule(std::span<const std::uint8_t> data) {
  const std::size_t size = data.size();
  if (size == 0) return "file is empty";
  if (size < kMinModuleBytes) {
    return "file is " + std::to_string(size) + " bytes, shorter than one pattern (" +
           std::to_string(kMinModuleBytes) + " bytes)";
  }
  const std::size_t patterns = WholePatterns(size);
  if (patterns > kMaxPatterns) {
    return "file is " + std::to_string(size) + " bytes and holds " + std::to_string(patterns) +
           " patterns, more than " + std::to_string(kMaxPatterns);
  }
  return {};
}

}  // namespace hsc
