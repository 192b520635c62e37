#include "intro/sequence.h"

#include "console/console.h"
#include "console/files.h"
#include "intro/pages.h"
#include "intro/prompt.h"
#include "intro/screen.h"
#include "music/playback.h"
#include "music/song.h"

std::uint16_t SavedAttr = 0;
Palette SavedPalette{};

namespace {

constexpr std::uint16_t kTextMode = 3;  // 80 x 25, 16 colours
constexpr std::uint8_t kFrameColumn = 27;
constexpr std::uint8_t kPage1FrameColour = 12;  // light red
constexpr std::uint8_t kPage2FrameColour = 10;  // light green
constexpr std::uint16_t kTickWaitMs = 30;

void EndColours() {
  SetBackground(0);
  SetForeground(15);
}

// The empty bracket the prompt moves in, written while the page is dark.
void DrawFrame(std::uint8_t colour) {
  SetForeground(colour);
  MoveCursor(kFrameColumn, kPromptRow);
  WriteText(FrameText);
}

// A page's wait: at least one tick, until a keystroke waits (left queued).
void WaitForKey() {
  do {
    ServiceMusic();
    StepPrompt();
    WaitMs(kTickWaitMs);
  } while (!KeyWaiting());
}

}  // namespace

void IntroSequence() {
  // 1. Start-up.
  StartConsole();
  // 2. Screen mode.
  SetTextMode(kTextMode);
  PromptColumn = kPromptFirstColumn;
  SavedAttr = CurrentAttr;
  // 3. Blackout.
  ReadPalette(SavedPalette);
  HideCursor();
  FadePalette(SavedPalette, true);
  // 4. Music start: the song is copied out, loaded and the player started.
  StartMusic();
  // 5. Page 1 set-up, in the dark.
  ShowPage(InfoPage);
  DrawFrame(kPage1FrameColour);
  // 6.-8. Page 1 fades in, waits for a key, fades out.
  FadePalette(SavedPalette, false);
  WaitForKey();
  FadePalette(SavedPalette, true);
  // 9. Page 2 set-up.
  ShowPage(ContactPage);
  ServiceMusic();
  DrawFrame(kPage2FrameColour);
  // 10. Page 2 fade-in; only keys typed from now on end page 2.
  FadePalette(SavedPalette, false);
  FlushKeyboard();
  // 11.-12. Page 2 waits for a key and fades out.
  WaitForKey();
  FadePalette(SavedPalette, true);
  // 13. Closing screen.
  EndColours();
  ClearScreen();
  FadePalette(SavedPalette, false);
  // 14. Music end.
  StopMusic();
  FreeSong();
  DeleteSongFile();
  // 15. Console restore.
  RestoreCursor();
  FlushKeyboard();
  CurrentAttr = static_cast<std::uint8_t>(SavedAttr & 0xFF);
  // 16. Farewell.
  WriteLine("Code by Davrin 1997");
  WriteLine();
  WriteLine("I know that the music stinks.. But i did'nt had the time to finish it!");
  EndProgram(0);
}

void ProgramMain() {
  LoadConsoleData();
  LoadPromptData();
  LoadFileData();
  LoadSongData();
  LoadPlaybackData();
  SavedAttr = 0;
  SavedPalette = {};
  IntroSequence();
}
