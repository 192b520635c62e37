// The web page's program: the show on the modelled PC, in machine time when
// the page's address has `?keys=`, else live on the page's clock; then, as
// the page asks, the show again or the player's screen (the page's player,
// in web/page.js and web/audio.js, plays the files). The page's JavaScript
// calls the functions exported at the end.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "intro/sequence.h"
#include "opl/board.h"
#include "pc/cp437.h"
#include "pc/key_list.h"
#include "pc/machine.h"
#include "pc/utf8.h"
#include "pc/virtual_host.h"
#include "vga/font.h"
#include "web/canvas.h"
#include "web/embedded.h"
#include "web/key_map.h"
#include "web/page_bridge.h"
#include "web/page_host.h"
#include "web/page_input.h"
#include "web/page_sound.h"
#include "web/place_screen.h"

namespace web {
namespace {

// The page's files live in its memory: the program's own file (the song
// is its last 14,259 bytes, as behind the DOS program's load image) and
// DOS's current directory, where the song is extracted.
constexpr const char* kProgramDosPath = "C:\\HITAKEY.EXE";
constexpr const char* kProgramFile = "/hitakey/HITAKEY.EXE";
constexpr const char* kDosDirectory = "/dos";

// As headless: a run whose scripted keys are used up while the program
// still waits ends after 10 minutes of machine time.
constexpr pc::Nanos kScriptedTimeLimit = 10 * 60 * pc::kNanosPerSecond;
constexpr int kTimedOutExitCode = 124;
constexpr int kBadKeysExitCode = 2;

// How often the page looks for what it is asked once the show has ended.
constexpr pc::Nanos kRequestPollNs = 20 * pc::kNanosPerMs;

bool PrepareFiles() {
  mkdir("/hitakey", 0755);
  mkdir(kDosDirectory, 0755);
  std::FILE* program = std::fopen(kProgramFile, "wb");
  if (!program) return false;
  const bool written = std::fwrite(kSongModule, 1, kSongModuleBytes, program) == kSongModuleBytes;
  return std::fclose(program) == 0 && written;
}

// Collects what the program writes to DOS's standard output (a run-time
// error report) for the status line.
class StandardOutput final : public pc::Observer {
 public:
  void OnStandardOutput(pc::Nanos, std::string_view bytes) override {
    for (const char byte : bytes) {
      const auto code = static_cast<std::uint8_t>(byte);
      if (code == '\r' || code == '\n') {
        if (!text_.empty() && text_.back() != ' ') text_ += ' ';
      } else {
        pc::AppendUtf8(text_, pc::kCp437[code]);
      }
    }
  }
  std::string Text() const { return text_.substr(0, text_.find_last_not_of(' ') + 1); }

 private:
  std::string text_;
};

// The PC with the page's files, its sound card heard by `sound`, and what
// the program writes to DOS's standard output kept for the status line.
struct Show {
  Show(pc::Host& host, OplWrites& sound) : machine(host) {
    machine.DosFiles().SetProgramPath(kProgramDosPath, kProgramFile);
    machine.DosFiles().SetCurrentDirectory(kDosDirectory);
    machine.AddObserver(&standard_output);
    machine.AddObserver(&sound);
  }
  // Runs the program; returns its exit code and sets `run_ms`.
  int Run() {
    const double started_ms = WallMs();
    const int code = machine.Run(&ProgramMain);
    run_ms = WallMs() - started_ms;
    return code;
  }

  pc::Machine machine;
  StandardOutput standard_output;
  double run_ms = 0;
};

constexpr int kCtrlBreakExitCode = 255;

// The status line at the end of a show, in plain words (the exit code
// itself goes to window.hitakeyExit). `detail` is what the program wrote to
// its standard output, or why the page stopped it.
std::string ExitText(int code, const std::string& detail, bool live) {
  std::string text = code == 0 ? "The show has ended."
                     : code == kCtrlBreakExitCode
                         ? "The show was broken off with Ctrl-Break."
                         : "The show stopped with exit code " + std::to_string(code) + ".";
  if (!detail.empty()) text += " " + detail;
  if (live) text += " Press R to run it again.";
  return text;
}

// As `hitakey --headless --keys LIST`: the whole show in machine time, the
// final screen drawn as --png draws it, every sample kept for the page.
void RunScripted(const std::string& list, Canvas& canvas) {
  std::vector<pc::ScriptedKey> keys;
  if (const std::string error = pc::ParseKeyList(list, keys); !error.empty()) {
    ReportExit(kBadKeysExitCode, "The address's ?keys= list is wrong: " + error, 0);
    return;
  }
  pc::VirtualHost clock(keys, kScriptedTimeLimit, kTimedOutExitCode);
  OplWrites sound;
  Show show(clock, sound);
  const int code = show.Run();
  sound.Record(show.machine.Now());
  // The final screen with the cursor and any blinking text shown.
  canvas.ShowWhole(show.machine.Video(), host::BlinkPhase{});
  if (clock.ReachedLimit()) {
    ReportExit(kTimedOutExitCode,
               "The scripted keys ran out while the show waited for a key: it was stopped after "
               "10 minutes of machine time.",
               show.run_ms);
    return;
  }
  ReportExit(code, ExitText(code, show.standard_output.Text(), false), show.run_ms);
}

// The show on the page's clock, with its sound, until it ends or the page
// switches it off (a file played, the show asked for again).
void RunLive(Canvas& canvas) {
  OpenChip(static_cast<int>(opl::BoardType::kOpl2), false);
  OplWrites sound;
  PageHost page(canvas, sound);
  Show show(page, sound);
  WantKeys(true);
  const int code = show.Run();
  WantKeys(false);
  // Switched off: what comes next (a file played, the show again) takes
  // the audio output over.
  if (code == kSwitchedOffExitCode) return;
  sound.Flush(show.machine.Now());
  // A run cut short leaves voices sounding: they stop at once.
  if (code == 0) {
    EndChip(show.machine.Now());
  } else {
    SilenceSound();
  }
  canvas.ShowWhole(show.machine.Video(), host::BlinkPhase{});
  ReportExit(code, ExitText(code, show.standard_output.Text(), true), show.run_ms);
}

int Main() {
  host::VgaFont font;
  if (std::string error = host::ParsePsf({kVgaFontFile, kVgaFontFileBytes}, font); !error.empty()) {
    ShowStatus("the VGA font built into the page is damaged: " + error);
    return 1;
  }
  if (!PrepareFiles()) {
    ShowStatus("cannot write the page's own files");
    return 1;
  }
  Canvas canvas(font);
  if (const auto keys = ScriptedKeys()) {
    RunScripted(*keys, canvas);
  } else {
    RunLive(canvas);
  }
  for (;;) {
    if (TakeShowRequest()) {
      ShowStatus("");
      RunLive(canvas);
    } else if (auto place = TakePlaceRequest()) {
      if (place->page.size() == pc::kPageBytes) {
        const std::span<const std::uint8_t, pc::kPageBytes> page(place->page.data(),
                                                                 pc::kPageBytes);
        canvas.ShowIfChanged(PlayerScreen(page), host::BlinkPhase{});
      }
    } else {
      Sleep(kRequestPollNs);
    }
  }
}

}  // namespace
}  // namespace web

int main() {
  return web::Main();
}

// ---- Called by the page's JavaScript ---------------------------------------

extern "C" {

// A key going down (see web/key_map.h); returns what became of it:
// 0 nothing (the browser keeps it), 1 the PC took it, 2 full screen asked for.
EMSCRIPTEN_KEEPALIVE int hitakey_key_down(const char* name, int character, int ctrl, int alt,
                                          int meta) {
  const web::KeyAction action =
      web::KeyDown(name, static_cast<char32_t>(character), {ctrl != 0, alt != 0, meta != 0});
  switch (action.kind) {
    case web::KeyAction::Kind::kNone:
      return 0;
    case web::KeyAction::Kind::kKeystroke:
      if (!web::KeysWanted()) return 0;
      web::PushKey({web::PageKey::Kind::kKeystroke, action.code});
      return 1;
    case web::KeyAction::Kind::kCtrlBreak:
      if (!web::KeysWanted()) return 0;
      web::PushKey({web::PageKey::Kind::kCtrlBreak, 0});
      return 1;
    case web::KeyAction::Kind::kToggleFullscreen:
      return 2;
  }
  return 0;
}

// The show again, from its start.
EMSCRIPTEN_KEEPALIVE void hitakey_run_show() {
  web::RequestShow();
}

// The player's screen while it plays a file: `size` bytes of character
// and attribute (4,000; none while the file opens). The show, where it
// runs, is switched off.
EMSCRIPTEN_KEEPALIVE void hitakey_show_player(const std::uint8_t* page, int size) {
  web::RequestPlace({std::vector<std::uint8_t>(page, page + size)});
}

}  // extern "C"
