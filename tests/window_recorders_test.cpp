// The window's recordings apart from the window: which chords start them,
// and an OPL capture begun mid-tune starting from the chip's registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dro/dro.h"
#include "host/main/captures.h"
#include "host/window/recorders.h"
#include "tests/support/recorder.h"

namespace {

namespace fs = std::filesystem;

// Looks up chords and drives a recorder directly, with no window or machine running. The first
// test builds the recorders, derives their keys and checks which recorder each chord finds, or
// that it finds none. The second sends register writes through a CaptureFeed, toggles the OPL
// recorder on and off at chosen machine times, and reads the finished file back.
TEST(CaptureKeys, EachRecordingHasItsOwnChordAndNoOther) {
  // The recordings of the show's captures that have a chord.
  const auto recorders = host::MakeRecorders(host::ShowCaptures(), ".", {});
  const std::vector<host::CaptureKey> keys = host::RecordingKeys(recorders);
  const auto of = [&](std::string_view option) -> host::Recorder* {
    for (const auto& recorder : recorders) {
      if (recorder->Option() == option) return recorder.get();
    }
    return nullptr;
  };
  host::Recorder* const sound_recorder = of("--wav");
  host::Recorder* const opl_recorder = of("--dro");
  host::Recorder* const video_recorder = of("--video");
  ASSERT_EQ(recorders.size(), 3u);
  ASSERT_TRUE(sound_recorder && opl_recorder && video_recorder);
  struct Case {
    const char* name;
    host::KeyChord pressed;
    host::Recorder* expected;
  };
  // The chord fields are the function key, Ctrl, Alt and Shift. F6 needs Ctrl, ignores Shift and
  // refuses Alt; F7 and F5 need Ctrl with Alt, Shift or both.
  const Case cases[] = {
      {"Ctrl+F6", {6, true, false, false}, sound_recorder},
      {"Shift+Ctrl+F6", {6, true, false, true}, sound_recorder},
      {"Ctrl+Alt+F7", {7, true, true, false}, opl_recorder},
      {"Ctrl+Shift+F7, where the desktop takes Ctrl+Alt+F7", {7, true, false, true}, opl_recorder},
      {"Ctrl+Alt+Shift+F7", {7, true, true, true}, opl_recorder},
      {"Ctrl+Alt+F6", {6, true, true, false}, nullptr},
      {"Ctrl+F7", {7, true, false, false}, nullptr},
      {"Ctrl+F5, the screenshot", {5, true, false, false}, nullptr},
      {"Ctrl+Alt+F5", {5, true, true, false}, video_recorder},
      {"Ctrl+Shift+F5, where the desktop takes Ctrl+Alt+F5",
       {5, true, false, true},
       video_recorder},
      {"Ctrl+F8", {8, true, false, false}, nullptr},
      {"F6 alone", {6, false, false, false}, nullptr},
      {"Alt+F7", {7, false, true, false}, nullptr},
      {"Shift+F7", {7, false, false, true}, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::CaptureKeyFor(keys, c.pressed), c.expected) << c.name;
  }
}

TEST(OplRecorder, CaptureBegunMidTuneStartsFromTheRegistersWithTheNotesLast) {
  test::Directory dir;
  // Declared before the recorders, which are given its address, so that it is destroyed after
  // them.
  host::CaptureFeed feed;
  const auto recorders =
      host::MakeRecorders(host::ShowCaptures(), dir.path.string(), {.feed = &feed});
  host::CaptureRecorder* recorder = nullptr;
  for (const auto& r : recorders) {
    if (r->Option() == "--dro") recorder = r.get();
  }
  ASSERT_TRUE(recorder);
  const pc::VideoState video{};
  constexpr pc::Nanos kMs = pc::kNanosPerMs;
  // Nothing is recording yet; the feed has to remember these values for a capture that starts
  // later.
  feed.OnOplWrite(10 * kMs, 0xB0, 0x31);  // a note on, before its sound
  feed.OnOplWrite(20 * kMs, 0x20, 0x01);
  feed.OnOplWrite(30 * kMs, 0xA0, 0x44);
  feed.OnOplWrite(40 * kMs, 0x20, 0x21);  // the later value counts
  // The first toggle starts the capture, and its time becomes zero in the file.
  recorder->Toggle(video, 1000 * kMs);
  ASSERT_TRUE(recorder->Recording());
  feed.OnOplWrite(1500 * kMs, 0x40, 0x3F);
  recorder->Toggle(video, 2000 * kMs);
  ASSERT_FALSE(recorder->Recording());

  std::ifstream in(dir.path / "hitakey_0001.dro", std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  const dro::ReadResult read = dro::Read(file);
  ASSERT_TRUE(read.ok()) << read.error;
  // The earlier writes shrink to one event per register at time 0. Register 0xB0 holds the note's
  // key-on bit, so it comes last although it was written first: the note must not sound before its
  // other registers are set. The write at 1500 ms lands at 1500 - 1000 = 500.
  EXPECT_EQ(read.capture.events,
            (std::vector<dro::Event>{
                {0, 0, 0x20, 0x21}, {0, 0, 0xA0, 0x44}, {0, 0, 0xB0, 0x31}, {500, 0, 0x40, 0x3F}}));
  // Runs from toggle to toggle, 2000 - 1000, not just to the last write.
  EXPECT_EQ(read.capture.length_ms, 1000u);
}

}  // namespace
