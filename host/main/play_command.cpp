#include "host/main/play_command.h"

#include <array>

#include "host/main/command_line.h"
#include "pc/numbers.h"

namespace hsc {
namespace {

bool ParseSeconds(std::string_view text, double& seconds) {
  double value = 0;
  if (!pc::ParseDecimal(text, value) || value < 0 || value > kMaxPlaySeconds) return false;
  seconds = value;
  return true;
}

}  // namespace

std::string ParsePlayCommand(std::span<const std::string_view> args, PlayCommand& c) {
  c = {};
  const auto fail = [](std::string reason) { return reason; };
  enum Option : std::size_t {
    kSeconds,
    kLoops,
    kImfRate,
    kWav,
    kDro,
    kTrace,
    kStereo,
    kHelp,
    kVersion
  };
  static constexpr std::array<host::OptionSpec, 9> kSpecs = {{
      {"seconds", 0, true},
      {"loops", 0, true},
      {"imf-rate", 0, true},
      {"wav", 0, true},
      {"dro", 0, true},
      {"trace", 0, true},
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
      case kLoops:
        if (long long n = 0; pc::ParseInteger(value, 1, kMaxLoops, n)) {
          c.loops = static_cast<int>(n);
        } else {
          return fail("--loops: '" + value + "' is not a number of times from 1 to " +
                      std::to_string(kMaxLoops));
        }
        break;
      case kImfRate:
        if (long long hz = 0; pc::ParseInteger(value, 1, 65'535, hz)) {
          c.imf_rate_hz = static_cast<std::uint32_t>(hz);
        } else {
          return fail("--imf-rate: '" + value + "' is not a tick rate from 1 to 65535 Hz");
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
      case kTrace:
        if (value.empty()) return fail("--trace: empty file name");
        c.trace_path = value;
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
         "Plays an HSC-Tracker module, a DOSBox Raw OPL capture (v0.1 or v2.0), a VGM\n"
         "or VGZ file, an IMF file (.imf, .wlf) or a RAW capture on a modelled AdLib,\n"
         "through the sound device, with its place and its chip on standard error.\n"
         "A module plays one timer tick (18.2065 Hz) at a time, once through to where\n"
         "its order list starts over (at most 10 minutes); a capture plays its writes.\n"
         "A capture plays on the chip its writes show: an OPL2 capture on a YM3812 (in\n"
         "mono), a dual OPL2 capture on two YM3812s (the first on the left, the second\n"
         "on the right), any other (an OPL3's) on a YMF262 (side A left, B right).\n"
         "A VGM file plays on the chips its header names: a YM3812, YM3526 or Y8950\n"
         "(its FM part) as a YM3812, two of them as two, a YMF262; at their clock.\n"
         "\n"
         "  --seconds S     play S seconds instead (0 to 43195, what a WAV file holds,\n"
         "                  21597 into a stereo WAV file; a capture stops at its end,\n"
         "                  a VGM file with a loop goes on through it)\n"
         "  --loops N       play a module's order list, a VGM file's loop or an IMF\n"
         "                  file N times through (1 to 1000, default 1)\n"
         "  --imf-rate HZ   an IMF file's tick rate: 280, 560 or 700 (Duke Nukem II,\n"
         "                  Commander Keen, Wolfenstein 3-D) or any from 1 to 65535;\n"
         "                  given, a file of no other format is read as IMF (default:\n"
         "                  700 for a .wlf name, else 560)\n"
         "  --wav FILE      render the sound into a WAV file (16-bit PCM, 49,716 Hz,\n"
         "                  mono or stereo) instead of playing it\n"
         "  --dro FILE      write the register writes as a DOSBox Raw OPL v2.0 capture\n"
         "                  of the chip they played on, both banks of an OPL3, both\n"
         "                  chips of a dual OPL2, instead (with --wav, both)\n"
         "  --trace FILE    write every register write with its machine time as JSON\n"
         "                  Lines ({\"t\":MS,\"ev\":\"opl\",\"reg\":R,\"val\":V}, R 0-511)\n"
         "  --stereo        play a module or an OPL2 capture in stereo, its mono sound\n"
         "                  on both sides (the others always are)\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n"
         "\n"
         "An input FILE of '-' is standard input (a pipe works as a file does); FILE\n"
         "'-' for --wav, --dro or --trace is standard output; a file is replaced only\n"
         "when it is complete; a render longer than its file can hold is refused\n"
         "before anything is written. Ctrl-C or SIGTERM stops within a fifth of a\n"
         "second (a first read of a long capture too), silences the sound and\n"
         "completes the files up to there.\n"
         "\n"
         "Exit status:\n"
         "  0    played to the end\n"
         "  1    an output could not be written, or there is no sound device\n"
         "  2    bad command line, the input is missing, unreadable or none of the\n"
         "       files it plays, or it plays longer than an output holds\n"
         "  130  stopped by Ctrl-C (SIGINT); 143 by SIGTERM, 129 by SIGHUP\n";
}

}  // namespace hsc
