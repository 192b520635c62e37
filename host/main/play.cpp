#include "host/main/play.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dro/hardware_choice.h"
#include "host/capture/capture.h"
#include "host/capture/capture_file.h"
#include "host/capture/dro_capture.h"
#include "host/capture/wav.h"
#include "host/main/command_line.h"
#include "host/main/gzip_input.h"
#include "host/main/play_captures.h"
#include "host/main/play_command.h"
#include "host/main/player.h"
#include "host/modules/sdl_module.h"
#include "host/process/scratch.h"
#include "play/formats.h"
#include "play/session.h"
#include "play/status.h"
#include "play/trace_sink.h"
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

// The outputs' limits, checked before anything is written: a WAV file's
// 32-bit sizes (about 12 hours of mono, 6 of stereo), a capture's header's
// 32-bit milliseconds (49.7 days).
std::string CheckLength(const hsc::PlayCommand& c, const play::Session& session) {
  const pc::Nanos length = session.length();
  const bool stereo = session.channels() == 2;
  const double most = stereo ? hsc::kMaxStereoWavSeconds : hsc::kMaxPlaySeconds;
  const bool wav = !c.wav_path.empty() || hsc::AudioIsWav(c);
  if (wav && length > static_cast<pc::Nanos>(most) * pc::kNanosPerSecond) {
    return std::string(c.wav_path.empty() ? "--audio: " : "--wav: ") +
           (stereo ? "a stereo" : "a mono") + " WAV file holds at most " +
           std::to_string(static_cast<int>(most)) + " seconds, and " + session.info().name +
           " plays " + std::to_string(length / pc::kNanosPerSecond) + "; --seconds S plays less";
  }
  constexpr pc::Nanos kMaxCaptureLength =
      static_cast<pc::Nanos>(std::numeric_limits<std::uint32_t>::max()) * pc::kNanosPerMs;
  if (!c.dro_path.empty() && length > kMaxCaptureLength) {
    return "--dro: a capture's header counts at most 4294967295 ms (49.7 days), and " +
           session.info().name + " plays " + std::to_string(length / pc::kNanosPerMs) +
           " ms; --seconds S plays less";
  }
  return {};
}

// Plays the session to its end or until stopped: live on the wall clock,
// the chip rendered up to the clock at least every kRenderEvery; otherwise
// as fast as it goes, a second of machine time at a time. Returns "" or why
// the input could not be read on; `stopped` tells whether a signal stopped it.
std::string PlayThrough(play::Session& session, const PlayContext& context, LiveAudio* live,
                        StatusLine& status, bool& stopped) {
  const auto interrupted = [&] {
    return context.interrupted != nullptr && context.interrupted->load();
  };
  const auto show = [&](bool force) {
    if (status.Due(force)) status.Show(session.StatusText("hitakey-play"));
  };
  const Clock::time_point start = Clock::now();
  stopped = false;
  while (!session.ended()) {
    if (interrupted()) {
      stopped = true;
      if (live != nullptr) live->Silence();
      return {};
    }
    pc::Nanos to = session.position() + pc::kNanosPerSecond;
    if (live != nullptr) {
      to = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    }
    if (std::string reason = session.AdvanceTo(to); !reason.empty()) return reason;
    show(false);
    if (live != nullptr && !session.ended()) {
      const pc::Nanos left = session.length() - session.position();
      std::this_thread::sleep_for(
          std::min<std::chrono::nanoseconds>(kRenderEvery, std::chrono::nanoseconds(left)));
    }
  }
  show(true);
  return {};
}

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
  play::LoadOptions load;
  load.stop = context.interrupted;
  // Asked for a length, a piece that repeats plays on for as long.
  load.loops = c.seconds ? 0 : c.loops;
  load.imf_rate_hz = c.imf_rate_hz;
  std::vector<play::PlaylistEntry> entries;
  for (const std::string& path : c.input_paths) {
    std::unique_ptr<play::Piece> loaded;
    const std::string load_error = LoadPlayFile(path, load, loaded);
    // A stop during the first reads ends the run as a stop does, before any
    // output is made: the files that were there stay as they were.
    if (context.interrupted != nullptr && context.interrupted->load()) {
      return hsc::kPlayInterrupted;
    }
    if (!load_error.empty()) {
      err << "hitakey-play: " << load_error << "\n";
      return hsc::kPlayBadInput;
    }
    for (const std::string& warning : loaded->info().warnings) {
      err << "hitakey-play: " << path << ": " << warning << "\n";
    }
    entries.push_back({path, std::move(loaded)});
  }
  if (c.player(context.terminal)) return RunPlayer(c, context, std::move(entries));
  const std::shared_ptr<const play::Piece> piece = std::move(entries.front().piece);
  const opl::BoardType board = piece->info().board;
  play::SessionOptions options;
  if (c.seconds) options.duration = static_cast<pc::Nanos>(std::llround(*c.seconds * 1e9));
  options.stereo = c.stereo;
  // An OPL3 renders its two banks on two threads where this process may
  // run on two processors.
  options.split = board == opl::BoardType::kOpl3 && UsableProcessors() > 1;
  // Without sound the chip only takes the writes, for its description.
  options.sound = c.live() || !c.wav_path.empty() || !c.audio_path.empty();
  std::unique_ptr<play::Session> session;
  if (const std::string reason = play::Session::Open(piece, options, session); !reason.empty()) {
    err << "hitakey-play: " << reason << "\n";
    return hsc::kPlayBadInput;
  }
  if (const std::string error = CheckLength(c, *session); !error.empty()) {
    err << "hitakey-play: " << error << "\n";
    return hsc::kPlayBadInput;
  }
  // Every output is checked, then opened, before anything plays. One
  // refused here (two naming one file, one that cannot be made) is a bad
  // command line, as in hitakey.
  const std::vector<CapturePath> paths = PlayCapturePaths(c);
  if (const std::string error = CheckCapturePaths(paths); !error.empty()) {
    err << "hitakey-play: " << error << "\n";
    return hsc::kPlayBadInput;
  }
  CaptureSet outputs;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].path.empty()) continue;
    CaptureContext made;
    made.channels = session->channels();
    // What played is captured as the hardware it played on, to play there again.
    made.dro_hardware = static_cast<std::uint16_t>(dro::HardwareFor(board));
    made.title = piece->info().title;
    made.author = piece->info().author;
    if (const std::string error = outputs.Open(paths[i], PlayCaptures()[i], made); !error.empty()) {
      err << "hitakey-play: " << error << "\n";
      return hsc::kPlayBadInput;
    }
  }
  for (const std::string& temporary : outputs.TemporaryPaths()) {
    if (!AddScratchFile(temporary)) {
      err << "hitakey-play: too many outputs at once\n";
      return hsc::kPlayBadInput;
    }
  }
  CaptureFeed feed;
  WritesToCaptures writes(feed);
  if (const std::string error = outputs.Begin({}, feed); !error.empty()) {
    err << "hitakey-play: " << error << "\n";
    return hsc::kPlayBadInput;
  }
  if (!c.dro_path.empty()) {
    // What a capture's header cannot say: it plays as the AdLib's clock
    // and a dual OPL2's chips on their own sides.
    const play::PieceInfo& info = piece->info();
    if (info.chip_rate != pc::SampleRate{}) {
      err << "hitakey-play: --dro: a DOSBox Raw OPL capture has no clock of its own; it plays "
             "at 49,716 Hz\n";
    }
    if (info.centred) {
      err << "hitakey-play: --dro: a DOSBox Raw OPL capture of a dual OPL2 plays its chips left "
             "and right, not in the centre\n";
    }
  }
  if (outputs.TakesSound()) session->AddSampleSink(&feed);
  if (!outputs.Empty()) session->AddWriteSink(&writes);
  std::unique_ptr<LiveAudio> live;
  if (c.live()) {
    // The sound device is SDL's, in a run-time module: without it the
    // program is not whole.
    const SdlModule* sdl = nullptr;
    if (const std::string error = LoadSdlModule(sdl); !error.empty()) {
      err << "hitakey-play: " << error << "\n";
      return hsc::kPlayBadInput;
    }
    LiveAudioOptions audio = context.audio;
    audio.channels = session->channels();
    if (const std::string error = LiveAudio::Open(audio, live); !error.empty()) {
      err << "hitakey-play: " << error << "; --wav FILE renders to a file instead\n";
      return hsc::kPlayOutputFailed;
    }
    session->AddSampleSink(live.get());
  }
  StatusLine status(err);
  status.Enable(context.err_is_terminal);
  // Above the status line, what the file says about itself (a VGM file's
  // GD3 tag, an IMF or RAW tag).
  if (const std::string about = play::PieceAboutText(piece->info());
      context.err_is_terminal && !about.empty()) {
    err << "hitakey-play: " << piece->info().name << ": " << about << "\n";
  }

  bool stopped = false;
  std::string reason = PlayThrough(*session, context, live.get(), status, stopped);
  status.End();
  if (live && reason.empty() && !stopped) live->Drain(std::chrono::milliseconds(500));
  if (live && (stopped || !reason.empty())) live->Silence();
  // The outputs end where the play has reached, and take their names only
  // when it ended without an error and every one of them is whole: else
  // none does (one line for each that failed).
  const std::string failures =
      outputs.Finish({.now = session->position()}, /*keep=*/reason.empty());
  if (!reason.empty()) err << "hitakey-play: " << reason << "\n";
  ReportFailures(err, failures);
  ForgetScratch();
  if (!reason.empty() || !failures.empty()) return hsc::kPlayOutputFailed;
  return stopped ? hsc::kPlayInterrupted : hsc::kPlayOk;
}

}  // namespace host
