// The player's screen: golden pages of a small module and a small OPL3
// capture at chosen moments, played as hitakey-play plays them, and what the
// screen does with odd views.
//
// The golden pages are in tests/data/screens/. After a deliberate change of
// the screen's look, HITAKEY_WRITE_GOLDEN=1 writes them anew; look at them
// (hitakey-play --headless --png shows the same page) before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dro/dro.h"
#include "hsc/module.h"
#include "hsc/player.h"
#include "opl/board.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/time.h"
#include "pc/virtual_host.h"
#include "play/channels.h"
#include "play/formats.h"
#include "play/screen.h"
#include "play/screen_program.h"
#include "play/session_playlist.h"
#include "play/status.h"
#include "support/dro_capture.h"
#include "support/hsc_module.h"

namespace {

using hsc_test::ModuleBuilder;
using hsc_test::Note;
using play::ScreenView;
using play::TextPage;

std::string GoldenPath(const std::string& name) {
  return std::string(HITAKEY_TEST_DATA) + "/screens/" + name;
}

// Compares `page` with the golden page `name`, cell by cell, naming the
// first rows that differ as text.
void ExpectGolden(const TextPage& page, const std::string& name) {
  const std::string path = GoldenPath(name);
  if (const char* write = std::getenv("HITAKEY_WRITE_GOLDEN"); write && *write == '1') {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(page.data()),
               static_cast<std::streamsize>(page.size()));
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> golden{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(golden.size(), page.size()) << path;
  int reported = 0;
  for (int row = 0; row < pc::kTextRows; ++row) {
    std::string want;
    std::string got;
    bool same = true;
    for (int col = 0; col < pc::kTextColumns; ++col) {
      const std::size_t at = static_cast<std::size_t>(row * pc::kTextColumns + col) * 2;
      same = same && static_cast<std::uint8_t>(golden[at]) == page[at] &&
             static_cast<std::uint8_t>(golden[at + 1]) == page[at + 1];
      want += static_cast<char>(golden[at]);
      got += static_cast<char>(page[at]);
    }
    if (!same && reported++ < 3) {
      ADD_FAILURE() << name << " row " << row << "\n want: " << want << "\n  got: " << got;
    }
  }
}

// An audible instrument: a sine carrier with a fast attack and slow decay,
// its modulator a little bright.
constexpr std::array<std::uint8_t, 12> kPiano = {0x01, 0x01, 0x00, 0x18, 0xF3, 0xF5,
                                                 0x35, 0x45, 0x06, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 12> kOrgan = {0x21, 0x22, 0x04, 0x10, 0xA2, 0xC3,
                                                 0x0F, 0x2F, 0x01, 0x00, 0x01, 0x00};

// Two patterns, four channels busy, an instrument change, a key-off and an
// effect, played through an order list of three positions.
std::vector<std::uint8_t> FixtureModule() {
  ModuleBuilder m(2);
  m.Order({0, 1, 0}).Instrument(0, kPiano).Instrument(1, kOrgan).Instrument(2, kPiano);
  for (std::size_t row = 0; row < hsc::kRowsPerPattern; row += 4) {
    m.Cell(0, row, 0, Note(3, static_cast<unsigned>(row / 4 % 12)), 0);
    m.Cell(1, row, 0, Note(4, static_cast<unsigned>(row / 4 % 7)), 0);
  }
  m.Cell(0, 0, 1, 0x80, 1).Cell(0, 2, 1, Note(2, 0), 0).Cell(0, 30, 1, hsc::kKeyOff, 0);
  m.Cell(0, 8, 2, Note(5, 4), 0).Cell(0, 16, 2, Note(5, 7), 0).Cell(0, 24, 3, Note(1, 9), 0x03);
  m.Cell(1, 0, 1, Note(2, 5), 0).Cell(1, 6, 3, Note(6, 11), 0).Cell(1, 63, 2, Note(4, 0), 0x01);
  return m.bytes();
}

// The playlist of the fixture module and the OPL3 capture, played by the
// player's program on the PC in machine time until `until`: the screen
// drawn last before then.
TextPage ScreenAt(pc::Nanos until, int start_file = 0);

TEST(PlayerScreen, ModuleAtChosenMomentsMatchesItsGoldenPages) {
  struct Case {
    pc::Nanos at;
    const char* golden;
  };
  const Case cases[] = {
      {0, "module_0s.bin"},
      {1'500 * pc::kNanosPerMs, "module_1.5s.bin"},
      {8'000 * pc::kNanosPerMs, "module_8s.bin"},
  };
  for (const Case& c : cases) ExpectGolden(ScreenAt(c.at), c.golden);
}

// An OPL3 capture: a four-operator pair, channels on single sides, the
// second bank busy, rhythm mode with two drums keyed.
std::vector<std::uint8_t> FixtureOpl3Capture() {
  using dro_test::CaptureWrite;
  std::vector<CaptureWrite> writes = {
      {1, 0x05, 0x01},  // NEW
      {1, 0x04, 0x01},  // pair 0+3 joined
  };
  // Every operator loud and sustained, a sine.
  for (int bank = 0; bank < 2; ++bank) {
    for (int slot = 0; slot < 18; ++slot) {
      const auto off = static_cast<std::uint8_t>(slot + 2 * (slot / 6));
      const auto b = static_cast<std::uint8_t>(bank);
      writes.push_back({b, static_cast<std::uint8_t>(0x20 + off), 0x21});
      writes.push_back({b, static_cast<std::uint8_t>(0x40 + off), static_cast<std::uint8_t>(slot)});
      writes.push_back({b, static_cast<std::uint8_t>(0x60 + off), 0xF2});
      writes.push_back({b, static_cast<std::uint8_t>(0x80 + off), 0x24});
    }
  }
  const std::uint8_t sides[9] = {0x30, 0x10, 0x20, 0xF0, 0x30, 0x31, 0x30, 0x30, 0x30};
  for (int ch = 0; ch < 9; ++ch) {
    const auto c = static_cast<std::uint8_t>(ch);
    writes.push_back({0, static_cast<std::uint8_t>(0xC0 + c), sides[ch]});
    writes.push_back({1, static_cast<std::uint8_t>(0xC0 + c), 0x30});
  }
  // Notes: bank 0 channels 0-5 and bank 1 channels 0-3 keyed, rising.
  for (int ch = 0; ch < 6; ++ch) {
    const auto c = static_cast<std::uint8_t>(ch);
    writes.push_back({0, static_cast<std::uint8_t>(0xA0 + c), 0x6B});
    writes.push_back({0, static_cast<std::uint8_t>(0xB0 + c),
                      static_cast<std::uint8_t>(0x21 + 4 * (ch % 4) + 4)});
  }
  for (int ch = 0; ch < 4; ++ch) {
    const auto c = static_cast<std::uint8_t>(ch);
    writes.push_back({1, static_cast<std::uint8_t>(0xA0 + c), 0x81});
    writes.push_back(
        {1, static_cast<std::uint8_t>(0xB0 + c), static_cast<std::uint8_t>(0x2A + 4 * ch)});
  }
  writes.push_back({0, 0xA6, 0x57});
  writes.push_back({0, 0xB6, 0x09});
  writes.push_back({0, 0xBD, 0x32});  // rhythm mode, bass drum and cymbal
  writes.push_back({1, 0xB1, 0x0E});  // bank 1 channel 1 keyed off again
  return dro_test::CaptureV2(2, writes, 200);
}

TEST(PlayerScreen, Opl3CaptureAtChosenMomentsMatchesItsGoldenPages) {
  struct Case {
    pc::Nanos at;
    const char* golden;
  };
  const Case cases[] = {
      {60 * pc::kNanosPerMs, "opl3_60ms.bin"},
      {300 * pc::kNanosPerMs, "opl3_300ms.bin"},
  };
  for (const Case& c : cases) ExpectGolden(ScreenAt(c.at, 1), c.golden);
}

TextPage ScreenAt(pc::Nanos until, int start_file) {
  std::vector<play::PlaylistEntry> entries;
  for (auto [name, bytes] : {std::pair{"tests/fixture.hsc", FixtureModule()},
                             std::pair{"opl3.dro", FixtureOpl3Capture()}}) {
    std::unique_ptr<play::Piece> piece;
    EXPECT_EQ(play::LoadBytes(name, bytes, {}, piece), "");
    entries.push_back({name, std::move(piece)});
  }
  // From the file asked for: n typed at once.
  std::vector<pc::ScriptedKey> keys;
  for (int i = 0; i < start_file; ++i) keys.push_back({0, *pc::KeystrokeForChar('n'), false});
  play::SessionPlaylist playlist(std::move(entries), {});
  pc::VirtualHost host(keys, until, 124);
  pc::Machine machine(host);
  play::ScreenProgram program(playlist);
  EXPECT_EQ(program.Run(machine), 124);
  return program.page();
}

}  // namespace

namespace {

// The row of cells `row` as characters.
std::string RowText(const TextPage& page, int row) {
  std::string text;
  for (int col = 0; col < pc::kTextColumns; ++col) {
    text += static_cast<char>(page[static_cast<std::size_t>(row * pc::kTextColumns + col) * 2]);
  }
  return text;
}

ScreenView OneChannelView() {
  ScreenView view;
  view.file_name = "a.hsc";
  view.groups.resize(1);
  view.groups[0].lines.resize(9);
  for (int i = 0; i < 9; ++i)
    view.groups[0].lines[static_cast<std::size_t>(i)].label = std::to_string(i + 1);
  return view;
}

TEST(PlayerScreen, ANoteChangesOnlyItsChannelsLine) {
  ScreenView view = OneChannelView();
  TextPage before{};
  play::DrawScreen(view, before);
  view.groups[0].lines[4].key_on = true;
  view.groups[0].lines[4].note = play::Note{4, 9};
  view.groups[0].lines[4].peak = 2000;
  TextPage after{};
  play::DrawScreen(view, after);
  for (int row = 0; row < pc::kTextRows; ++row) {
    const bool same = std::equal(before.begin() + row * 160, before.begin() + row * 160 + 160,
                                 after.begin() + row * 160);
    EXPECT_EQ(same, row != 9) << "row " << row;
  }
  EXPECT_NE(RowText(after, 9).find("A-4"), std::string::npos) << RowText(after, 9);
  // Written into the PC's text buffer, only the changed cells are.
  std::array<std::uint8_t, pc::kTextBufferBytes> text{};
  EXPECT_EQ(play::WriteChangedCells(before, text.data()), 2000);
  const int changed = play::WriteChangedCells(after, text.data());
  EXPECT_GT(changed, 3);
  EXPECT_LT(changed, 80);
  EXPECT_EQ(play::WriteChangedCells(after, text.data()), 0);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), text.begin()));
}

TEST(PlayerScreen, NamesInUtf8AreShownInCodePage437AndCutToTheirField) {
  ScreenView view = OneChannelView();
  view.file_name = "Ünter Düsseldorf — café " + std::string(80, 'x') + ".hsc";
  view.format = "HSC-Tracker module";
  view.chip = "OPL2";
  view.title = "\xff broken";
  TextPage page{};
  play::DrawScreen(view, page);
  const std::string row1 = RowText(page, 1);
  EXPECT_EQ(row1.substr(0, 26), "\xBA \x9Anter D\x81sseldorf ? caf\x82 ");
  EXPECT_EQ(row1.substr(row1.size() - 28), "HSC-Tracker module on OPL2 \xBA");
  EXPECT_EQ(RowText(page, 2).substr(0, 10), "\xBA ? broken");
  // The frame is whole: the name stops before the format.
  EXPECT_EQ(static_cast<std::uint8_t>(row1[79]), 0xBA);
}

TEST(PlayerScreen, ClockTextCountsMinutesAndTenths) {
  EXPECT_EQ(play::ClockText(0), "0:00.0");
  EXPECT_EQ(play::ClockText(61'990 * pc::kNanosPerMs), "1:01.9");
  EXPECT_EQ(play::ClockText(3'599'999 * pc::kNanosPerMs), "59:59.9");
  EXPECT_EQ(play::ClockText(4'502'500 * pc::kNanosPerMs), "75:02.5");
  EXPECT_EQ(play::ClockText(-5), "0:00.0");
}

TEST(PlayerScreen, ChannelNotesAreNamedAsAdlibSoftwareNamesThem) {
  // The HSC-Tracker's own table: C is 363 and B 686 in every block.
  EXPECT_EQ(play::NoteOfPitch(363, 4), (play::Note{4, 0}));
  EXPECT_EQ(play::NoteOfPitch(686, 3), (play::Note{3, 11}));
  EXPECT_EQ(play::NoteOfPitch(577, 0), (play::Note{0, 8}));
  // An octave up is the next block, or twice the F-number.
  EXPECT_EQ(play::NoteOfPitch(726, 2), (play::Note{3, 0}));
  EXPECT_EQ(play::NoteOfPitch(0, 4), std::nullopt);
}

}  // namespace
