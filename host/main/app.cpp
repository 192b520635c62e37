#include "host/main/app.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "dro/dro_sink.h"
#include "host/capture/capture_file.h"
#include "host/capture/png.h"
#include "host/capture/trace.h"
#include "host/capture/wav.h"
#include "host/main/command_line.h"
#include "host/main/dos_drive.h"
#include "host/main/options.h"
#include "host/main/scratch.h"
#include "host/main/video_capture.h"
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

// The capture files, in the order they are checked and completed.
enum Capture : std::size_t { kTrace, kScreen, kDro, kPng, kWav, kVideo, kCaptureCount };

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

// The machine's OPL2 writes into the DOSBox Raw OPL capture.
class OplWritesTo final : public pc::Observer {
 public:
  explicit OplWritesTo(hsc::TimedOplSink& sink) : sink_(sink) {}
  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override {
    sink_.Write(t, reg, value);
  }

 private:
  hsc::TimedOplSink& sink_;
};

// One run of the show, stage by stage. Each stage that can fail returns ""
// or a one-line message for standard error.
class Show {
 public:
  Show(const Options& options, const Environment& environment)
      : options_(options), environment_(environment) {}
  ~Show() {
    RestoreSignals();
    ForgetScratch();
  }

  int Run() {
    if (std::string error = Validate(); !error.empty()) return Refuse(error);
    if (std::string error = OpenCaptures(); !error.empty()) return Refuse(error);
    if (std::string error = OpenDrive(); !error.empty()) return Refuse(error);
    WireSound();
    WireMachine();
    int code = 0;
    if (std::string error = RunProgram(code); !error.empty()) return Refuse(error);
    return Report(code);
  }

 private:
  bool InTerminal() const { return !options_.headless && !options_.window; }

  std::array<CapturePath, kCaptureCount> CapturePaths() const {
    return {{{"--trace", options_.trace_path},
             {"--screen", options_.screen_path},
             {"--dro", options_.dro_path},
             {"--png", options_.png_path},
             {"--wav", options_.wav_path},
             {"--video", options_.video}}};
  }

  static int Refuse(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kUsageExitCode;
  }

  // Everything that can refuse the run, before any file is touched: the
  // terminal, the font, the display, the DOS folder and the capture paths.
  std::string Validate() {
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
    if (options_.dos_dir) {
      DosDrive probe;
      if (std::string error = probe.Open(options_.dos_dir, environment_.temp_root);
          !error.empty()) {
        return "hitakey: " + error;
      }
    }
    if (std::string error = CheckCapturePaths(CapturePaths()); !error.empty()) {
      return "hitakey: " + error;
    }
    // The window, the --png picture and the video need the VGA font; the
    // window needs a display.
    if (options_.window || !options_.png_path.empty() || !options_.video.empty()) {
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
  // folder and the captures' temporary files.
  std::string OpenCaptures() {
    RemoveScratchOnSignals();
    const auto paths = CapturePaths();
    for (std::size_t i = 0; i < kCaptureCount; ++i) {
      if (paths[i].path.empty()) continue;
      if (std::string error = captures_[i].Open(paths[i]); !error.empty()) {
        return "hitakey: " + error;
      }
      if (!captures_[i].TemporaryPath().empty()) AddScratchFile(captures_[i].TemporaryPath());
    }
    // The video's encoders write into its capture file.
    if (captures_[kVideo].IsOpen()) {
      const VideoSettings settings =
          MakeVideoSettings(*VideoFormatOfPath(options_.video), options_.video_fps,
                            options_.video_size, options_.video_crf);
      if (std::string error = video_.Open(options_.video, captures_[kVideo], settings);
          !error.empty()) {
        return "hitakey: " + error;
      }
    }
    return {};
  }

  std::string OpenDrive() {
    if (std::string error = drive_.Open(options_.dos_dir, environment_.temp_root); !error.empty()) {
      return "hitakey: " + error;
    }
    if (drive_.IsPrivate()) SetScratchFolder(drive_.Folder());
    return {};
  }

  // The card's sound, rendered at each write's machine time: into the --wav
  // file, and with a real clock to the sound device, kept filled through
  // every wait. No device: the show runs silently, as without an AdLib card.
  void WireSound() {
    if (captures_[kWav].IsOpen()) {
      wav_.emplace(captures_[kWav].get(), kChipRateHz);
      sound_.AddSink(&*wav_);
    }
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
    // The window's recording keys: the sound (Ctrl+F6) and the OPL writes
    // (Ctrl+Alt+F7), from the machine's own events.
    if (window_) {
      sound_recorder_.emplace(sound_, ".");
      opl_recorder_.emplace(".");
      sound_.AddSink(&*sound_recorder_);
      window_->AddCaptureKeys(RecordingKeys(*sound_recorder_, *opl_recorder_));
    }
  }

  void WireMachine() {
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
    glyphs_ = MakeCellGlyphs(font_);
    if (window_) window_->SetRecordHook([this](pc::Machine& m) { video_.Toggle(m); });
    pc::PowerOnState power_on;
    if (options_.heap_bytes) power_on.heap_bytes = *options_.heap_bytes;
    machine_.emplace(Recordable() ? video_.Watch(host, glyphs_, sound_) : host, power_on);
    // DOS hands the program the full path of its own file: the running image.
    machine_->DosFiles().SetProgramPath("/proc/self/exe", "/proc/self/exe");
    machine_->DosFiles().SetCurrentDirectory(drive_.Folder());
    if (captures_[kTrace].IsOpen()) {
      trace_.emplace(captures_[kTrace].get());
      machine_->AddObserver(&*trace_);
    }
    machine_->AddObserver(&standard_output_);
    machine_->AddObserver(&last_dos_call_);
    machine_->AddObserver(&dropped_keys_);
    if (captures_[kDro].IsOpen()) {
      dro_.emplace(captures_[kDro].get());
      dro_writes_.emplace(*dro_);
      machine_->AddObserver(&*dro_writes_);
    }
    if (Sounding()) machine_->AddObserver(&sound_);
    if (opl_recorder_) machine_->AddObserver(&*opl_recorder_);
  }

  // The sound is rendered only where it goes somewhere (or may: a window's
  // recording).
  bool Sounding() const { return wav_ || live_ || Recordable(); }
  // A video is made of the run, or may be (the window's recording key).
  bool Recordable() const { return window_ || !options_.video.empty(); }

  std::string RunProgram(int& code) {
    if (terminal_) {
      try {
        terminal_->Start();
      } catch (const std::system_error& error) {
        return error.what();
      }
    }
    code = machine_->Run(&ProgramMain);
    if (Sounding()) sound_.RenderTo(machine_->Now());
    video_complete_ = video_.Finish(*machine_);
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

  // Completes the captures, shows the program's own report and the host's,
  // and gives the exit code.
  int Report(int code) {
    bool captures_failed = false;
    const auto fail = [&](const std::string& error) {
      std::fprintf(stderr, "hitakey: %s\n", error.c_str());
      captures_failed = true;
    };
    FinishCaptures(fail);
    // A video that is not whole (said by the video itself) leaves its name as it was.
    if (!video_complete_) {
      captures_[kVideo].Discard();
      captures_failed = true;
    }
    for (CaptureFile& capture : captures_) {
      if (std::string error = capture.Commit(); !error.empty()) fail(error);
    }
    drive_report_folder_ = drive_.Folder();
    drive_.Remove();
    const std::string& text = standard_output_.Text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (text.starts_with("Runtime error ")) {
      std::fputs(last_dos_call_.Report(code, drive_report_folder_).c_str(), stderr);
    }
    if (virtual_host_.ReachedLimit()) {
      std::fprintf(stderr,
                   "hitakey: the scripted keys ran out while the program waited; stopped after "
                   "10 minutes of machine time; %s\n",
                   dropped_keys_.Describe().c_str());
      code = kTimedOutExitCode;
    }
    return code == 0 && captures_failed ? kCaptureFailedExitCode : code;
  }

  template <typename Fail>
  void FinishCaptures(const Fail& fail) {
    if (captures_[kScreen].IsOpen()) {
      std::fwrite(machine_->Video().text.data(), 1, pc::kPageBytes, captures_[kScreen].get());
    }
    if (captures_[kPng].IsOpen()) {
      // The final screen with the cursor and any blinking text shown.
      VgaFrame frame;
      RenderVgaFrame(machine_->Video(), MakeCellGlyphs(font_), BlinkPhase{}, frame);
      if (std::string error = WritePng(captures_[kPng].get(), frame); !error.empty()) {
        fail("--png: " + error);
      }
    }
    if (dro_) {
      if (std::string error = dro_->Finish(machine_->Now()); !error.empty()) {
        fail("--dro: " + error);
      }
    }
    if (wav_) {
      if (std::string error = wav_->Finish(); !error.empty()) fail("--wav: " + error);
    }
  }

  const Options& options_;
  const Environment& environment_;
  VgaFont font_;
  std::unique_ptr<WindowHost> window_;
  std::array<CaptureFile, kCaptureCount> captures_;
  DosDrive drive_;
  std::string drive_report_folder_;
  pc::VirtualHost virtual_host_{options_.keys, kHeadlessTimeLimit, kTimedOutExitCode};
  ColourMode colour_mode_ = ColourMode::kTrueColour;
  std::optional<TerminalFrontEnd> terminal_;
  OplRenderer sound_;
  std::optional<WavWriter> wav_;
  std::unique_ptr<LiveAudio> live_;
  std::optional<RenderingHost> rendering_;
  std::optional<TraceWriter> trace_;
  StandardOutput standard_output_;
  LastDosCall last_dos_call_;
  DroppedKeys dropped_keys_;
  std::optional<hsc::DroFileSink> dro_;
  std::optional<OplWritesTo> dro_writes_;
  CellGlyphs glyphs_;
  VideoCapture video_;
  bool video_complete_ = true;
  std::optional<SoundRecorder> sound_recorder_;
  std::optional<OplRecorder> opl_recorder_;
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
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts(kVersion.c_str());
    return 0;
  }
  // A capture to a closed pipe fails as a write, reported, instead of
  // ending the process with the private folder left behind.
  std::signal(SIGPIPE, SIG_IGN);
  Show show(options, environment);
  return show.Run();
}

}  // namespace host
