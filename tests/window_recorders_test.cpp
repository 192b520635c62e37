// The window's recordings apart from the window: which chords start them,
// and an OPL capture begun mid-tune starting from the chip's registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dro/dro.h"
#include "host/window/recorders.h"
#include "tests/support/recorder.h"

namespace {

namespace fs = std::filesystem;

TEST(CaptureKeys, EachRecordingHasItsOwnChordAndNoOther) {
  host::OplRenderer sound;
  host::SoundRecorder sound_recorder(sound, ".");
  host::OplRecorder opl_recorder(".");
  const std::vector<host::CaptureKey> keys = host::RecordingKeys(sound_recorder, opl_recorder);
  struct Case {
    const char* name;
    host::KeyChord pressed;
    host::Recorder* expected;
  };
  const Case cases[] = {
      {"Ctrl+F6", {6, true, false, false}, &sound_recorder},
      {"Shift+Ctrl+F6", {6, true, false, true}, &sound_recorder},
      {"Ctrl+Alt+F7", {7, true, true, false}, &opl_recorder},
      {"Ctrl+Shift+F7, where the desktop takes Ctrl+Alt+F7", {7, true, false, true}, &opl_recorder},
      {"Ctrl+Alt+Shift+F7", {7, true, true, true}, &opl_recorder},
      {"Ctrl+Alt+F6", {6, true, true, false}, nullptr},
      {"Ctrl+F7", {7, true, false, false}, nullptr},
      {"Ctrl+F5", {5, true, false, false}, nullptr},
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
  host::OplRecorder recorder(dir.path.string());
  constexpr pc::Nanos kMs = pc::kNanosPerMs;
  recorder.OnOplWrite(10 * kMs, 0xB0, 0x31);  // a note on, before its sound
  recorder.OnOplWrite(20 * kMs, 0x20, 0x01);
  recorder.OnOplWrite(30 * kMs, 0xA0, 0x44);
  recorder.OnOplWrite(40 * kMs, 0x20, 0x21);  // the later value counts
  recorder.Toggle(1000 * kMs);
  ASSERT_TRUE(recorder.Recording());
  recorder.OnOplWrite(1500 * kMs, 0x40, 0x3F);
  recorder.Toggle(2000 * kMs);
  ASSERT_FALSE(recorder.Recording());

  std::ifstream in(dir.path / "hitakey_0001.dro", std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  const dro::ReadResult read = dro::Read(file);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.capture.events,
            (std::vector<dro::Event>{
                {0, 0, 0x20, 0x21}, {0, 0, 0xA0, 0x44}, {0, 0, 0xB0, 0x31}, {500, 0, 0x40, 0x3F}}));
  EXPECT_EQ(read.capture.length_ms, 1000u);
}

}  // namespace
