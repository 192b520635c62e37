#include "host/main/player.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "dro/hardware_choice.h"
#include "host/capture/capture.h"
#include "host/capture/capture_file.h"
#include "host/capture/video.h"
#include "host/capture/video_frames.h"
#include "host/main/play_captures.h"
#include "host/main/stems.h"
#include "host/process/scratch.h"
#include "host/sound/live_audio.h"
#include "host/terminal/front_end.h"
#include "host/terminal/terminfo.h"
#include "host/window/window_host.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"
#include "play/screen_program.h"
#include "vga/font.h"
#include "vga/vga_frame.h"

namespace host {
namespace {

// How often the player plays on and draws, by where it is shown. Live, the
// sound is rendered every 8 ms, well inside the device's lead, and the
// terminal is drawn 25 times a second (what a slow link carries), the
// window at the VGA's own refresh. Headless, the screen is drawn only when
// someone looks at it (its picture or bytes at the end), a frame a second
// otherwise.
constexpr pc::Nanos kLiveStep = 8 * pc::kNanosPerMs;
constexpr pc::Nanos kTerminalDrawEvery = 40 * pc::kNanosPerMs;
constexpr pc::Nanos kVgaFrame = 14'268'000;
constexpr pc::Nanos kUnwatchedStep = pc::kNanosPerSecond;

// The wall clock for a live play with no screen to show (standard input or
// output is no terminal): machine time is the steady clock since the start.
class WallClock final : public pc::Host {
 public:
  pc::Nanos Now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start_)
        .count();
  }
  void IdleUntil(pc::Machine&, pc::Nanos until) override {
    const pc::Nanos now = Now();
    if (until > now) std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A clock that a stop (Ctrl-C, SIGTERM, SIGHUP: PlayContext::interrupted)
// switches off, the files completed up to there.
class Stoppable final : public pc::Host {
 public:
  Stoppable(pc::Host& clock, const std::atomic<bool>* stop) : clock_(clock), stop_(stop) {}
  pc::Nanos Now() const override { return clock_.Now(); }
  void IdleUntil(pc::Machine& machine, pc::Nanos until) override {
    if (stop_ != nullptr && stop_->load()) throw pc::PowerOff{hsc::kPlayInterrupted};
    clock_.IdleUntil(machine, until);
  }

 private:
  pc::Host& clock_;
  const std::atomic<bool>* stop_ = nullptr;
};

class Player {
 public:
  Player(const hsc::PlayCommand& c, const PlayContext& context,
         std::vector<play::PlaylistEntry> entries)
      : c_(c), context_(context), err_(*context.err), playlist_(std::move(entries), Options(c)) {}
  ~Player() { ForgetScratch(); }

  int Run() {
    if (std::string error = Validate(); !error.empty()) return Refuse(error, hsc::kPlayBadInput);
    // An output that cannot be made is refused before anything plays.
    if (std::string error = OpenOutputs(); !error.empty()) return Refuse(error, hsc::kPlayBadInput);
    if (std::string error = OpenSound(); !error.empty()) {
      return Refuse(error, hsc::kPlayOutputFailed);
    }
    return Play();
  }

 private:
  static play::PlaylistOptions Options(const hsc::PlayCommand& c) {
    play::PlaylistOptions options;
    if (c.seconds)
      options.session.duration = static_cast<pc::Nanos>(std::llround(*c.seconds * 1e9));
    options.session.stereo = c.stereo;
    options.loops = c.loops;
    if (c.fade) options.fade = static_cast<pc::Nanos>(std::llround(*c.fade * 1e9));
    // Levels from the voices only where the screen is seen.
    options.voice_levels =
        c.window || (c.live() && !c.headless) || !c.png_path.empty() || !c.screen_path.empty();
    return options;
  }

  int Refuse(const std::string& error, int code) {
    err_ << "hitakey-play: " << error << "\n";
    return code;
  }

  bool InTerminal() const { return !c_.headless && !c_.window && c_.live() && context_.terminal; }
  bool Live() const { return !c_.headless && c_.live(); }

  std::vector<CapturePath> Paths() const { return PlayCapturePaths(c_); }

  // Everything that can refuse the run before a file is touched.
  std::string Validate() {
    if (InTerminal()) {
      if (std::string refusal =
              ChooseColourMode(DescribeTerminal(context_.environment.term, STDOUT_FILENO),
                               context_.environment, c_.color, colour_mode_);
          !refusal.empty()) {
        return refusal;
      }
    }
    // A WAV file's 32-bit sizes hold the playlist's sound, one file after another.
    pc::Nanos total = 0;
    for (int i = 0; i < playlist_.size(); ++i) total += playlist_.LengthOf(i);
    const bool stereo = playlist_.channels() == 2;
    const double most = stereo ? hsc::kMaxStereoWavSeconds : hsc::kMaxPlaySeconds;
    const bool wav = !c_.wav_path.empty() || hsc::AudioIsWav(c_);
    if ((wav || !c_.stems_dir.empty()) &&
        total > static_cast<pc::Nanos>(most) * pc::kNanosPerSecond) {
      return std::string(!c_.wav_path.empty() ? "--wav: "
                         : wav                ? "--audio: "
                                              : "--stems: ") +
             (stereo ? "a stereo" : "a mono") + " WAV file holds at most " +
             std::to_string(static_cast<int>(most)) + " seconds, and the files play " +
             std::to_string(total / pc::kNanosPerSecond) + "; --seconds S plays less";
    }
    std::vector<CapturePath> paths = Paths();
    if (!c_.stems_dir.empty()) {
      if (std::string error = CheckStems(); !error.empty()) return error;
      for (const CapturePath& path : stems_->Paths()) paths.push_back(path);
    }
    if (std::string error = CheckCapturePaths(paths); !error.empty()) return error;
    if (!c_.video_path.empty()) {
      if (std::string error = LoadVideoModule(); !error.empty()) return "--video: " + error;
    }
    if (c_.window || !c_.png_path.empty() || !c_.video_path.empty()) {
      if (std::string error = LoadVgaFont(font_); !error.empty()) return error;
    }
    if (c_.window) {
      if (std::string error = WindowHost::Open(font_, context_.display, window_); !error.empty()) {
        return error;
      }
    }
    return {};
  }

  // Stems are the voices of a board that renders at the chip's own rate on
  // one thread.
  std::string CheckStems() {
    const play::PieceInfo& info = playlist_.InfoOf(0);
    if (info.board == opl::BoardType::kDualOpl2) {
      return "--stems: " + info.name + " plays on two OPL2s, whose voices are not taken apart";
    }
    if (info.chip_rate != pc::SampleRate{} || info.centred) {
      return "--stems: " + info.name + "'s chips run at a rate of their own, not 49,716 Hz";
    }
    stems_.emplace(c_.stems_dir, info.board, playlist_.channels());
    return stems_->MakeFolder();
  }

  // The outputs (host/main/play_captures.h), fed the playlist's writes and
  // sound, and the screen at the end; the stems beside them.
  std::string OpenOutputs() {
    if (stems_) {
      if (std::string error = stems_->Open(); !error.empty()) return error;
      playlist_.AddVoiceSink(&*stems_);
    }
    glyphs_ = MakeCellGlyphs(font_);
    if (!c_.video_path.empty()) {
      video_settings_ = MakeVideoSettings(*VideoFormatOfPath(c_.video_path));
      video_settings_.channels = playlist_.channels();
      // Its frames in machine time from a recorder around the clock, its
      // sound the playlist's.
      recorder_.emplace(Clock(), glyphs_, nullptr);
      playlist_.AddSampleSink(&*recorder_);
    }
    const auto paths = Paths();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].path.empty()) continue;
      CaptureContext context;
      context.glyphs = &glyphs_;
      context.channels = playlist_.channels();
      // The writes of the one file, as the hardware they played on.
      context.dro_hardware = static_cast<std::uint16_t>(dro::HardwareFor(playlist_.BoardOf(0)));
      context.settings = &video_settings_;
      // The tags of one file; of a playlist, the author all its files share.
      context.title = playlist_.size() == 1 ? playlist_.InfoOf(0).title : std::string();
      context.author = playlist_.InfoOf(0).author;
      for (int f = 1; f < playlist_.size(); ++f) {
        if (playlist_.InfoOf(f).author != context.author) context.author.clear();
      }
      if (std::string error = outputs_.Open(paths[i], PlayCaptures()[i], context); !error.empty()) {
        return error;
      }
    }
    for (const std::string& temporary : outputs_.TemporaryPaths()) {
      if (!AddScratchFile(temporary)) return "too many outputs at once";
    }
    if (std::string error = outputs_.Begin({.video = recorder_ ? &*recorder_ : nullptr}, feed_);
        !error.empty()) {
      return error;
    }
    if (outputs_.TakesSound()) playlist_.AddSampleSink(&feed_);
    if (!outputs_.Empty()) playlist_.AddWriteSink(&writes_);
    return {};
  }

  std::string OpenSound() {
    if (!Live()) return {};
    LiveAudioOptions audio = context_.audio;
    audio.channels = playlist_.channels();
    if (std::string error = LiveAudio::Open(audio, live_); !error.empty()) {
      return error + "; --wav FILE renders to a file instead";
    }
    playlist_.AddSampleSink(live_.get());
    if (window_) window_->SetPowerOffHook([this] { live_->Silence(); });
    return {};
  }

  // The clock the machine runs on, and how often the player plays on and
  // draws, by where it is shown.
  pc::Host& Clock() {
    if (clock_ != nullptr) return *stoppable_;
    if (InTerminal()) {
      TerminalOptions terminal;
      terminal.colour_mode = colour_mode_;
      terminal_.emplace(std::move(terminal));
      clock_ = &*terminal_;
      steps_.frame = kLiveStep;
      steps_.draw_every = kTerminalDrawEvery;
    } else if (window_) {
      clock_ = window_.get();
      steps_.frame = kLiveStep;
      steps_.draw_every = kVgaFrame;
    } else if (Live()) {
      wall_.emplace();
      clock_ = &*wall_;
      steps_.frame = kLiveStep;
      steps_.draw_every = kUnwatchedStep;
    } else {
      clock_ = &virtual_host_;
      const bool watched =
          !c_.png_path.empty() || !c_.screen_path.empty() || !c_.video_path.empty();
      steps_.frame = watched ? kVgaFrame : kUnwatchedStep;
      steps_.draw_every = steps_.frame;
    }
    stoppable_.emplace(*clock_, context_.interrupted);
    return *stoppable_;
  }

  int Play() {
    pc::Host& clock = Clock();
    const play::ScreenProgramOptions options = steps_;
    pc::Machine machine(recorder_ ? static_cast<pc::Host&>(*recorder_) : clock);
    play::ScreenProgram program(playlist_, options);
    if (terminal_) {
      try {
        terminal_->Start();
      } catch (const std::system_error& error) {
        return Refuse(error.what(), hsc::kPlayBadInput);
      }
    }
    int code = program.Run(machine);
    if (live_) {
      if (code == 0) {
        live_->Drain(std::chrono::milliseconds(500));
      } else {
        live_->Silence();
      }
    }
    if (terminal_) terminal_->Stop();
    const std::string reason = program.error();
    const std::string failures = Finish(machine, reason.empty());
    if (!reason.empty()) err_ << "hitakey-play: " << reason << "\n";
    ReportFailures(err_, failures);
    if (!reason.empty() || !failures.empty()) {
      return code == 0 || code == play::kPlaylistFailed ? hsc::kPlayOutputFailed : code;
    }
    if (code == play::kCtrlBreakExitCode) return hsc::kPlayInterrupted;
    // Closing the window is the end of the player, as q is.
    if (window_ && code == kWindowClosedExitCode) return hsc::kPlayOk;
    return code;
  }

  // Completes the outputs where the play has reached, with the screen as
  // it ended: all of them, or, when one cannot be written or the play
  // failed, none (one line each).
  std::string Finish(const pc::Machine& machine, bool keep) {
    const pc::Nanos end = playlist_.session() ? playlist_.session()->position() : 0;
    std::string failures =
        outputs_.Finish({.now = recorder_ ? machine.Now() : end, .video = &machine.Video()}, keep);
    if (stems_) {
      if (std::string error = stems_->Finish(keep && failures.empty()); !error.empty()) {
        failures += error + "\n";
      }
    }
    return failures;
  }

  const hsc::PlayCommand& c_;
  const PlayContext& context_;
  std::ostream& err_;
  play::SessionPlaylist playlist_;
  ColourMode colour_mode_ = ColourMode::kTrueColour;
  VgaFont font_;
  std::unique_ptr<WindowHost> window_;
  std::optional<TerminalFrontEnd> terminal_;
  pc::VirtualHost virtual_host_;
  CellGlyphs glyphs_;
  pc::Host* clock_ = nullptr;
  std::optional<WallClock> wall_;
  std::optional<Stoppable> stoppable_;
  play::ScreenProgramOptions steps_;
  VideoSettings video_settings_;
  std::optional<VideoRecorder> recorder_;
  CaptureSet outputs_;
  std::optional<Stems> stems_;
  CaptureFeed feed_;
  WritesToCaptures writes_{feed_};
  std::unique_ptr<LiveAudio> live_;
};

}  // namespace

int RunPlayer(const hsc::PlayCommand& c, const PlayContext& context,
              std::vector<play::PlaylistEntry> entries) {
  Player player(c, context, std::move(entries));
  return player.Run();
}

}  // namespace host
