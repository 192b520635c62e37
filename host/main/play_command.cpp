#include "host/main/play_command.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/main/command_line.h"
#include "hsc/module.h"
#include "hsc/player.h"

namespace hsc {
namespace {

// The largest image that can still be a module: 50 patterns and a part of one.
constexpr std::size_t kMaxModuleFileBytes =
    kPatternsOffset + (kMaxPatterns + 1) * kPatternBytes - 1;
// The largest capture read: 64 MiB, some 20 hours of a busy tune.
constexpr std::size_t kMaxCaptureFileBytes = std::size_t{64} << 20;
constexpr std::string_view kCaptureMagic = "DBRAWOPL";

bool ParseSeconds(std::string_view text, double& seconds) {
  double value = 0;
  if (!host::ParseDecimal(text, value) || value < 0 || value > kMaxPlaySeconds) return false;
  seconds = value;
  return true;
}

std::string ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return path + ": is a directory";
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot open: " + std::strerror(errno);
  // In pieces, up to one byte past the largest input, so a huge file is
  // refused without being read whole.
  constexpr std::size_t kPiece = 64 * 1024;
  bytes.clear();
  while (in && bytes.size() <= kMaxCaptureFileBytes) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kPiece);
    in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(kPiece));
    bytes.resize(at + static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return path + ": cannot read: " + std::strerror(errno);
  return {};
}

bool IsCapture(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kCaptureMagic.size() &&
         std::equal(kCaptureMagic.begin(), kCaptureMagic.end(), bytes.begin());
}

std::string CheckCapture(const std::string& path, const dro::Capture& capture) {
  switch (capture.hardware) {
    case dro::Hardware::kOpl2:
      return {};
    case dro::Hardware::kDualOpl2:
      return path + ": a dual OPL2 capture; only single OPL2 captures can be played";
    case dro::Hardware::kOpl3:
      return path + ": an OPL3 capture; only OPL2 captures can be played";
  }
  return path + ": unknown hardware";
}

pc::Nanos CaptureLength(const dro::Capture& capture) {
  std::uint64_t ms = capture.length_ms;
  if (!capture.events.empty()) ms = std::max(ms, capture.events.back().time_ms);
  return static_cast<pc::Nanos>(ms) * pc::kNanosPerMs;
}

class NoWrites final : public OplWriter {
 public:
  void write(std::uint8_t, std::uint8_t) override {}
};

}  // namespace

ParsedPlayCommand ParsePlayCommand(std::span<const std::string_view> args) {
  ParsedPlayCommand parsed;
  PlayCommand& c = parsed.command;
  const auto fail = [&](std::string reason) {
    parsed.error = std::move(reason);
    return parsed;
  };
  enum Option : std::size_t { kSeconds, kWav, kDro, kHelp, kVersion };
  static constexpr std::array<host::OptionSpec, 5> kSpecs = {{
      {"seconds", 0, true},
      {"wav", 0, true},
      {"dro", 0, true},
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
      case kHelp:
        c.help = true;
        break;
      case kVersion:
        c.version = true;
        break;
    }
  }
  if (c.help || c.version) return parsed;
  if (arguments.operands.empty()) return fail("no module or capture given");
  if (arguments.operands.size() > 1) {
    return fail("unexpected argument '" + arguments.operands[1] + "'");
  }
  c.input_path = arguments.operands.front();
  return parsed;
}

std::string PlayUsage() {
  return "Usage: hitakey-play [OPTION]... FILE\n"
         "Plays an HSC-Tracker module or a DOSBox Raw OPL capture (v0.1 or v2.0) on a\n"
         "modelled AdLib, through the sound device, with its place on standard error.\n"
         "A module plays one timer tick (18.2065 Hz) at a time, once through to where\n"
         "its order list starts over (at most 10 minutes); a capture plays its writes.\n"
         "\n"
         "  --seconds S     play S seconds instead (0 to 43195, what a WAV file holds;\n"
         "                  a capture stops at its end)\n"
         "  --wav FILE      render the sound into a WAV file (16-bit mono, 49,716 Hz)\n"
         "                  instead of playing it\n"
         "  --dro FILE      write the OPL2 register writes as a DOSBox Raw OPL v2.0\n"
         "                  capture instead (with --wav, both)\n"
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

std::string ReadPlayInput(const std::string& path, PlayInput& input) {
  std::vector<std::uint8_t> bytes;
  if (std::string reason = ReadFile(path, bytes); !reason.empty()) return reason;
  if (IsCapture(bytes)) {
    if (bytes.size() > kMaxCaptureFileBytes) {
      return path + ": capture longer than " + std::to_string(kMaxCaptureFileBytes >> 20) + " MiB";
    }
    dro::ReadResult read = dro::Read(bytes);
    if (!read.ok()) return path + ": not a valid DOSBox Raw OPL capture: " + read.error;
    if (std::string reason = CheckCapture(path, read.capture); !reason.empty()) return reason;
    input.kind = PlayInput::Kind::kCapture;
    input.capture = std::move(read.capture);
    input.length = CaptureLength(input.capture);
    return {};
  }
  if (bytes.size() > kMaxModuleFileBytes) {
    return path + ": not an HSC module: longer than " + std::to_string(kMaxModuleFileBytes) +
           " bytes, the most 50 patterns take";
  }
  if (const std::string reason = CheckModule(bytes); !reason.empty()) {
    return path + ": not an HSC module: " + reason;
  }
  input.kind = PlayInput::Kind::kModule;
  input.module = std::move(bytes);
  input.length = ModuleLength(input.module, kMaxModuleLength);
  return {};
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

std::string PlayCapture(const dro::Capture& capture, pc::Nanos duration, TimedOplSink& sink) {
  for (const dro::Event& e : capture.events) {
    const auto t = static_cast<pc::Nanos>(e.time_ms) * pc::kNanosPerMs;
    if (t >= duration || sink.Stopped()) break;
    if (e.chip == 0) sink.Write(t, e.reg, e.value);
  }
  return sink.Finish(std::max<pc::Nanos>(duration, 0));
}

}  // namespace hsc
