// A module built in a test, read; the test fails where it is refused.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rad/module.h"

namespace rad_test {

// The module `bytes` hold, read (the test fails where it is refused).
inline rad::Module Read(const std::vector<std::uint8_t>& bytes) {
  rad::Module module;
  const std::string reason = rad::ReadModule(bytes, module);
  if (!reason.empty()) ADD_FAILURE() << "refused: " << reason;
  return module;
}

}  // namespace rad_test
