// Which images are modules, and how much of an odd-length file is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hsc/module.h"
#include "hsc/player.h"

namespace {

struct SizeCase {
  const char* name;
  std::size_t size_bytes;
  std::size_t patterns;     // 0: not a module
  const char* reason_part;  // a piece of the reason for a non-module
};

TEST(HscModule, SizeDecidesWhetherAnImageIsAModuleAndHowManyPatternsItHolds) {
  const SizeCase cases[] = {
      {"empty", 0, 0, "empty"},
      {"one byte", 1, 0, "1 bytes, shorter than one pattern"},
      {"header only", 1587, 0, "shorter than one pattern (2739 bytes)"},
      {"one byte short of a pattern", 2738, 0, "2738 bytes"},
      {"one pattern", 2739, 1, ""},
      {"one pattern and a part", 2739 + 1151, 1, ""},
      {"odd length", 13107 + 1, 10, ""},
      {"fifty patterns", 1587 + 50 * 1152, 50, ""},
      {"fifty patterns and a part", 1587 + 51 * 1152 - 1, 50, ""},
      {"fifty-one patterns", 1587 + 51 * 1152, 0, "holds 51 patterns, more than 50"},
  };
  for (const SizeCase& c : cases) {
    const std::vector<std::uint8_t> image(c.size_bytes, 0);
    const std::string reason = hsc::CheckModule(image);
    hsc::Player player;
    const bool loaded = player.Load(image);
    if (c.patterns == 0) {
      EXPECT_NE(reason.find(c.reason_part), std::string::npos) << c.name << ": " << reason;
      EXPECT_EQ(reason.find('\n'), std::string::npos) << c.name;
      EXPECT_FALSE(loaded) << c.name;
      EXPECT_FALSE(player.loaded()) << c.name;
    } else {
      EXPECT_EQ(reason, "") << c.name;
      EXPECT_TRUE(loaded) << c.name;
      EXPECT_EQ(player.pattern_count(), c.patterns) << c.name;
    }
  }
}

}  // namespace
