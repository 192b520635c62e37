/*
 * Turns command-line arguments into one capture of a module's register writes. The arguments are
 * parsed into a PlayCommand, then the module is read whole into memory and checked, and only then
 * is a player bound to those bytes and run into the capture sink. Parsing and reading hand
 * failures back as text, where empty means success; RunPlayCommand alone prints them and picks the
 * exit code.
 */
#include "music/hsc/play_command.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "music/hsc/dro_sink.h"
#include "music/hsc/module.h"
#include "music/hsc/player.h"
#include "music/hsc/timed_sink.h"

namespace hsc {
namespace {

// The largest image that can still be a module: 50 patterns and a part of one.
constexpr std::size_t kMaxModuleFileBytes =
    kPatternsOffset + (kMaxPatterns + 1) * kPatternBytes - 1;

// Accepts the text only if from_chars consumes all of it, so "5s" fails. from_chars also reads
// "nan" and "inf"; NaN would slip through both range comparisons, hence the isfinite test.
// `seconds` keeps its old value on failure.
bool ParseSeconds(std::string_view text, double& seconds) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || !std::isfinite(value) || value < 0 ||
      value > kMaxPlaySeconds) {
    return false;
  }
  seconds = value;
  return true;
}

// Reads the module file; returns an empty string or a one-line reason.
std::string ReadModule(const std::string& path, std::vector<std::uint8_t>& image) {
  std::error_code ec;
  // With the error_code overload a failed lookup doesn't throw; a missing path yields false here
  // and is reported by the open below.
  if (std::filesystem::is_directory(path, ec)) return path + ": is a directory";
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot open: " + std::strerror(errno);
  // Room for one byte over the limit: a file that fills it is known to be too long without reading
  // the rest.
  image.assign(kMaxModuleFileBytes + 1, 0);
  in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // A file shorter than the buffer sets eofbit and failbit, which is the normal case; only badbit
  // means a read error.
  if (in.bad()) return path + ": cannot read: " + std::strerror(errno);
  image.resize(static_cast<std::size_t>(in.gcount()));
  if (image.size() > kMaxModuleFileBytes) {
    return path + ": not an HSC module: longer than " + std::to_string(kMaxModuleFileBytes) +
           " bytes, the most 50 patterns take";
  }
  if (const std::string reason = CheckModule(image); !reason.empty()) {
    return path + ": not an HSC module: " + reason;
  }
  return {};
}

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
      // Splits at the first '=' only, so "--dro=a=b" gives the value "a=b".
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        has_inline_value = true;
      }
    }
    // Advancing `i` here makes the loop skip the argument used as a value. That argument is taken
    // as it stands, even if it starts with a dash.
    const auto take_value = [&]() -> bool {
      if (has_inline_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      c.help = true;
    } else if (arg == "--seconds") {
      if (!take_value()) return fail("--seconds needs a value");
      if (!ParseSeconds(value, c.seconds)) {
        return fail("--seconds: '" + std::string(value) +
                    "' is not a number of seconds from 0 to " +
                    std::to_string(static_cast<int>(kMaxPlaySeconds)));
      }
    } else if (arg == "--dro") {
      if (!take_value()) return fail("--dro needs a file name");
      // Catches "--dro=" too; an empty path would otherwise look like no --dro at all.
      if (value.empty()) return fail("--dro needs a file name");
      c.dro_path = std::string(value);
    } else if (arg.starts_with("-") && arg != "-") {
      return fail("unknown option " + std::string(arg));
    } else if (!c.module_path.empty()) {
      return fail("more than one module given: " + c.module_path + " and " + std::string(arg));
    } else {
      c.module_path = std::string(arg);
    }
  }
  // Help comes before the required-argument checks, so "--help" works alone, though a bad option
  // met in the loop still fails.
  if (c.help) return parsed;
  if (c.module_path.empty()) return fail("no module given");
  if (c.dro_path.empty()) return fail("no output given: name a capture with --dro FILE");
  return parsed;
}

std::string PlayUsage() {
  return "usage: hitakey-play MODULE.hsc [--seconds S] --dro FILE\n"
         "Plays an HSC-Tracker module on a modelled AdLib for S seconds of machine time\n"
         "(default 60, at most 86400), one player tick per PC timer tick (18.2065 Hz).\n"
         "  --seconds S  how long to play\n"
         "  --dro FILE   write every OPL2 register write as a DOSBox Raw OPL v2.0 capture\n"
         "  --help       show this text\n"
         "Exit codes: 0 done, 1 an output could not be written, 2 bad arguments or module.\n";
}

int RunPlayCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  const ParsedPlayCommand parsed = ParsePlayCommand(args);
  if (!parsed.error.empty()) {
    err << "hitakey-play: " << parsed.error << " (see --help)\n";
    return kPlayBadInput;
  }
  const PlayCommand& c = parsed.command;
  if (c.help) {
    out << PlayUsage();
    return kPlayOk;
  }
  // Declared before the player, which reads these bytes in place: the vector must stay unchanged
  // while the player is bound.
  std::vector<std::uint8_t> image;
  if (const std::string reason = ReadModule(c.module_path, image); !reason.empty()) {
    err << "hitakey-play: " << reason << "\n";
    return kPlayBadInput;
  }
  Player player;
  player.Load(image);  // ReadModule has checked it
  DroFileSink dro(c.dro_path);
  // Whole nanoseconds: 0.5 s becomes 500,000,000, and the 86,400 s limit gives 8.64e13, well
  // inside 64 bits.
  const auto duration = static_cast<pc::Nanos>(std::llround(c.seconds * 1e9));
  if (const std::string reason = PlayFor(player, duration, dro); !reason.empty()) {
    err << "hitakey-play: " << reason << "\n";
    return kPlayOutputFailed;
  }
  return kPlayOk;
}

}  // namespace hsc
