#include "music/playback.h"

#include <cstdint>
#include <span>

#include "console/console.h"
#include "console/files.h"
#include "hsc/player.h"
#include "music/song.h"
#include "pc/machine.h"

namespace {

// The player writes the OPL2's registers through the AdLib card's ports,
// with no test for the card, waiting after each access as the chip needs.
class AdlibPorts final : public hsc::OplWriter {
 public:
  void write(std::uint8_t reg, std::uint8_t value) override {
    pc::Machine& pc = pc::ThePC();
    pc.Out(pc::kAdlibAddressPort, reg);
    pc.InRepeated(pc::kAdlibAddressPort, pc::kAdlibAddressWaitReads);
    pc.Out(pc::kAdlibDataPort, value);
    pc.InRepeated(pc::kAdlibAddressPort, pc::kAdlibDataWaitReads);
  }
};

struct Binding {
  std::uint8_t* song = nullptr;  // the song buffer, from the heap
  std::uint32_t song_bytes = 0;
  bool poll_playback = false;
  bool chain_timer_tick = false;
  bool playing = false;
  pc::Vector previous_timer{};
  volatile std::uint8_t tick_due = 0;  // set by the timer hook
};

Binding State;
hsc::Player Player;
AdlibPorts Ports;

// The timer hook (INT 1Ch, about 18.2 times a second). Polled, it only marks
// a tick as due; chained, it passes the tick on to the previous handler.
void TimerHook(void*) {
  State.tick_due = 1;
  if (!State.poll_playback) ServiceMusic();
  if (State.chain_timer_tick && State.previous_timer.handler != nullptr) {
    State.previous_timer.handler(State.previous_timer.context);
  }
}

// Ends the program's music when it ends early (Ctrl-Break): the timer hook
// must not outlive the program, nor may its notes go on sounding.
void StopMusicAtExit() {
  StopMusic();
}

// Whether the file can be opened for reading; the result is taken, not checked.
bool SongFileExists(std::string_view name) {
  if (name.empty()) return false;
  TextFile file;
  Assign(file, name);
  Reset(file);
  if (TakeIOResult() != 0) return false;
  Close(file);
  TakeIOResult();
  return true;
}

}  // namespace

void LoadPlaybackData() {
  State.song = nullptr;
  State.song_bytes = 0;
  State.poll_playback = false;
  State.chain_timer_tick = false;
  State.playing = false;
  State.previous_timer = {};
  State.tick_due = 0;
  Player.Unload();
}

void StartMusic() {
  ExtractSong();
  LoadSong(SongFileName);
  SetPlayerOptions(true, true);
  PlaySong();
}

void LoadSong(std::string_view name) {
  if (!SongFileExists(name)) return;
  ByteFile file;
  Assign(file, name);
  FileMode = 0;
  Reset(file);
  CheckIO();
  const std::uint32_t size = FileSize(file);
  CheckIO();
  Close(file);
  CheckIO();
  Reset(file);
  CheckIO();
  pc::Heap& heap = pc::ThePC().ProgramHeap();
  if (heap.LargestFreeBlock() < size) {
    Close(file);
    WriteLine("Not Enought Memory To Load Song... ");
    EndProgram(100);
  }
  State.song = heap.Allocate(size);
  State.song_bytes = size;
  ReadBlock(file, State.song, size);
  CheckIO();
  Close(file);
  CheckIO();
}

void SetPlayerOptions(bool PollPlayback, bool ChainTimerTick) {
  State.poll_playback = PollPlayback;
  State.chain_timer_tick = ChainTimerTick;
}

void PlaySong() {
  if (State.song == nullptr || State.playing) return;
  pc::Machine& pc = pc::ThePC();
  Player.Load(std::span<const std::uint8_t>(State.song, State.song_bytes));
  // Rewinding resets the chip to silence and sets play to the first row of
  // the first position; nothing sounds before the first due tick.
  Player.Rewind(Ports);
  State.tick_due = 0;
  State.previous_timer = pc.DosGetVector(pc::kUserTimerVector);
  pc.DosSetVector(pc::kUserTimerVector, pc::Vector{&TimerHook, nullptr});
  State.playing = true;
  AddExitProcedure(&StopMusicAtExit);
}

void ServiceMusic() {
  if (State.tick_due != 0 && State.playing) Player.Tick(Ports);
  State.tick_due = 0;
}

void StopMusic() {
  if (!State.playing) return;
  pc::ThePC().DosSetVector(pc::kUserTimerVector, State.previous_timer);
  Player.Silence(Ports);
  State.playing = false;
}

void FreeSong() {
  if (State.song == nullptr) return;
  Player.Unload();
  pc::ThePC().ProgramHeap().Free(State.song, State.song_bytes);
  State.song = nullptr;
  State.song_bytes = 0;
}

const hsc::Player& SongPlayer() {
  return Player;
}
