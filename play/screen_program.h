// The player as a program on the modelled PC: it plays a playlist's files one
// after another, draws the player's screen into the text buffer at B800h as
// the music goes, and takes the player's keys from the BIOS keystroke queue
// (play/keys.h), waiting between frames as a DOS program waits (INT 15h). So
// the terminal, the window and the headless run (with its pictures and its
// video) show it and take its keys as they do the show's.
//
// Machine time is the player's clock: the file plays on while machine time
// passes, and stands while paused. The sound is whatever the playlist's
// sinks make of what it plays.
#pragma once

#include <string>

#include "pc/machine.h"
#include "pc/time.h"
#include "play/keys.h"
#include "play/screen.h"

namespace play {

// What the program plays: files, one of them open at a time.
class Playlist {
 public:
  virtual ~Playlist() = default;
  virtual int size() const = 0;
  // A file's name as the screen shows it.
  virtual std::string name(int index) const = 0;
  // Makes file `index` the one that plays, from its start. Returns "" or a
  // one-line reason (naming the file).
  [[nodiscard]] virtual std::string Open(int index) = 0;
  // The open file's length.
  virtual pc::Nanos length() const = 0;
  // Plays the open file up to `position` (from its start; times only go
  // forward). Returns "" or why it cannot play on.
  [[nodiscard]] virtual std::string AdvanceTo(pc::Nanos position) = 0;
  // Moves the open file to `position`, as if played up to there, sounding
  // nothing on the way.
  [[nodiscard]] virtual std::string SeekTo(pc::Nanos position) = 0;
  // What the screen shows of the open file as it stands: name, format, chip,
  // title and author, a module's place and pattern, the channel lines. The
  // program fills in the playlist, the time and the pause.
  virtual void Describe(ScreenView& view) = 0;
};

struct ScreenProgramOptions {
  // How often the music is played on and the keys looked at: the VGA's
  // refresh by default (70.087 Hz, 14.268 ms).
  pc::Nanos frame = 14'268'000;
  // How often the screen is drawn at the least (at every frame by default);
  // a key's effect, a new file and the end are drawn at once.
  pc::Nanos draw_every = 0;
};

// Exit code of a run whose file could not be played on (the reason:
// ScreenProgram::error()).
inline constexpr int kPlaylistFailed = 1;
// Exit code after Ctrl-Break (its zero keystroke in the queue): the
// player's stop, which a shell reports for Ctrl-C as 128 + SIGINT.
inline constexpr int kCtrlBreakExitCode = 130;

class ScreenProgram {
 public:
  ScreenProgram(Playlist& playlist, const ScreenProgramOptions& options = {})
      : playlist_(playlist), options_(options) {}

  // Runs as `machine`'s program (pc::Machine::Run) and returns its exit
  // code: 0 at the playlist's end or on q or Esc, kPlaylistFailed, or the
  // host's when it switches the machine off.
  int Run(pc::Machine& machine);
  const std::string& error() const { return error_; }
  // The screen as last drawn.
  const TextPage& page() const { return page_; }

 private:
  static void Main();
  void Play(pc::Machine& m);
  void Draw(pc::Machine& m, const PlayerState& state);
  [[noreturn]] void Fail(pc::Machine& m, std::string error);

  Playlist& playlist_;
  ScreenProgramOptions options_;
  std::string error_;
  ScreenView view_;
  TextPage page_{};
};

}  // namespace play
