/*
 * Runs the playlist as a program on the modelled machine, one file per turn of the outer loop in
 * Play. The inner loop turns machine time into a position, plays the music up to it, draws if due,
 * takes the waiting keys and then sleeps a frame. PlayerState carries the position, pause and file
 * number between these steps, and Draw copies it into the view.
 */
#include "play/screen_program.h"

#include <algorithm>

#include "play/keys.h"

namespace play {
namespace {

// The program that runs (pc::Machine::Run takes a plain function).
ScreenProgram* running = nullptr;

// What Ctrl-Break leaves in the keystroke queue.
constexpr std::uint16_t kCtrlBreakKeystroke = 0x0000;

// INT 10h AH=01h with bit 5 of the start line: no cursor.
constexpr std::uint8_t kCursorOff = 0x20;

}  // namespace

// Main takes no argument, so it finds its object through `running`; that allows one ScreenProgram
// to run at a time.
int ScreenProgram::Run(pc::Machine& machine) {
  running = this;
  const int code = machine.Run(&ScreenProgram::Main);
  running = nullptr;
  return code;
}

void ScreenProgram::Main() {
  running->Play(pc::ThePC());
}

void ScreenProgram::Fail(pc::Machine& m, std::string error) {
  error_ = std::move(error);
  m.Terminate(kPlaylistFailed);
}

void ScreenProgram::Draw(pc::Machine& m, const PlayerState& state) {
  playlist_.Describe(view_);
  view_.file_index = state.file;
  view_.file_count = state.files;
  view_.next_file = state.file + 1 < state.files ? playlist_.name(state.file + 1) : std::string();
  // The names are fetched again only when their number differs from the playlist's, not at every
  // frame.
  if (static_cast<int>(view_.playlist.size()) != state.files) {
    view_.playlist.clear();
    for (int i = 0; i < state.files; ++i) view_.playlist.push_back(playlist_.name(i));
  }
  view_.elapsed = state.position;
  view_.total = state.length;
  view_.paused = state.paused;
  DrawScreen(view_, page_);
  WriteChangedCells(page_, m.TextMemory());
}

void ScreenProgram::Play(pc::Machine& m) {
  m.VideoSetMode(3);
  m.VideoSetCursorShape(kCursorOff, 0);
  PlayerState state;
  state.files = playlist_.size();
  // Nanoseconds to microseconds: the default 14,268,000 gives 14,268. The floor of 1 keeps a tiny
  // frame from becoming a wait of zero.
  const auto frame_us = static_cast<std::uint32_t>(std::max<pc::Nanos>(options_.frame / 1000, 1));
  pc::Nanos drawn_at = 0;
  while (!state.quit && state.file < state.files) {
    if (std::string error = playlist_.Open(state.file); !error.empty()) Fail(m, std::move(error));
    state.length = playlist_.length();
    state.position = 0;
    // Position = where it stood at `anchor` + the machine time since.
    pc::Nanos anchor_time = m.Now();
    pc::Nanos anchor_position = 0;
    bool redraw = true;
    const int file = state.file;
    while (!state.quit && state.file == file) {
      if (!state.paused) {
        state.position = std::min(state.length, anchor_position + (m.Now() - anchor_time));
      }
      if (std::string error = playlist_.AdvanceTo(state.position); !error.empty()) {
        Fail(m, std::move(error));
      }
      // Tested after AdvanceTo, so the file's last stretch has been played and gets drawn before
      // the next file opens. A paused file never counts as ended.
      const bool ended = !state.paused && state.position >= state.length;
      if (redraw || ended || m.Now() - drawn_at >= options_.draw_every) {
        Draw(m, state);
        drawn_at = m.Now();
        redraw = false;
      }
      if (ended) {
        if (state.file + 1 >= state.files) return;  // the playlist's end
        ++state.file;
        break;
      }
      while (m.KeyboardHasKey()) {
        const std::uint16_t key = m.KeyboardReadKey();
        if (key == kCtrlBreakKeystroke) m.Terminate(kCtrlBreakExitCode);
        redraw = true;
        const PlayerState next = PressKey(state, key, m.ShiftState());
        const bool moved = next.position != state.position && next.file == state.file;
        const bool resumed = state.paused != next.paused;
        state = next;
        if (state.quit || state.file != file) break;
        if (moved) {
          if (std::string error = playlist_.SeekTo(state.position); !error.empty()) {
            Fail(m, std::move(error));
          }
        }
        // Restarting the anchor leaves paused time out: paused at 10 s and resumed 5 s later, the
        // file goes on from 10 s, not 15 s.
        if (moved || resumed) {
          anchor_time = m.Now();
          anchor_position = state.position;
        }
      }
      if (state.quit || state.file != file) break;
      m.BiosWait(frame_us);
    }
  }
}

}  // namespace play
