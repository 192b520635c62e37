#include "host/main/play.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "dro/dro_sink.h"
#include "host/capture/capture_file.h"
#include "host/capture/wav.h"
#include "host/main/command_line.h"
#include "host/main/play_command.h"
#include "host/main/scratch.h"
#include "hsc/player.h"
#include "sound/opl_render.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// The processors this process may run on (its affinity), at least 1.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  }
  return std::max(1, CPU_COUNT(&set));
}

// How often the status line is written, in wall time.
constexpr auto kStatusEvery = std::chrono::milliseconds(100);
// While it waits for the clock, the chip is rendered at least this often,
// well inside the device's lead.
constexpr auto kRenderEvery = std::chrono::milliseconds(8);

static_assert(hsc::kMaxPlaySeconds * kChipRateHz <= WavWriter::kMaxSamples,
              "the longest render fits into a WAV file");

// The line kept up to date on standard error: written over itself with a
// carriage return, ended with a newline.
class StatusLine {
 public:
  explicit StatusLine(std::ostream& err) : err_(err) {}
  void Enable(bool enabled) { enabled_ = enabled; }
  // True when the line is to be written now: enabled, and forced or not
  // written for a while.
  bool Due(bool force) {
    if (!enabled_) return false;
    const auto now = Clock::now();
    if (!force && shown_ && now - last_ < kStatusEvery) return false;
    last_ = now;
    return true;
  }
  void Show(const std::string& text) {
    std::string line = "\r" + text;
    if (text.size() < width_) line.append(width_ - text.size(), ' ');
    width_ = text.size();
    err_ << line << std::flush;
    shown_ = true;
  }
  void End() {
    if (shown_) err_ << "\n" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& err_;
  bool enabled_ = false;
  bool shown_ = false;
  std::size_t width_ = 0;
  Clock::time_point last_{};
};

// Where the played writes go: a capture, the synthesizer with a WAV file
// and/or the sound device. Live, each write waits for its machine time on
// the wall clock, the chip rendered up to the clock meanwhile. Ctrl-C stops
// it: nothing more is written, and Finish ends the outputs where it stopped.
class PlaySession final : public hsc::TimedOplSink {
 public:
  // `player`: the module's, whose place the status line shows; null for a
  // capture. `stereo`: an OPL2's sound on both sides.
  PlaySession(const PlayContext& context, const hsc::Player* player, pc::Nanos length,
              opl::BoardType board, bool stereo)
      : context_(context),
        player_(player),
        length_(length),
        status_(*context.err),
        // An OPL3 renders its two banks on two threads where this process
        // may run on two processors.
        renderer_(board, stereo, OplRenderer::kMaxBlockSamples,
                  board == opl::BoardType::kOpl3 && UsableProcessors() > 1),
        unrendered_(board, stereo) {}

  // Values a frame of the sound: 1 or 2.
  int channels() const { return renderer_.channels(); }
  void AddCapture(std::FILE* file, dro::Hardware hardware) { dro_.emplace(file, hardware); }
  void AddWav(std::FILE* file) {
    wav_.emplace(file, kChipRateHz, renderer_.channels());
    renderer_.AddSink(&*wav_);
    sound_ = true;
  }
  void AddLive(std::unique_ptr<LiveAudio> live) {
    live_ = std::move(live);
    renderer_.AddSink(live_.get());
    sound_ = true;
    start_ = Clock::now();
  }
  void ShowStatus(bool enabled) { status_.Enable(enabled); }
  bool Stopped() const override { return stopped_ || Interrupted(); }

  void Write(pc::Nanos time, std::uint16_t reg, std::uint8_t value) override {
    // Nothing plays at or after the end: --seconds 0 plays not even the
    // player's set-up at time 0.
    if (time >= length_ || stopped_ || !AwaitTime(time)) return;
    if (dro_) dro_->Write(time, reg, value);
    if (sound_) {
      renderer_.Write(time, reg, value);
    } else {
      unrendered_.write(reg, value);
    }
    last_ = time;
    Status(time);
  }

  std::string Finish(pc::Nanos end) override {
    if (!stopped_) AwaitTime(end);
    if (stopped_) end = std::max(last_, reached_);
    std::string error;
    if (sound_) renderer_.RenderTo(end);
    if (!stopped_) Status(end, true);
    status_.End();
    if (live_) {
      if (stopped_) {
        live_->Silence();
      } else {
        live_->Drain(std::chrono::milliseconds(500));
      }
    }
    if (dro_) {
      if (std::string reason = dro_->Finish(end); !reason.empty()) error = "--dro: " + reason;
    }
    if (wav_) {
      if (std::string reason = wav_->Finish(); !reason.empty() && error.empty()) {
        error = "--wav: " + reason;
      }
    }
    return error;
  }

 private:
  bool Interrupted() const {
    return context_.interrupted != nullptr && context_.interrupted->load();
  }

  // Live: waits until the wall clock reaches `t`, rendering up to the clock
  // as it goes. Returns false once stopped.
  bool AwaitTime(pc::Nanos t) {
    if (Interrupted()) {
      stopped_ = true;
      if (live_) live_->Silence();
      return false;
    }
    if (!live_) return true;
    for (;;) {
      const pc::Nanos now =
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
      reached_ = std::min(now, t);
      renderer_.RenderTo(reached_);
      Status(reached_);
      if (now >= t) return true;
      std::this_thread::sleep_for(
          std::min<std::chrono::nanoseconds>(kRenderEvery, std::chrono::nanoseconds(t - now)));
      if (Interrupted()) {
        stopped_ = true;
        live_->Silence();
        return false;
      }
    }
  }

  void Status(pc::Nanos t, bool force = false) {
    if (!status_.Due(force)) return;
    const opl::Board& board = sound_ ? renderer_.board() : unrendered_;
    status_.Show(hsc::PlayStatusText("hitakey-play", player_, t, length_, board.description()));
  }

  const PlayContext& context_;
  const hsc::Player* player_ = nullptr;
  pc::Nanos length_ = 0;
  StatusLine status_;
  std::optional<hsc::DroFileSink> dro_;
  OplRenderer renderer_;
  // Without sound the chip only takes the writes, for its description.
  opl::Board unrendered_;
  std::optional<WavWriter> wav_;
  std::unique_ptr<LiveAudio> live_;
  bool sound_ = false;
  bool stopped_ = false;
  pc::Nanos last_ = 0;     // time of the last write passed on
  pc::Nanos reached_ = 0;  // live: machine time rendered up to
  Clock::time_point start_{};
};

}  // namespace

int RunPlayCommand(std::span<const std::string_view> args, const PlayContext& context) {
  std::ostream& err = *context.err;
  hsc::PlayCommand c;
  if (const std::string error = hsc::ParsePlayCommand(args, c); !error.empty()) {
    err << UsageError("hitakey-play", error);
    return hsc::kPlayBadInput;
  }
  if (c.help) {
    *context.out << hsc::PlayUsage();
    return hsc::kPlayOk;
  }
  if (c.version) {
    *context.out << "hitakey-play " << kProgramVersion << "\n";
    return hsc::kPlayOk;
  }
  hsc::PlayInput input;
  if (const std::string reason = hsc::ReadPlayInput(c.input_path, input); !reason.empty()) {
    err << "hitakey-play: " << reason << "\n";
    return hsc::kPlayBadInput;
  }
  const bool is_module = input.kind == hsc::PlayInput::Kind::kModule;
  pc::Nanos duration = input.length;
  if (c.seconds) {
    const auto asked = static_cast<pc::Nanos>(std::llround(*c.seconds * 1e9));
    duration = is_module ? asked : std::min(asked, input.length);
  }
  const opl::BoardType board = hsc::ChipFor(input);
  const bool stereo = board != opl::BoardType::kOpl2 || c.stereo;
  if (!c.wav_path.empty() && stereo &&
      duration > static_cast<pc::Nanos>(hsc::kMaxStereoWavSeconds) * pc::kNanosPerSecond) {
    err << "hitakey-play: --wav: a stereo WAV file holds at most "
        << static_cast<int>(hsc::kMaxStereoWavSeconds) << " seconds; --seconds S plays less\n";
    return hsc::kPlayBadInput;
  }
  // Every output is checked, then opened, before anything plays.
  const std::array<CapturePath, 2> paths = {{{"--wav", c.wav_path}, {"--dro", c.dro_path}}};
  if (const std::string error = CheckCapturePaths(paths); !error.empty()) {
    err << "hitakey-play: " << error << "\n";
    return hsc::kPlayOutputFailed;
  }
  std::array<CaptureFile, 2> files;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].path.empty()) continue;
    if (const std::string error = files[i].Open(paths[i]); !error.empty()) {
      err << "hitakey-play: " << error << "\n";
      return hsc::kPlayOutputFailed;
    }
    if (!files[i].TemporaryPath().empty()) AddScratchFile(files[i].TemporaryPath());
  }

  hsc::Player player;
  if (is_module) player.Load(input.module);  // ReadPlayInput has checked it
  PlaySession session(context, is_module ? &player : nullptr, duration, board, c.stereo);
  if (files[0].IsOpen()) session.AddWav(files[0].get());
  // What played is captured as the hardware it played on, to play there again.
  if (files[1].IsOpen()) session.AddCapture(files[1].get(), hsc::CaptureHardware(board));
  if (c.live()) {
    std::unique_ptr<LiveAudio> live;
    LiveAudioOptions audio = context.audio;
    audio.channels = session.channels();
    if (const std::string error = LiveAudio::Open(audio, live); !error.empty()) {
      err << "hitakey-play: " << error << "; --wav FILE renders to a file instead\n";
      return hsc::kPlayOutputFailed;
    }
    session.AddLive(std::move(live));
  }
  session.ShowStatus(context.err_is_terminal);

  std::string reason = is_module ? hsc::PlayFor(player, duration, session)
                                 : hsc::PlayCapture(input, duration, session);
  for (CaptureFile& file : files) {
    if (std::string error = file.Commit(); !error.empty() && reason.empty()) reason = error;
  }
  ForgetScratch();
  if (!reason.empty()) {
    err << "hitakey-play: " << reason << "\n";
    return hsc::kPlayOutputFailed;
  }
  return session.Stopped() ? hsc::kPlayInterrupted : hsc::kPlayOk;
}

}  // namespace host
