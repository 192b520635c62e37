#include "host/main/play_command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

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

// A plain decimal number: digits with an optional point and exponent. Read
// with strtod, as not every standard library has floating-point from_chars;
// a sign, a space or a hexadecimal form, which strtod also takes, is refused.
bool ParseSeconds(std::string_view text, double& seconds) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.') ||
      text.find_first_of("xX") != std::string_view::npos) {
    return false;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (errno == ERANGE || end != copy.c_str() + copy.size() || !std::isfinite(value) ||
      value > kMaxPlaySeconds) {
    return false;
  }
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
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    bool has_inline_value = false;
    if (arg.starts_with("--")) {
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        has_inline_value = true;
      }
    }
    const auto take_value = [&]() -> bool {
      if (has_inline_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    const auto take_file = [&](std::string& path) -> bool {
      if (!take_value() || value.empty()) return false;
      path = std::string(value);
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      c.help = true;
    } else if (arg == "--seconds") {
      if (!take_value()) return fail("--seconds needs a value");
      double seconds = 0;
      if (!ParseSeconds(value, seconds)) {
        return fail("--seconds: '" + std::string(value) +
                    "' is not a number of seconds from 0 to " +
                    std::to_string(static_cast<int>(kMaxPlaySeconds)));
      }
      c.seconds = seconds;
    } else if (arg == "--dro") {
      if (!take_file(c.dro_path)) return fail("--dro needs a file name");
    } else if (arg == "--wav") {
      if (!take_file(c.wav_path)) return fail("--wav needs a file name");
    } else if (arg.starts_with("-") && arg != "-") {
      return fail("unknown option " + std::string(arg));
    } else if (!c.input_path.empty()) {
      return fail("more than one file given: " + c.input_path + " and " + std::string(arg));
    } else {
      c.input_path = std::string(arg);
    }
  }
  if (c.help) return parsed;
  if (c.input_path.empty()) return fail("no module or capture given");
  return parsed;
}

std::string PlayUsage() {
  return "usage: hitakey-play FILE [--seconds S] [--wav FILE] [--dro FILE]\n"
         "Plays an HSC-Tracker module or a DOSBox Raw OPL capture (v0.1 or v2.0) on a\n"
         "modelled AdLib, through the sound device, with its place on standard error.\n"
         "A module plays one timer tick (18.2065 Hz) at a time, once through to where\n"
         "its order list starts over (at most 10 minutes); a capture plays its length.\n"
         "  --seconds S  play S seconds instead (0 to 86400; a capture stops at its end)\n"
         "  --wav FILE   render the sound into a WAV file (16-bit mono, 49,716 Hz) instead\n"
         "  --dro FILE   write the OPL2 register writes as a DOSBox Raw OPL v2.0 capture\n"
         "               instead (with --wav, both)\n"
         "  --help       show this text\n"
         "Ctrl-C stops, silences and ends with exit code 130, files complete so far.\n"
         "Exit codes: 0 done, 1 an output could not be written or no sound device,\n"
         "2 bad arguments or input, 130 stopped by Ctrl-C.\n";
}

std::string ReadPlayInput(const std::string& path, PlayInput& input) {
  std::vector<std::uint8_t> bytes;
  if (std::string reason = ReadFile(path, bytes); !reason.empty()) return reason;
  return IdentifyPlayInput(path, std::move(bytes), input);
}

std::string IdentifyPlayInput(const std::string& path, std::vector<std::uint8_t> bytes,
                              PlayInput& input) {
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
    if (t >= duration) break;
    if (e.chip == 0) sink.Write(t, e.reg, e.value);
  }
  return sink.Finish(std::max<pc::Nanos>(duration, 0));
}

}  // namespace hsc
