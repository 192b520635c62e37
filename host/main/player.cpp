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
#include "host/main/play_captures.h"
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
    if (!c_.wav_path.empty() && total > static_cast<pc::Nanos>(most) * pc::kNanosPerSecond) {
      return std::string("--wav: ") + (stereo ? "a stereo" : "a mono") +
             " WAV file holds at most " + std::to_string(static_cast<int>(most)) +
             " seconds, and the files play " + std::to_string(total / pc::kNanosPerSecond) +
             "; --seconds S plays less";
    }
    if (std::string error = CheckCapturePaths(Paths()); !error.empty()) return error;
    if (c_.window || !c_.png_path.empty()) {
      if (std::string error = LoadVgaFont(font_); !error.empty()) return error;
    }
    if (c_.window) {
      if (std::string error = WindowHost::Open(font_, context_.display, window_); !error.empty()) {
        return error;
      }
    }
    return {};
  }

  // The outputs (host/main/play_captures.h), fed the playlist's writes and
  // sound, and the screen at the end.
  std::string OpenOutputs() {
    glyphs_ = MakeCellGlyphs(font_);
    const auto paths = Paths();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].path.empty()) continue;
      CaptureContext context;
      context.glyphs = &glyphs_;
      context.channels = playlist_.channels();
      // The writes of the one file, as the hardware they played on.
      context.dro_hardware = static_cast<std::uint16_t>(dro::HardwareFor(playlist_.BoardOf(0)));
      if (std::string error = outputs_.Open(paths[i], PlayCaptures()[i], context); !error.empty()) {
        return error;
      }
    }
    for (const std::string& temporary : outputs_.TemporaryPaths()) {
      if (!AddScratchFile(temporary)) return "too many outputs at once";
    }
    if (std::string error = outputs_.Begin({}, feed_); !error.empty()) return error;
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

  int Play() {
    play::ScreenProgramOptions options;
    pc::Host* clock = &virtual_host_;
    std::optional<WallClock> wall;
    if (InTerminal()) {
      TerminalOptions terminal;
      terminal.colour_mode = colour_mode_;
      terminal_.emplace(std::move(terminal));
      clock = &*terminal_;
      options.frame = kLiveStep;
      options.draw_every = kTerminalDrawEvery;
    } else if (window_) {
      clock = window_.get();
      options.frame = kLiveStep;
      options.draw_every = kVgaFrame;
    } else if (Live()) {
      wall.emplace();
      clock = &*wall;
      options.frame = kLiveStep;
      options.draw_every = kUnwatchedStep;
    } else {
      const bool watched = !c_.png_path.empty() || !c_.screen_path.empty();
      options.frame = watched ? kVgaFrame : kUnwatchedStep;
      options.draw_every = options.frame;
    }
    Stoppable host(*clock, context_.interrupted);
    pc::Machine machine(host);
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
    return code == play::kCtrlBreakExitCode ? hsc::kPlayInterrupted : code;
  }

  // Completes the outputs where the play has reached, with the screen as
  // it ended: all of them, or, when one cannot be written or the play
  // failed, none (one line each).
  std::string Finish(const pc::Machine& machine, bool keep) {
    const pc::Nanos end = playlist_.session() ? playlist_.session()->position() : 0;
    return outputs_.Finish({.now = end, .video = &machine.Video()}, keep);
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
  CaptureSet outputs_;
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
