// The capture of timed writes: a player's reset of every register fits a
// capture without its writes that change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "dro/dro.h"
#include "dro/dro_sink.h"
#include "dro/hardware_choice.h"

namespace {

std::vector<std::uint8_t> Capture(const std::vector<dro::Event>& writes, std::string& error,
                                  dro::Hardware hardware = dro::Hardware::kOpl3) {
  std::FILE* file = std::tmpfile();
  hsc::DroFileSink sink(file, hardware);
  for (const dro::Event& e : writes)
    sink.Write(static_cast<pc::Nanos>(e.time_ms) * pc::kNanosPerMs, e.reg9(), e.value);
  error = sink.Finish(100 * pc::kNanosPerMs);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

TEST(DroFileSink, AResetOfEveryRegisterKeepsOnlyTheWritesThatChangeSomething) {
  std::vector<dro::Event> writes;
  for (int chip = 0; chip < 2; ++chip) {
    for (int reg = 0x01; reg <= 0xF5; ++reg)
      writes.push_back({0, static_cast<std::uint8_t>(chip), static_cast<std::uint8_t>(reg), 0});
  }
  const std::vector<dro::Event> music = {{0, 0, 0x01, 0x20},
                                         {5, 0, 0xB0, 0x32},
                                         {5, 1, 0xB0, 0x31},
                                         {9, 0, 0xB0, 0x32},
                                         {9, 0, 0xB0, 0x12}};
  writes.insert(writes.end(), music.begin(), music.end());
  std::string error;
  const dro::ReadResult r = dro::Read(Capture(writes, error));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(r.ok()) << r.error;
  // The second B0h := 32h at 9 ms changes nothing either.
  const std::vector<dro::Event> expected = {
      {0, 0, 0x01, 0x20}, {5, 0, 0xB0, 0x32}, {5, 1, 0xB0, 0x31}, {9, 0, 0xB0, 0x12}};
  EXPECT_EQ(r.capture.events, expected);
}

TEST(DroFileSink, WritesThatFitAreAllKept) {
  const std::vector<dro::Event> writes = {{0, 0, 0x01, 0x00},
                                          {0, 0, 0x01, 0x20},
                                          {5, 0, 0xB0, 0x32},
                                          {9, 0, 0xB0, 0x32},
                                          {9, 1, 0xB0, 0x00}};
  std::string error;
  const dro::ReadResult r = dro::Read(Capture(writes, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(r.capture.events, writes);
}

TEST(DroFileSink, TooManyRegistersThatChangeIsStillAnError) {
  std::vector<dro::Event> writes;
  for (int reg = 0x01; reg <= 0xF5; ++reg)
    writes.push_back({0, 0, static_cast<std::uint8_t>(reg), 1});
  std::string error;
  Capture(writes, error);
  EXPECT_EQ(error, "more than 126 different registers written");
}

// Two YM3812s' writes (a VGM file's) captured as a dual OPL2 play there
// again: in the shape of the dual OPL2's captures.
TEST(DroFileSink, ADualOpl2IsCapturedInTheShapeItsCapturesHave) {
  const std::vector<dro::Event> writes = {
      {0, 0, 0x01, 0x20}, {0, 1, 0x01, 0x20}, {0, 1, 0x04, 0x80}, {0, 1, 0x05, 0x01},
      {3, 0, 0xE0, 0xFF}, {3, 1, 0xC1, 0x0E}, {5, 0, 0xB0, 0x32}, {5, 1, 0xB0, 0x31}};
  std::string error;
  const dro::ReadResult r = dro::Read(Capture(writes, error, dro::Hardware::kDualOpl2));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(r.ok()) << r.error;
  // 104h := 80h left out (105h, which changes nothing, kept); the first
  // chip's C0h, never written, as a mark at the end (100 ms).
  const std::vector<dro::Event> expected = {
      {0, 0, 0x01, 0x20}, {0, 1, 0x01, 0x20}, {0, 1, 0x05, 0x01}, {3, 0, 0xE0, 0x03},
      {3, 1, 0xC1, 0xAE}, {5, 0, 0xB0, 0x32}, {5, 1, 0xB0, 0x31}, {100, 0, 0xC0, 0x50}};
  EXPECT_EQ(r.capture.events, expected);
  EXPECT_EQ(dro::ChooseHardware(r.capture), dro::Hardware::kDualOpl2);
}

}  // namespace
