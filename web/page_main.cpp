// The web page's program: the show on the modelled PC, in machine time when
// the page's address has `?keys=`, else live on the page's clock; then the
// module player for files dropped on the page. The page's JavaScript
// (web/page.js) calls the functions exported at the end.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "intro/sequence.h"
#include "pc/cp437.h"
#include "pc/key_list.h"
#include "pc/machine.h"
#include "pc/utf8.h"
#include "pc/virtual_host.h"
#include "sound/opl_render.h"
#include "vga/font.h"
#include "web/canvas.h"
#include "web/embedded.h"
#include "web/key_map.h"
#include "web/page_bridge.h"
#include "web/page_host.h"
#include "web/page_input.h"
#include "web/page_player.h"
#include "web/page_sound.h"

namespace web {
namespace {

// The page's files live in its memory: the program's own file (the song
// is its last 14,259 bytes, as behind the DOS program's load image), DOS's
// current directory, where the song is extracted, and the player's folder.
constexpr const char* kProgramDosPath = "C:\\HITAKEY.EXE";
constexpr const char* kProgramFile = "/hitakey/HITAKEY.EXE";
constexpr const char* kDosDirectory = "/dos";
constexpr const char* kPlayerDirectory = "/play";

// As headless: a run whose scripted keys are used up while the program
// still waits ends after 10 minutes of machine time.
constexpr pc::Nanos kScriptedTimeLimit = 10 * 60 * pc::kNanosPerSecond;
constexpr int kTimedOutExitCode = 124;
constexpr int kBadKeysExitCode = 2;

// How often the page looks for a file to play once the show has ended.
constexpr pc::Nanos kPlayerPollNs = 50 * pc::kNanosPerMs;

bool PrepareFiles() {
  mkdir("/hitakey", 0755);
  mkdir(kDosDirectory, 0755);
  mkdir(kPlayerDirectory, 0755);
  std::FILE* program = std::fopen(kProgramFile, "wb");
  if (!program) return false;
  const bool written = std::fwrite(kSongModule, 1, kSongModuleBytes, program) == kSongModuleBytes;
  return std::fclose(program) == 0 && written && chdir(kPlayerDirectory) == 0;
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
  Show(pc::Host& host, host::OplRenderer& sound) : machine(host) {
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

std::string ExitText(int code, const std::string& detail) {
  std::string text = "hitakey exited with " + std::to_string(code);
  if (!detail.empty()) text += ": " + detail;
  return text;
}

// As `hitakey --headless --keys LIST`: the whole show in machine time, the
// final screen drawn as --png draws it, every sample kept for the page.
void RunScripted(const std::string& list, Canvas& canvas) {
  std::vector<pc::ScriptedKey> keys;
  if (const std::string error = pc::ParseKeyList(list, keys); !error.empty()) {
    ReportExit(kBadKeysExitCode, ExitText(kBadKeysExitCode, "?keys: " + error), 0);
    return;
  }
  pc::VirtualHost clock(keys, kScriptedTimeLimit, kTimedOutExitCode);
  host::OplRenderer sound;
  RecordedSound recorded(sound.channels());
  sound.AddSink(&recorded);
  Show show(clock, sound);
  int code = show.Run();
  sound.RenderTo(show.machine.Now());
  // The final screen with the cursor and any blinking text shown.
  canvas.ShowWhole(show.machine.Video(), host::BlinkPhase{});
  RecordSamples(recorded.All().data(), recorded.All().size(), recorded.Channels());
  std::string detail = show.standard_output.Text();
  if (clock.ReachedLimit()) {
    code = kTimedOutExitCode;
    detail =
        "the scripted keys ran out while the program waited; stopped after 10 minutes of machine "
        "time";
  }
  ReportExit(code, ExitText(code, detail), show.run_ms);
}

// The show on the page's clock, with its sound, until it ends or a file
// dropped on the page switches it off.
void RunLive(Canvas& canvas) {
  host::OplRenderer sound;
  PageSound page_sound(sound.channels());
  sound.AddSink(&page_sound);
  PageHost page(canvas, page_sound);
  host::RenderingHost rendering(page, sound);
  Show show(rendering, sound);
  WantKeys(true);
  const int code = show.Run();
  WantKeys(false);
  if (code == kSwitchedToPlayerExitCode) {
    SilenceSound();
    canvas.ShowBlack();
    return;
  }
  sound.RenderTo(show.machine.Now());
  page_sound.Flush();
  // A run cut short leaves voices sounding: they stop at once.
  if (code == 0) {
    EndSound();
  } else {
    SilenceSound();
  }
  canvas.ShowWhole(show.machine.Video(), host::BlinkPhase{});
  ReportExit(code, ExitText(code, show.standard_output.Text()), show.run_ms);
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
    if (auto request = TakePlayRequest()) {
      PlayFile(std::move(*request));
    } else {
      Sleep(kPlayerPollNs);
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

// A file to play: `size` bytes at `bytes` (the page frees them after).
EMSCRIPTEN_KEEPALIVE void hitakey_play_file(const char* name, const std::uint8_t* bytes, int size) {
  web::RequestPlay({name, std::vector<std::uint8_t>(bytes, bytes + size)});
}

}  // extern "C"
