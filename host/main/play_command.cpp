#include "host/main/play_command.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "dro/hardware_choice.h"
#include "host/main/command_line.h"
#include "hsc/module.h"
#include "hsc/player.h"
#include "pc/numbers.h"

namespace hsc {
namespace {

constexpr std::string_view kCaptureMagic = "DBRAWOPL";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ParseSeconds(std::string_view text, double& seconds) {
  double value = 0;
  if (!pc::ParseDecimal(text, value) || value < 0 || value > kMaxPlaySeconds) return false;
  seconds = value;
  return true;
}

// Opens `path` to read; "" or the reason, starting with the path.
std::string OpenInput(const std::string& path, File& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return path + ": is a directory";
  file.reset(std::fopen(path.c_str(), "rb"));
  if (!file) return path + ": cannot open: " + std::strerror(errno);
  return {};
}

// Up to `limit` bytes of the file, from where it stands.
std::string ReadUpTo(const std::string& path, std::FILE* file, std::size_t limit,
                     std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kPiece = 64 * 1024;
  bytes.clear();
  while (bytes.size() < limit) {
    const std::size_t at = bytes.size();
    bytes.resize(std::min(limit, at + kPiece));
    const std::size_t n = std::fread(bytes.data() + at, 1, bytes.size() - at, file);
    bytes.resize(at + n);
    if (n == 0) break;
  }
  if (std::ferror(file)) return path + ": cannot read: " + std::strerror(errno);
  return {};
}

bool IsCapture(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kCaptureMagic.size() &&
         std::equal(kCaptureMagic.begin(), kCaptureMagic.end(), bytes.begin());
}

// A capture lasts as long as the delays in its data: its writes and the
// tail after the last one. The header's length is not trusted.
pc::Nanos CaptureLength(std::uint64_t data_ms) {
  return static_cast<pc::Nanos>(std::min<std::uint64_t>(data_ms, INT64_MAX / pc::kNanosPerMs)) *
         pc::kNanosPerMs;
}

class NoWrites final : public OplWriter {
 public:
  void write(std::uint8_t, std::uint8_t) override {}
};

}  // namespace

std::string ParsePlayCommand(std::span<const std::string_view> args, PlayCommand& c) {
  c = {};
  const auto fail = [](std::string reason) { return reason; };
  enum Option : std::size_t { kSeconds, kWav, kDro, kStereo, kHelp, kVersion };
  static constexpr std::array<host::OptionSpec, 6> kSpecs = {{
      {"seconds", 0, true},
      {"wav", 0, true},
      {"dro", 0, true},
      {"stereo", 0},
      {"help", 'h'},
      {"version", 'V'},
  }};
  const std::vector<std::string> strings(args.begin(), args.end());
  host::ParsedArguments arguments;
  if (std::string error = host::ParseArguments("hitakey-play", kSpecs, strings, arguments);
      !error.empty()) {
    return fail(std::move(error));
  }
  for (const host::ParsedOption& option : arguments.options) {
    const std::string& value = option.value;
    switch (option.spec) {
      case kSeconds:
        if (double seconds = 0; ParseSeconds(value, seconds)) {
          c.seconds = seconds;
        } else {
          return fail("--seconds: '" + value + "' is not a number of seconds from 0 to " +
                      std::to_string(static_cast<int>(kMaxPlaySeconds)));
        }
        break;
      case kWav:
        if (value.empty()) return fail("--wav: empty file name");
        c.wav_path = value;
        break;
      case kDro:
        if (value.empty()) return fail("--dro: empty file name");
        c.dro_path = value;
        break;
      case kStereo:
        c.stereo = true;
        break;
      case kHelp:
        c.help = true;
        break;
      case kVersion:
        c.version = true;
        break;
    }
  }
  if (c.help || c.version) return {};
  if (arguments.operands.empty()) return fail("no module or capture given");
  if (arguments.operands.size() > 1) {
    return fail("unexpected argument '" + arguments.operands[1] + "'");
  }
  c.input_path = arguments.operands.front();
  return {};
}

std::string PlayUsage() {
  return "Usage: hitakey-play [OPTION]... FILE\n"
         "Plays an HSC-Tracker module or a DOSBox Raw OPL capture (v0.1 or v2.0) on a\n"
         "modelled AdLib, through the sound device, with its place and its chip on\n"
         "standard error.\n"
         "A module plays one timer tick (18.2065 Hz) at a time, once through to where\n"
         "its order list starts over (at most 10 minutes); a capture plays its writes.\n"
         "A capture plays on the chip its writes show: an OPL2 capture on a YM3812 (in\n"
         "mono), a dual OPL2 capture on two YM3812s (the first on the left, the second\n"
         "on the right), any other (an OPL3's) on a YMF262 (side A left, B right).\n"
         "\n"
         "  --seconds S     play S seconds instead (0 to 43195, what a WAV file holds,\n"
         "                  21597 into a stereo WAV file; a capture stops at its end)\n"
         "  --wav FILE      render the sound into a WAV file (16-bit PCM, 49,716 Hz,\n"
         "                  mono or stereo) instead of playing it\n"
         "  --dro FILE      write the register writes as a DOSBox Raw OPL v2.0 capture\n"
         "                  of the chip they played on, both banks of an OPL3, both\n"
         "                  chips of a dual OPL2, instead (with --wav, both)\n"
         "  --stereo        play a module or an OPL2 capture in stereo, its mono sound\n"
         "                  on both sides (the others always are)\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n"
         "\n"
         "FILE '-' for --wav or --dro is standard output; a file is replaced only when\n"
         "it is complete. Ctrl-C or SIGTERM stops within a fifth of a second, silences\n"
         "the sound and completes the files up to there.\n"
         "\n"
         "Exit status:\n"
         "  0    played to the end\n"
         "  1    an output could not be written, or there is no sound device\n"
         "  2    bad command line, or the input is missing, unreadable or neither a\n"
         "       module nor a capture\n"
         "  130  stopped by Ctrl-C (SIGINT); 143 by SIGTERM, 129 by SIGHUP\n";
}

namespace {

// Reads a capture through once as it will play, to refuse a bad one before
// any output is made and to know its length; nothing is kept.
std::string IdentifyCapture(const std::string& path, dro::ByteSource& source, PlayInput& input) {
  dro::StreamReader reader(source);
  if (!reader.ok()) return path + ": not a valid DOSBox Raw OPL capture: " + reader.error();
  dro::HardwareChoice choice;
  dro::Event event;
  while (reader.Next(event)) choice.Add(event);
  if (source.Failed()) return path + ": cannot read: " + std::strerror(errno);
  if (!reader.ok()) return path + ": not a valid DOSBox Raw OPL capture: " + reader.error();
  input.kind = PlayInput::Kind::kCapture;
  input.path = path;
  input.capture = reader.header();
  input.plays_on = choice.Choose(input.capture.hardware);
  input.length = CaptureLength(reader.time_ms());
  return {};
}

std::string IdentifyModule(const std::string& path, std::vector<std::uint8_t> bytes,
                           PlayInput& input) {
  if (bytes.size() > kMaxModuleBytes) {
    return path + ": not an HSC module: longer than " + std::to_string(kMaxModuleBytes) +
           " bytes, the most 50 patterns take";
  }
  if (const std::string reason = CheckModule(bytes); !reason.empty()) {
    return path + ": not an HSC module: " + reason;
  }
  input.kind = PlayInput::Kind::kModule;
  input.path = path;
  input.module = std::move(bytes);
  input.length = ModuleLength(input.module, kMaxModuleLength);
  return {};
}

}  // namespace

std::string ReadPlayInput(const std::string& path, PlayInput& input) {
  File file;
  if (std::string reason = OpenInput(path, file); !reason.empty()) return reason;
  std::vector<std::uint8_t> bytes;
  if (std::string reason = ReadUpTo(path, file.get(), kCaptureMagic.size(), bytes);
      !reason.empty()) {
    return reason;
  }
  if (IsCapture(bytes)) {
    std::rewind(file.get());
    dro::FileSource source(file.get());
    return IdentifyCapture(path, source, input);
  }
  std::vector<std::uint8_t> rest;
  if (std::string reason = ReadUpTo(path, file.get(), kMaxModuleBytes + 1 - bytes.size(), rest);
      !reason.empty()) {
    return reason;
  }
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return IdentifyModule(path, std::move(bytes), input);
}

std::string IdentifyPlayInput(const std::string& name, std::vector<std::uint8_t> bytes,
                              PlayInput& input) {
  if (!IsCapture(bytes)) return IdentifyModule(name, std::move(bytes), input);
  dro::SpanSource source(bytes);
  if (std::string reason = IdentifyCapture(name, source, input); !reason.empty()) return reason;
  input.capture_bytes = std::move(bytes);
  return {};
}

opl::BoardType ChipFor(const PlayInput& input) {
  if (input.kind == PlayInput::Kind::kModule) return opl::BoardType::kOpl2;
  return dro::BoardFor(input.plays_on);
}

dro::Hardware CaptureHardware(opl::BoardType board) {
  return dro::HardwareFor(board);
}

pc::Nanos ModuleLength(std::span<const std::uint8_t> module, pc::Nanos limit) {
  Player player;
  if (!player.Load(module)) return 0;
  NoWrites opl;
  player.Rewind(opl);
  // The order list is followed right after a song's last row is played;
  // that row lasts its delay, and the tick after it would play the first
  // row again.
  for (std::int64_t k = 0;; ++k) {
    if (pc::TickTime(k) >= limit) return limit;
    player.Tick(opl);
    if (player.songs_ended() > 0 || player.stalled()) {
      return std::min(limit, pc::TickTime(k + player.row_delay()));
    }
  }
}

namespace {

// m:ss.t
std::string Minutes(pc::Nanos t) {
  const long long tenths = t / (pc::kNanosPerSecond / 10);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

}  // namespace

std::string PlayStatusText(std::string_view name, const Player* player, pc::Nanos t,
                           pc::Nanos length, std::string_view chip) {
  std::string text = std::string(name) + ":";
  if (player != nullptr) {
    text += " position " + std::to_string(player->position()) + "  pattern " +
            std::to_string(player->pattern()) + "  row " + std::to_string(player->row());
  }
  text += "  " + Minutes(t) + " / " + Minutes(length);
  if (!chip.empty()) text += "  " + std::string(chip);
  return text;
}

std::string PlayCapture(const PlayInput& input, pc::Nanos duration, TimedOplSink& sink) {
  File file;
  std::string reason;
  std::optional<dro::FileSource> file_source;
  std::optional<dro::SpanSource> bytes_source;
  if (!input.capture_bytes.empty()) {
    bytes_source.emplace(input.capture_bytes);
  } else if (reason = OpenInput(input.path, file); reason.empty()) {
    file_source.emplace(file.get());
  }
  if (reason.empty()) {
    dro::ByteSource& source =
        file_source ? static_cast<dro::ByteSource&>(*file_source) : *bytes_source;
    dro::StreamReader reader(source);
    dro::Event e;
    while (reader.Next(e)) {
      const auto t = CaptureLength(e.time_ms);
      if (t >= duration || sink.Stopped()) break;
      sink.Write(t, e.reg9(), e.value);
    }
    if (!reader.ok()) reason = input.path + ": " + reader.error();
  }
  const std::string finished = sink.Finish(std::max<pc::Nanos>(duration, 0));
  return reason.empty() ? finished : reason;
}

}  // namespace hsc
