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

#include "dro/opl3_use.h"
#include "host/main/command_line.h"
#include "hsc/module.h"
#include "hsc/player.h"

namespace hsc {
namespace {

constexpr std::string_view kCaptureMagic = "DBRAWOPL";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ParseSeconds(std::string_view text, double& seconds) {
  double value = 0;
  if (!host::ParseDecimal(text, value) || value < 0 || value > kMaxPlaySeconds) return false;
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

// An OPL2 capture plays on the YM3812. One that names an OPL3 or a dual
// OPL2 plays on an OPL3 in its OPL2-compatible mode, as long as it keeps to
// the first bank and never sets the OPL3 mode bit.
std::string CheckCapture(const std::string& path, dro::Hardware hardware, const dro::Opl3Use& use) {
  if (hardware == dro::Hardware::kOpl2) return {};
  const bool dual = hardware == dro::Hardware::kDualOpl2;
  const std::string what = dual ? ": a dual OPL2 capture that " : ": an OPL3 capture that ";
  const std::string only = dual ? "; only a capture of its first chip alone can be played"
                                : "; only its OPL2-compatible mode can be played";
  if (use.opl3_mode()) return path + what + "sets the OPL3 mode bit (105h bit 0)" + only;
  if (use.second_bank()) {
    return path + what + (dual ? "uses its second chip" : "uses the OPL3's second register bank") +
           only;
  }
  return {};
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
         "modelled AdLib, through the sound device, with its place on standard error.\n"
         "A capture made on an OPL3 or a dual OPL2 plays on an OPL3 in its OPL2-compatible\n"
         "mode, if it keeps to that mode.\n"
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

namespace {

// Reads a capture through once as it will play, to refuse a bad one before
// any output is made and to know its length; nothing is kept.
std::string IdentifyCapture(const std::string& path, dro::ByteSource& source, PlayInput& input) {
  dro::StreamReader reader(source);
  if (!reader.ok()) return path + ": not a valid DOSBox Raw OPL capture: " + reader.error();
  dro::Opl3Use use;
  dro::Event event;
  while (reader.Next(event)) use.Add(event);
  if (source.Failed()) return path + ": cannot read: " + std::strerror(errno);
  if (!reader.ok()) return path + ": not a valid DOSBox Raw OPL capture: " + reader.error();
  if (std::string reason = CheckCapture(path, reader.header().hardware, use); !reason.empty()) {
    return reason;
  }
  input.kind = PlayInput::Kind::kCapture;
  input.path = path;
  input.capture = reader.header();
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

opl::ChipType ChipFor(const PlayInput& input) {
  const bool opl3 =
      input.kind == PlayInput::Kind::kCapture && input.capture.hardware != dro::Hardware::kOpl2;
  return opl3 ? opl::ChipType::kYmf262 : opl::ChipType::kYm3812;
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
                           pc::Nanos length) {
  std::string text = std::string(name) + ":";
  if (player != nullptr) {
    text += " position " + std::to_string(player->position()) + "  pattern " +
            std::to_string(player->pattern()) + "  row " + std::to_string(player->row());
  }
  return text + "  " + Minutes(t) + " / " + Minutes(length);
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
      if (e.chip == 0) sink.Write(t, e.reg, e.value);
    }
    if (!reader.ok()) reason = input.path + ": " + reader.error();
  }
  const std::string finished = sink.Finish(std::max<pc::Nanos>(duration, 0));
  return reason.empty() ? finished : reason;
}

}  // namespace hsc
