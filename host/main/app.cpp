#include "host/main/app.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "host/sound/live_audio.h"
#include "host/capture/dro_capture.h"
#include "host/vga/font.h"
#include "host/sound/opl_render.h"
#include "host/main/options.h"
#include "host/capture/png.h"
#include "host/terminal/front_end.h"
#include "host/capture/trace.h"
#include "host/vga/vga_frame.h"
#include "host/capture/wav.h"
#include "host/main/video_capture.h"
#include "host/window/window_host.h"
#include "intro/sequence.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"

namespace host {
namespace {

constexpr const char* kVersion = "hitakey 1.0.0";

// A headless run whose scripted keys are used up while the program still
// waits ends after 10 minutes of machine time.
constexpr pc::Nanos kHeadlessTimeLimit = 10 * 60 * pc::kNanosPerSecond;
constexpr int kTimedOutExitCode = 124;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Every capture file is opened before the show starts, so a file that
// cannot be written is refused at once.
struct Captures {
  File trace;
  File screen;
  File dro;
  File png;
  File wav;
};

bool OpenCapture(const std::string& path, const char* option, File& file) {
  if (path.empty()) return true;
  file.reset(std::fopen(path.c_str(), "wb"));
  if (file) return true;
  std::fprintf(stderr, "hitakey: cannot write the %s file '%s': %s\n", option, path.c_str(),
               std::strerror(errno));
  return false;
}

// Collects what the program writes to DOS's standard output; it is shown
// once the front end has given the terminal back.
class StandardOutput final : public pc::Observer {
 public:
  void OnStandardOutput(pc::Nanos, std::string_view bytes) override { text_ += bytes; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

void WriteScreen(const pc::Machine& machine, std::FILE* file) {
  std::fwrite(machine.Video().text.data(), 1, pc::kPageBytes, file);
}

}  // namespace

int RunHitakey(const std::vector<std::string>& args) {
  auto parsed = ParseCommandLine(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "hitakey: %s\n", error->c_str());
    return 2;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts(kVersion);
    return 0;
  }
  const bool in_terminal = !options.headless && !options.window;
  if (in_terminal) {
    if (auto error = TerminalFrontEnd::CheckTerminal(STDIN_FILENO, STDOUT_FILENO)) {
      std::fprintf(stderr, "%s\n", error->c_str());
      return 2;
    }
  }
  // The window and the --png picture need the VGA font; the window needs a
  // display. Both are checked before any capture file is touched.
  VgaFont font;
  if (options.window || !options.png_path.empty() || !options.video.empty()) {
    auto loaded = LoadVgaFont();
    if (auto* error = std::get_if<std::string>(&loaded)) {
      std::fprintf(stderr, "hitakey: %s\n", error->c_str());
      return 2;
    }
    font = std::get<VgaFont>(loaded);
  }
  std::unique_ptr<WindowHost> window;
  if (options.window) {
    std::string error;
    window = WindowHost::Open(font, error);
    if (!window) {
      std::fprintf(stderr, "hitakey: %s\n", error.c_str());
      return 2;
    }
  }
  Captures captures;
  if (!OpenCapture(options.trace_path, "--trace", captures.trace) ||
      !OpenCapture(options.screen_path, "--screen", captures.screen) ||
      !OpenCapture(options.dro_path, "--dro", captures.dro) ||
      !OpenCapture(options.png_path, "--png", captures.png) ||
      !OpenCapture(options.wav_path, "--wav", captures.wav)) {
    return 2;
  }
  // The video of the run (--video), and the window's recordings.
  VideoCapture video;
  if (!options.video.empty()) {
    const VideoSettings settings =
        MakeVideoSettings(*VideoFormatOfPath(options.video), options.video_fps, options.video_size,
                          options.video_crf);
    if (std::string error; !video.Open(options.video, settings, error)) {
      std::fprintf(stderr, "hitakey: %s\n", error.c_str());
      return 2;
    }
  }

  pc::VirtualHost virtual_host(options.keys, kHeadlessTimeLimit, kTimedOutExitCode);
  std::optional<TerminalFrontEnd> terminal;
  if (in_terminal) {
    TerminalOptions terminal_options;
    terminal_options.colour_mode = ColourModeFromEnvironment();
    terminal.emplace(std::move(terminal_options));
  }
  pc::Host& front_end = terminal ? static_cast<pc::Host&>(*terminal)
                        : window ? static_cast<pc::Host&>(*window)
                                 : virtual_host;
  // The card's sound, rendered at each write's machine time: into the --wav
  // file, and with a real clock to the sound device, kept filled through
  // every wait. No device: the show runs silently, as without an AdLib card.
  OplRenderer sound;
  std::optional<WavWriter> wav;
  if (captures.wav) {
    wav.emplace(captures.wav.get(), kChipRateHz);
    sound.AddSink(&*wav);
  }
  std::unique_ptr<LiveAudio> live;
  if (!options.headless) {
    std::string no_device;
    live = LiveAudio::Open({}, no_device);
    if (live) sound.AddSink(live.get());
  }
  if (window && live) window->SetPowerOffHook([&live] { live->Silence(); });
  // The sound is rendered only where it goes somewhere.
  const bool recordable = window || !options.video.empty();
  const bool sounding = wav || live || recordable;
  RenderingHost rendering(front_end, sound);
  pc::Host& host = options.headless || !sounding ? front_end : static_cast<pc::Host&>(rendering);
  const CellGlyphs glyphs = MakeCellGlyphs(font);
  if (window) window->SetRecordHook([&video](pc::Machine& m) { video.Toggle(m); });
  pc::PowerOnState power_on;
  if (options.heap_bytes) power_on.heap_bytes = *options.heap_bytes;
  pc::Machine machine(recordable ? video.Watch(host, glyphs, sound) : host, power_on);
  // DOS hands the program the full path of its own file: the running image.
  machine.DosFiles().SetProgramPath("/proc/self/exe", "/proc/self/exe");
  std::unique_ptr<TraceWriter> trace;
  if (captures.trace) {
    trace = std::make_unique<TraceWriter>(captures.trace.get());
    machine.AddObserver(trace.get());
  }
  StandardOutput standard_output;
  machine.AddObserver(&standard_output);
  DroCapture dro;
  if (captures.dro) machine.AddObserver(&dro);
  if (sounding) machine.AddObserver(&sound);

  if (terminal) {
    try {
      terminal->Start();
    } catch (const std::system_error& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 2;
    }
  }
  int code = machine.Run(&ProgramMain);
  if (sounding) sound.RenderTo(machine.Now());
  video.Finish(machine);
  if (live) {
    // A run cut short leaves voices sounding: they stop at once.
    if (code == 0) {
      live->Drain(std::chrono::milliseconds(200));
    } else {
      live->Silence();
    }
    live.reset();
  }
  // A normal end leaves the farewell on the screen, as DOS did.
  if (terminal) terminal->Stop(code == 0 ? &machine.Video() : nullptr);

  if (captures.screen) WriteScreen(machine, captures.screen.get());
  if (captures.png) {
    // The final screen with the cursor and any blinking text shown.
    VgaFrame frame;
    RenderVgaFrame(machine.Video(), MakeCellGlyphs(font), BlinkPhase{}, frame);
    std::string error;
    if (!WritePng(captures.png.get(), frame, error)) {
      std::fprintf(stderr, "hitakey: --png: %s\n", error.c_str());
    }
  }
  if (captures.dro) {
    std::string error;
    if (!dro.Finish(machine.Now(), captures.dro.get(), error)) {
      std::fprintf(stderr, "hitakey: --dro: %s\n", error.c_str());
    }
  }
  if (wav) {
    if (const std::string error = wav->Finish(); !error.empty()) {
      std::fprintf(stderr, "hitakey: --wav: %s\n", error.c_str());
    }
  }
  std::fwrite(standard_output.Text().data(), 1, standard_output.Text().size(), stdout);
  if (virtual_host.ReachedLimit()) {
    std::fprintf(stderr,
                 "hitakey: the scripted keys ran out while the program waited; stopped after "
                 "10 minutes of machine time\n");
    code = kTimedOutExitCode;
  }
  return code;
}

}  // namespace host
