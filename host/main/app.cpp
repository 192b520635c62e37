#include "host/main/app.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/capture/capture.h"
#include "host/capture/capture_file.h"
#include "host/capture/video.h"
#include "host/capture/video_frames.h"
#include "host/main/captures.h"
#include "host/main/command_line.h"
#include "host/main/dos_drive.h"
#include "host/main/options.h"
#include "host/modules/sdl_module.h"
#include "host/process/scratch.h"
#include "host/sound/live_audio.h"
#include "host/terminal/colour_choice.h"
#include "host/terminal/front_end.h"
#include "host/terminal/terminfo.h"
#include "host/window/recorders.h"
#include "host/window/window_host.h"
#include "intro/sequence.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"
#include "sound/opl_render.h"
#include "vga/font.h"
#include "vga/vga_frame.h"

namespace host {
namespace {

// A headless run whose scripted keys are used up while the program still
// waits ends after 10 minutes of machine time.
constexpr pc::Nanos kHeadlessTimeLimit = 10 * 60 * pc::kNanosPerSecond;
constexpr int kTimedOutExitCode = 124;
// The show ran, but a capture could not be written.
constexpr int kCaptureFailedExitCode = 1;

// Collects what the program writes to DOS's standard output; it is shown
// once the front end has given the terminal back.
class StandardOutput final : public pc::Observer {
 public:
  void OnStandardOutput(pc::Nanos, std::string_view bytes) override { text_ += bytes; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The last DOS call, for the report of a run-time error on standard error.
class LastDosCall final : public pc::Observer {
 public:
  void OnDos(pc::Nanos, std::string_view op, std::string_view name, int result) override {
    op_ = op;
    name_ = name;
    result_ = result;
  }
  // "hitakey: DOS error 5 (access denied) creating TALVOR.CHT in /dir".
  std::string Report(int code, const std::string& folder) const {
    static constexpr std::array<std::pair<const char*, const char*>, 7> kDoing = {{
        {"create", "creating"},
        {"open", "opening"},
        {"read", "reading"},
        {"write", "writing"},
        {"seek", "moving in"},
        {"close", "closing"},
        {"delete", "deleting"},
    }};
    std::string doing = op_;
    for (const auto& [op, gerund] : kDoing) {
      if (op_ == op) doing = gerund;
    }
    std::string what;
    if (result_ != 0) {
      what = "DOS error " + std::to_string(result_) + " (" +
             pc::DosErrorName(static_cast<std::uint16_t>(result_)) + ")";
    } else if (code == 100) {
      what = "run-time error 100 (a read came up short)";
    } else if (code == 101) {
      what = "run-time error 101 (a write came up short: the disk is full)";
    } else {
      what = "run-time error " + std::to_string(code);
    }
    std::string where = name_;
    if (!name_.empty() && name_.front() != '/') where += " in " + folder;
    return "hitakey: " + what + " " + doing + (where.empty() ? "" : " " + where) + "\n";
  }

 private:
  std::string op_;
  std::string name_;
  int result_ = 0;
};

// How the program ended by itself, and the last line it wrote to the
// screen: a front end that shows no screen, or gives the terminal's back
// after an error, would otherwise lose what it said.
class ProgramEnd final : public pc::Observer {
 public:
  void OnConsoleWrite(pc::Nanos, int, int, std::uint8_t, std::string_view text) override {
    for (const char c : text) {
      if (c == '\r' || c == '\n') {
        if (!line_.empty()) last_line_ = line_;
        line_.clear();
      } else {
        // Code page 437 beyond ASCII is not said on standard error.
        const auto byte = static_cast<unsigned char>(c);
        line_ += byte >= 0x20 && byte < 0x7F ? c : '?';
      }
    }
  }
  void OnExit(pc::Nanos, int code) override {
    exited_ = true;
    code_ = code;
  }
  bool Exited() const { return exited_; }
  int Code() const { return code_; }
  // The last whole line, at most a screen row of it.
  std::string LastLine() const {
    std::string line = last_line_.substr(0, pc::kTextColumns);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }

 private:
  bool exited_ = false;
  int code_ = 0;
  std::string line_;
  std::string last_line_;
};

// What the program's keyboard flushes dropped of the scripted keys.
class DroppedKeys final : public pc::Observer {
 public:
  void OnKeyboardFlush(pc::Nanos t, int dropped) override {
    if (dropped <= 0) return;
    count_ += dropped;
    if (!times_.empty()) times_ += ", ";
    times_ += std::to_string(dropped) + " at " + std::to_string(t / pc::kNanosPerMs) + " ms";
  }
  std::string Describe() const {
    if (count_ == 0) return "no scripted key was dropped by a keyboard flush";
    return "the keyboard flushes dropped " + std::to_string(count_) + " scripted key" +
           (count_ == 1 ? "" : "s") + " (" + times_ + ")";
  }

 private:
  int count_ = 0;
  std::string times_;
};

// One run of the show, stage by stage. Each stage that can fail returns ""
// or a one-line message for standard error.
class Show {
 public:
  Show(const Options& options, const Environment& environment)
      : options_(options), environment_(environment) {}
  ~Show() { ForgetScratch(); }

  int Run() {
    if (std::string error = Validate(); !error.empty()) return Refuse(error);
    if (std::string error = OpenCaptures(); !error.empty()) return Refuse(error);
    if (std::string error = OpenDrive(); !error.empty()) return Refuse(error);
    WireSound();
    if (std::string error = WireMachine(); !error.empty()) return Refuse(error);
    int code = 0;
    if (std::string error = RunProgram(code); !error.empty()) return Refuse(error);
    return Report(code);
  }

 private:
  bool InTerminal() const { return !options_.headless && !options_.window; }

  std::vector<CapturePath> CapturePaths() const {
    std::vector<CapturePath> paths;
    const auto table = ShowCaptures();
    for (std::size_t i = 0; i < table.size(); ++i) {
      paths.push_back({std::string(table[i].option), options_.captures[i]});
    }
    return paths;
  }

  static int Refuse(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kUsageExitCode;
  }

  // Everything that can refuse the run, before any file is touched: the
  // terminal, the font, the display, the modules, the DOS folder and the
  // capture paths.
  [[nodiscard]] std::string Validate() {
    if (InTerminal()) {
      if (std::string error = TerminalFrontEnd::CheckTerminal(STDIN_FILENO, STDOUT_FILENO);
          !error.empty()) {
        return error;
      }
      // The terminal's colours by its own description, the environment and
      // --color; a terminal that cannot be drawn on is refused.
      if (std::string refusal =
              ChooseColourMode(DescribeTerminal(environment_.terminal.term, STDOUT_FILENO),
                               environment_.terminal, options_.color, colour_mode_);
          !refusal.empty()) {
        return refusal;
      }
      for (const CapturePath& capture : CapturePaths()) {
        if (capture.path == "-") {
          return "hitakey: " + capture.option +
                 " -: standard output is the terminal's screen (use --headless or --window)";
        }
      }
    }
    // A folder named with --dos-dir is taken (and locked for the run) now.
    if (options_.dos_dir) {
      if (std::string error = drive_.Open(options_.dos_dir, environment_.temp_root);
          !error.empty()) {
        return "hitakey: " + error;
      }
    }
    if (std::string error = CheckCapturePaths(CapturePaths()); !error.empty()) {
      return "hitakey: " + error;
    }
    // The run-time modules a run needs (host/modules/module.h): the video
    // encoder; SDL for the window and the live sound.
    if (!options_.Capture("--video").empty()) {
      if (std::string error = LoadVideoModule(); !error.empty())
        return "hitakey: --video: " + error;
    }
    if (!options_.headless) {
      const SdlModule* sdl = nullptr;
      if (std::string error = LoadSdlModule(sdl); !error.empty()) return "hitakey: " + error;
    }
    // The window and the captures that are pictures need the VGA font; the
    // window needs a display.
    bool needs_font = options_.window;
    const auto table = ShowCaptures();
    for (std::size_t i = 0; i < table.size(); ++i) {
      needs_font = needs_font || (table[i].needs_font && !options_.captures[i].empty());
    }
    if (needs_font) {
      if (std::string error = LoadVgaFont(font_); !error.empty()) return "hitakey: " + error;
    }
    if (options_.window) {
      if (std::string error = WindowHost::Open(font_, environment_.display, window_);
          !error.empty()) {
        return "hitakey: " + error;
      }
    }
    return {};
  }

  // From here on a signal nothing else answers still removes the private
  // folder and the captures' temporary files (host/process/signals.h).
  [[nodiscard]] std::string OpenCaptures() {
    glyphs_ = MakeCellGlyphs(font_);
    const std::string& video = options_.Capture("--video");
    if (!video.empty()) {
      video_settings_ = MakeVideoSettings(*VideoFormatOfPath(video), options_.video_fps,
                                          options_.video_size, options_.video_crf);
    }
    const auto table = ShowCaptures();
    const std::vector<CapturePath> paths = CapturePaths();
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (paths[i].path.empty()) continue;
      CaptureContext context;
      context.glyphs = &glyphs_;
      context.settings = &video_settings_;
      if (std::string error = captures_.Open(paths[i], table[i], context); !error.empty()) {
        return "hitakey: " + error;
      }
    }
    for (const std::string& temporary : captures_.TemporaryPaths()) {
      if (!AddScratchFile(temporary)) return "hitakey: too many captures at once";
    }
    return {};
  }

  [[nodiscard]] std::string OpenDrive() {
    if (options_.dos_dir) return {};  // taken by Validate
    if (std::string error = drive_.Open(options_.dos_dir, environment_.temp_root); !error.empty()) {
      return "hitakey: " + error;
    }
    if (drive_.IsPrivate()) SetScratchFolder(drive_.Folder());
    return {};
  }

  // The card's sound, rendered at each write's machine time: into the sound
  // captures, and with a real clock to the sound device, kept filled through
  // every wait. No device: the show runs silently, as without an AdLib card.
  void WireSound() {
    if (!options_.headless) {
      std::string reason = LiveAudio::Open({}, live_);
      if (reason.empty()) {
        sound_.AddSink(live_.get());
      } else {
        // Said now, before the terminal's screen is taken, so it stays readable.
        if (const std::size_t colon = reason.find(": "); colon != std::string::npos) {
          reason = reason.substr(colon + 2);
        }
        std::fprintf(stderr, "hitakey: no sound device (%s); the show runs silent\n",
                     reason.c_str());
      }
    }
    if (window_ && live_) window_->SetPowerOffHook([this] { live_->Silence(); });
    // The captures of the sound, the run's and the window's recordings.
    if (Sounding()) sound_.AddSink(&feed_);
  }

  [[nodiscard]] std::string WireMachine() {
    if (InTerminal()) {
      TerminalOptions terminal_options;
      terminal_options.colour_mode = colour_mode_;
      terminal_.emplace(std::move(terminal_options));
    }
    pc::Host& front_end = terminal_ ? static_cast<pc::Host&>(*terminal_)
                          : window_ ? static_cast<pc::Host&>(*window_)
                                    : virtual_host_;
    // The sound is rendered only where it goes somewhere.
    rendering_.emplace(front_end, sound_);
    pc::Host& host =
        options_.headless || !Sounding() ? front_end : static_cast<pc::Host&>(*rendering_);
    // The video of the run and the window's video recordings follow the
    // machine's clock.
    if (Recordable()) {
      video_recorder_.emplace(host, glyphs_, &sound_);
      sound_.AddSink(&*video_recorder_);
    }
    pc::PowerOnState power_on;
    if (options_.heap_bytes) power_on.heap_bytes = *options_.heap_bytes;
    machine_.emplace(video_recorder_ ? static_cast<pc::Host&>(*video_recorder_) : host, power_on);
    // DOS hands the program the full path of its own file: the running image.
    machine_->DosFiles().SetProgramPath("/proc/self/exe", "/proc/self/exe");
    machine_->DosFiles().SetCurrentDirectory(drive_.Folder());
    if (std::string error =
            captures_.Begin({.machine = &*machine_,
                             .now = 0,
                             .opl = &feed_.Registers(),
                             .sound = &sound_,
                             .video = video_recorder_ ? &*video_recorder_ : nullptr},
                            feed_);
        !error.empty()) {
      return "hitakey: " + error;
    }
    machine_->AddObserver(&standard_output_);
    machine_->AddObserver(&last_dos_call_);
    machine_->AddObserver(&dropped_keys_);
    machine_->AddObserver(&program_end_);
    machine_->AddObserver(&feed_);
    if (Sounding()) machine_->AddObserver(&sound_);
    // The window's recording keys, a recording for each capture with a chord.
    if (window_) {
      recorders_ = MakeRecorders(ShowCaptures(), ".",
                                 {.feed = &feed_,
                                  .sound = &sound_,
                                  .video = video_recorder_ ? &*video_recorder_ : nullptr,
                                  .glyphs = &glyphs_});
      window_->AddCaptureKeys(RecordingKeys(recorders_));
    }
    return {};
  }

  // The sound is rendered only where it goes somewhere (or may: a window's
  // recording).
  bool Sounding() const { return captures_.TakesSound() || live_ || Recordable(); }
  // A video is made of the run, or may be (the window's recording key).
  bool Recordable() const { return window_ || !options_.Capture("--video").empty(); }

  [[nodiscard]] std::string RunProgram(int& code) {
    if (terminal_) {
      try {
        terminal_->Start();
      } catch (const std::system_error& error) {
        return error.what();
      }
    }
    code = machine_->Run(&ProgramMain);
    // The captures end with the run, with the final screen as --png shows it.
    const CaptureEnd end{.now = machine_->Now(), .video = &machine_->Video()};
    if (Sounding()) sound_.RenderTo(end.now);
    if (window_) window_->StopRecordings(end);
    capture_failures_ = captures_.Finish(end);
    if (live_) {
      // A run cut short leaves voices sounding: they stop at once.
      if (code == 0) {
        live_->Drain(std::chrono::milliseconds(200));
      } else {
        live_->Silence();
      }
      live_.reset();
    }
    // A normal end leaves the farewell on the screen, as DOS did.
    if (terminal_) terminal_->Stop(code == 0 ? &machine_->Video() : nullptr);
    // The window keeps the final screen until a key, a click or its close.
    if (window_) code = window_->HoldFinalScreen(*machine_, code);
    return {};
  }

  // Shows how the captures went, the program's own report and the host's,
  // and gives the exit code.
  int Report(int code) {
    for (std::size_t at = 0; at < capture_failures_.size();) {
      const std::size_t end = std::min(capture_failures_.find('\n', at), capture_failures_.size());
      std::fprintf(stderr, "hitakey: %s\n", capture_failures_.substr(at, end - at).c_str());
      at = end + 1;
    }
    drive_report_folder_ = drive_.Folder();
    drive_.Remove();
    const std::string& text = standard_output_.Text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (text.starts_with("Runtime error ")) {
      std::fputs(last_dos_call_.Report(code, drive_report_folder_).c_str(), stderr);
    } else if (program_end_.Exited() && code == program_end_.Code() && code > 0 &&
               code < kTimedOutExitCode) {
      // An end the program reported on its screen alone ("Not Enought
      // Memory To Load Song..."), said once more where it stays readable.
      std::string what = "hitakey: the program ended with exit code " + std::to_string(code);
      if (const std::string line = program_end_.LastLine(); !line.empty()) {
        what += ": \"" + line + "\"";
      }
      if (options_.heap_bytes) {
        what += " (it found " + std::to_string(*options_.heap_bytes) + " bytes free: --heap)";
      }
      std::fprintf(stderr, "%s\n", what.c_str());
    }
    if (virtual_host_.ReachedLimit()) {
      std::fprintf(stderr,
                   "hitakey: the scripted keys ran out while the program waited; stopped after "
                   "10 minutes of machine time; %s\n",
                   dropped_keys_.Describe().c_str());
      code = kTimedOutExitCode;
    }
    return code == 0 && !capture_failures_.empty() ? kCaptureFailedExitCode : code;
  }

  const Options& options_;
  const Environment& environment_;
  VgaFont font_;
  CellGlyphs glyphs_;
  VideoSettings video_settings_;
  std::unique_ptr<WindowHost> window_;
  CaptureSet captures_;
  std::string capture_failures_;  // a line each
  CaptureFeed feed_;
  DosDrive drive_;
  std::string drive_report_folder_;
  pc::VirtualHost virtual_host_{options_.keys, kHeadlessTimeLimit, kTimedOutExitCode};
  ColourMode colour_mode_ = ColourMode::kTrueColour;
  std::optional<TerminalFrontEnd> terminal_;
  OplRenderer sound_;
  std::unique_ptr<LiveAudio> live_;
  std::optional<RenderingHost> rendering_;
  StandardOutput standard_output_;
  LastDosCall last_dos_call_;
  DroppedKeys dropped_keys_;
  ProgramEnd program_end_;
  std::optional<VideoRecorder> video_recorder_;
  std::vector<std::unique_ptr<CaptureRecorder>> recorders_;
  std::optional<pc::Machine> machine_;
};

}  // namespace

Environment ReadEnvironment() {
  Environment environment;
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    environment.temp_root = tmpdir;
  }
  environment.terminal = ReadTerminalEnvironment();
  environment.display = ReadDisplayEnvironment();
  return environment;
}

int RunHitakey(std::span<const std::string> args, const Environment& environment) {
  Options options;
  if (std::string error = ParseCommandLine(args, options); !error.empty()) {
    std::fputs(UsageError("hitakey", error).c_str(), stderr);
    return kUsageExitCode;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts(kVersion.c_str());
    return 0;
  }
  Show show(options, environment);
  return show.Run();
}

}  // namespace host
