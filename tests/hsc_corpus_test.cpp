// A real module, whole and cut short, played for a long time. Run under the
// address sanitizer, these also show that the player reads only the module's
// own bytes: every image lies in a heap block of exactly its size.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <vector>

#include "hsc/player.h"
#include "tests/support/hsc_module.h"

namespace {

// Counts every allocation in this test program, so a test can show that a
// stretch of code allocates nothing.
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using hsc_test::CorpusPath;
using hsc_test::ReadFile;

// Counts writes and checks that each goes to a register an OPL2 has.
class ValidatingOpl final : public hsc::OplWriter {
 public:
  void write(std::uint8_t reg, std::uint8_t value) override {
    ++writes;
    if (!IsOpl2Register(reg)) ++bad_writes;
    last[reg] = value;
  }
  static bool IsOpl2Register(std::uint8_t reg) {
    const unsigned group = reg & 0xE0;
    const unsigned offset = reg & 0x1F;
    switch (group) {
      case 0x20:
      case 0x40:
      case 0x60:
      case 0x80:
      case 0xE0:
        return offset < 0x16 && (offset & 0x07) < 6;
      case 0xA0:
      case 0xC0:
        return offset < 9 || (group == 0xA0 && offset >= 0x10 && offset < 0x19) || reg == 0xBD;
      default:
        return reg == 0x01 || reg == 0x02 || reg == 0x03 || reg == 0x04 || reg == 0x08;
    }
  }
  long writes = 0;
  long bad_writes = 0;
  std::array<std::uint8_t, 256> last{};
};

constexpr int kTicks = 20000;  // about 18 minutes of music

TEST(HscCorpus, SmkeremLoadsAsTenPatternsAndPlaysEveryPositionAndLoops) {
  if (!hsc_test::HaveCorpus()) GTEST_SKIP() << hsc_test::kNoCorpus;
  const std::vector<std::uint8_t> image = ReadFile(CorpusPath("SMKEREM.HSC"));
  ASSERT_EQ(image.size(), 13107u);
  EXPECT_EQ(hsc::CheckModule(image), "");
  hsc::Player player;
  ASSERT_TRUE(player.Load(image));
  EXPECT_EQ(player.pattern_count(), 10u);
  ValidatingOpl opl;
  player.Rewind(opl);
  std::set<std::size_t> positions;
  std::set<std::size_t> patterns;
  for (int t = 0; t < kTicks; ++t) {
    player.Tick(opl);
    positions.insert(player.position());
    patterns.insert(player.pattern());
  }
  EXPECT_EQ(opl.bad_writes, 0);
  EXPECT_GT(opl.writes, 10000);
  EXPECT_GE(player.songs_ended(), 1u);
  // Its order list plays 15 positions over patterns 0-9, then FFh.
  EXPECT_EQ(positions.size(), 15u);
  EXPECT_EQ(patterns.size(), 10u);
}

TEST(HscCorpus, TruncatedCopiesPlayOnlyTheWholePatternsTheyHold) {
  if (!hsc_test::HaveCorpus()) GTEST_SKIP() << hsc_test::kNoCorpus;
  const std::vector<std::uint8_t> full = ReadFile(CorpusPath("SMKEREM.HSC"));
  ASSERT_EQ(full.size(), 13107u);
  for (const std::size_t size : {std::size_t{2739}, std::size_t{2740}, std::size_t{3890},
                                 std::size_t{3891}, std::size_t{7000}, std::size_t{13106}}) {
    const std::vector<std::uint8_t> image(full.begin(), full.begin() + static_cast<long>(size));
    hsc::Player player;
    ASSERT_TRUE(player.Load(image)) << size;
    ValidatingOpl opl;
    player.Rewind(opl);
    for (int t = 0; t < 3000; ++t) {
      player.Tick(opl);
      if (!player.stalled()) {
        ASSERT_LT(player.pattern(), player.pattern_count()) << size;
      }
    }
    EXPECT_EQ(opl.bad_writes, 0) << size;
  }
}

TEST(HscCorpus, TicksAllocateNothing) {
  if (!hsc_test::HaveCorpus()) GTEST_SKIP() << hsc_test::kNoCorpus;
  const std::vector<std::uint8_t> image = ReadFile(CorpusPath("SMKEREM.HSC"));
  hsc::Player player;
  ASSERT_TRUE(player.Load(image));
  ValidatingOpl opl;
  player.Rewind(opl);
  const long before = g_allocations.load();
  for (int t = 0; t < kTicks; ++t) player.Tick(opl);
  player.Silence(opl);
  EXPECT_EQ(g_allocations.load(), before);
}

}  // namespace
