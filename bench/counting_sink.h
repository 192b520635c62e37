// A sample sink for the benchmarks: counts what it is given, keeps nothing.
#pragma once

#include <cstdint>
#include <span>

#include "sound/opl_render.h"

namespace bench {

class CountingSink final : public host::SampleSink {
 public:
  void Samples(std::span<const std::int16_t> samples) override { values += samples.size(); }
  std::uint64_t values = 0;
};

}  // namespace bench
