/*
 * Turns hitakey-play's arguments into a PlayCommand, and holds its help text. ParsePlayCommand has
 * host::ParseArguments sort the arguments by a table of options, then checks and stores each
 * option's value, and last applies the rules that involve several options or the files named. The
 * first problem found ends the parse with a one-line reason; an empty string means success. Limits
 * that depend on the input files themselves, such as how much a stereo WAV file holds, are left to
 * the player's Validate.
 */
#include "host/main/play_command.h"

#include <array>

#include "host/capture/video_settings.h"
#include "host/main/command_line.h"
#include "pc/numbers.h"

namespace hsc {
namespace {

// Takes whole numbers from 1 to kMaxLoops; `loops` keeps its old value on refusal.
bool ParseLoops(std::string_view text, int& loops) {
  double value = 0;
  // The range is tested before the cast, since converting a double that does not fit an int is
  // undefined. The cast then finds fractions: 2.5 is in range but becomes 2, which differs, so it
  // is refused; 3 stays 3 and passes.
  if (!pc::ParseDecimal(text, value) || value < 1 || value > kMaxLoops ||
      value != static_cast<int>(value)) {
    return false;
  }
  loops = static_cast<int>(value);
  return true;
}

// Both ends are allowed, 0 and kMaxPlaySeconds, and fractions too. The upper limit is the mono one
// even with --stereo, as the number of channels is known only once the files are read. `seconds`
// is written only on success.
bool ParseSeconds(std::string_view text, double& seconds) {
  double value = 0;
  if (!pc::ParseDecimal(text, value) || value < 0 || value > kMaxPlaySeconds) return false;
  seconds = value;
  return true;
}

}  // namespace

// Starts from the defaults, so nothing of an earlier parse survives in `c`. After a refusal `c`
// may hold the options stored before the bad one, but its input paths are still empty, as they are
// filled last.
std::string ParsePlayCommand(std::span<const std::string_view> args, PlayCommand& c) {
  c = {};
  // Changes nothing in the reason; it only marks the returns that are refusals, apart from the
  // `return {}` of success.
  const auto fail = [](std::string reason) { return reason; };
  // Each enumerator is the index of its row in kSpecs, which is how option.spec reaches the right
  // case below: kSeconds is 0 and kVersion 17. A new option has to go into both lists at the same
  // place, with the array's size raised, or the options after it are taken for their neighbours.
  enum Option : std::size_t {
    kSeconds,
    kWav,
    kAudio,
    kDro,
    kTrace,
    kStereo,
    kLoops,
    kImfRate,
    kFade,
    kHeadless,
    kWindow,
    kPng,
    kScreen,
    kStems,
    kVideo,
    kColor,
    kHelp,
    kVersion
  };
  // Name, one-letter form (0 for none) and whether a value follows. Rows without the third field
  // leave it false, so --stereo, --headless, --window, --help and --version are plain switches.
  static constexpr std::array<host::OptionSpec, 18> kSpecs = {{
      {"seconds", 0, true},
      {"wav", 0, true},
      {"audio", 0, true},
      {"dro", 0, true},
      {"trace", 0, true},
      {"stereo", 0},
      {"loops", 0, true},
      {"imf-rate", 0, true},
      {"fade", 0, true},
      {"headless", 0},
      {"window", 0},
      {"png", 0, true},
      {"screen", 0, true},
      {"stems", 0, true},
      {"video", 0, true},
      {"color", 0, true},
      {"help", 'h'},
      {"version", 'V'},
  }};
  const std::vector<std::string> strings(args.begin(), args.end());
  host::ParsedArguments arguments;
  if (std::string error = host::ParseArguments("hitakey-play", kSpecs, strings, arguments);
      !error.empty()) {
    return fail(std::move(error));
  }
  // An entry overwrites what an earlier one of the same option stored, so a repeated option keeps
  // the value of its last entry here. A bad value is refused even if a later entry would have
  // replaced it.
  for (const host::ParsedOption& option : arguments.options) {
    const std::string& value = option.value;
    switch (option.spec) {
      case kSeconds:
        if (double seconds = 0; ParseSeconds(value, seconds)) {
          // Stored in an optional, so --seconds 0 is a length of its own and not the same as
          // leaving the option out, which plays the input's own length.
          c.seconds = seconds;
        } else {
          // The limit goes through int so that the message reads 43195, without the decimals
          // std::to_string gives a double.
          return fail("--seconds: '" + value + "' is not a number of seconds from 0 to " +
                      std::to_string(static_cast<int>(kMaxPlaySeconds)));
        }
        break;
      case kWav:
        // An empty path in PlayCommand means that the output was not asked for. Without this check
        // an empty name would be dropped silently, and live() could send the sound to the device
        // instead. The other file and folder options refuse an empty name for the same reason.
        if (value.empty()) return fail("--wav: empty file name");
        c.wav_path = value;
        break;
      case kAudio:
        // The extension alone picks the format, so a name without a known one cannot be rendered.
        // A .wav name is accepted here and later falls under the WAV length limits (AudioIsWav).
        if (!host::AudioFormatOfPath(value)) {
          return fail("--audio: '" + value + "' must end in .wav, .flac, .opus, .ogg or .mp3");
        }
        c.audio_path = value;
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
      case kLoops:
        if (!ParseLoops(value, c.loops)) {
          return fail("--loops: '" + value + "' is not a whole number from 1 to " +
                      std::to_string(kMaxLoops));
        }
        break;
      case kImfRate:
        // 0 is kept out because imf_rate_hz uses it for "by the file's name". The upper bound also
        // makes the cast to 32 bits lossless.
        if (long long hz = 0; pc::ParseInteger(value, 1, 65'535, hz)) {
          c.imf_rate_hz = static_cast<std::uint32_t>(hz);
        } else {
          return fail("--imf-rate: '" + value + "' is not a tick rate from 1 to 65535 Hz");
        }
        break;
      case kFade:
        // Same range as --seconds. A fade of 0 still counts as given: player() asks only whether
        // the optional has a value, so --fade 0 with --wav goes through the player rather than the
        // plain render.
        if (double seconds = 0; ParseSeconds(value, seconds)) {
          c.fade = seconds;
        } else {
          return fail("--fade: '" + value + "' is not a number of seconds from 0 to " +
                      std::to_string(static_cast<int>(kMaxPlaySeconds)));
        }
        break;
      case kHeadless:
        c.headless = true;
        break;
      case kWindow:
        c.window = true;
        break;
      case kPng:
        if (value.empty()) return fail("--png: empty file name");
        c.png_path = value;
        break;
      case kScreen:
        if (value.empty()) return fail("--screen: empty file name");
        c.screen_path = value;
        break;
      case kStems:
        if (value.empty()) return fail("--stems: empty folder name");
        c.stems_dir = value;
        break;
      case kVideo:
        // The player dereferences VideoFormatOfPath of this path without testing it when it sets
        // up the video, so a name with no known format has to be stopped here.
        if (!host::VideoFormatOfPath(value)) {
          return fail("--video: '" + value + "' must end in .mkv (lossless) or .mp4");
        }
        c.video_path = value;
        break;
      case kColor:
        // `color` is changed only by a valid choice; without the option it stays kAuto.
        if (const auto choice = host::ParseColourChoice(value)) {
          c.color = *choice;
        } else {
          return fail("--color: '" + value + "' is not one of auto, 24bit, 256, 16, none");
        }
        break;
      case kHelp:
        c.help = true;
        break;
      case kVersion:
        c.version = true;
        break;
    }
  }
  // Returns before the checks on operands, so that --help works with no file named. The result is
  // a success with empty input paths: a caller must look at `help` and `version` before it uses
  // them. A bad option value is still refused first, as the loop above has run to its end.
  if (c.help || c.version) return {};
  if (arguments.operands.empty()) return fail("no module or capture given");
  // The two ask for opposite things: machine time with nothing shown, or a window kept in real
  // time.
  if (c.headless && c.window) return fail("--headless and --window: one or the other");
  // --wav, --audio and --video are not refused here, as they take several files one after another.
  if (arguments.operands.size() > 1) {
    // One capture of the writes holds one file's.
    if (!c.dro_path.empty()) return fail("--dro: one file at a time");
    // A trace line carries a time, a register and a value, but nothing to tell which file it came
    // from.
    if (!c.trace_path.empty()) return fail("--trace: one file at a time");
    // The player sets up the stems from the first file's board alone, so a second file could have
    // voices they do not fit.
    if (!c.stems_dir.empty()) return fail("--stems: one file at a time");
  }
  // The operands are known not to be empty by now, which front() relies on. input_path repeats the
  // first entry of input_paths, so the two must be set together.
  c.input_paths = arguments.operands;
  c.input_path = arguments.operands.front();
  return {};
}

// The limits in this text (43195, 21597, 1000, 65535) and the exit codes are typed by hand, not
// built from kMaxPlaySeconds, kMaxStereoWavSeconds, kMaxLoops or the kPlay constants. Whoever
// changes one of those, or a row of kSpecs, has to change the text as well.
std::string PlayUsage() {
  // The adjacent literals join into one string, so each line must carry its own "\n"; one left out
  // would run two lines of the help together.
  return "Usage: hitakey-play [OPTION]... FILE...\n"
         "Plays HSC-Tracker and RAD modules, DOSBox Raw OPL captures (v0.1 or v2.0),\n"
         "VGM and VGZ files, IMF files (.imf, .wlf) and RAW captures on a modelled\n"
         "AdLib, one after another. In a terminal it shows the player's\n"
         "screen: the file, its chip, its place and time, a line for each channel\n"
         "(key, note, instrument, level, sides) and a module's pattern; keys: space\n"
         "pauses, left and right seek 5 s (10 s with shift), n and p go to the next\n"
         "and the previous file, q or Esc quit.\n"
         "A module plays one timer tick (18.2065 Hz) at a time, once through to where\n"
         "its order list starts over (at most 10 minutes); a capture plays its writes.\n"
         "A capture plays on the chip its writes show: an OPL2 capture on a YM3812 (in\n"
         "mono), a dual OPL2 capture on two YM3812s (the first on the left, the second\n"
         "on the right), any other (an OPL3's) on a YMF262 (side A left, B right).\n"
         "A Reality AdLib Tracker module (RAD) plays at its own tempo (50 Hz, its BPM,\n"
         "or 18.2 Hz), a version 1.0 module on a YM3812, a version 2.1 one on a YMF262.\n"
         "A VGM file plays on the chips its header names: a YM3812, YM3526 or Y8950\n"
         "(its FM part) as a YM3812, two of them as two, a YMF262; at their clock.\n"
         "\n"
         "  --seconds S     play S seconds of each file instead (0 to 43195, what a WAV\n"
         "                  file holds, 21597 into a stereo WAV file; a capture stops\n"
         "                  at its end, a VGM file with a loop goes on through it)\n"
         "  --loops N       play a module N times through its order list, a VGM file\n"
         "                  through its loop or an IMF file, from 1 to 1000 (1 by\n"
         "                  default)\n"
         "  --imf-rate HZ   an IMF file's tick rate: 280, 560 or 700 (Duke Nukem II,\n"
         "                  Commander Keen, Wolfenstein 3-D) or any from 1 to 65535;\n"
         "                  given, a file of no other format is read as IMF (default:\n"
         "                  700 for a .wlf name, else 560)\n"
         "  --fade S        fade the last S seconds of each file out to silence\n"
         "  --window        show the player's screen in a window, as the VGA showed it\n"
         "  --headless      no terminal, window or sound device: play in machine time,\n"
         "                  as fast as it goes\n"
         "  --png FILE      at the end, the player's screen as the VGA showed it\n"
         "                  (720 x 400)\n"
         "  --screen FILE   at the end, the 4,000 bytes of the player's screen\n"
         "  --color=WHEN    the terminal's colours: auto (the default), 24bit, 256,\n"
         "                  16 or none\n"
         "  --wav FILE      render the sound into a WAV file (16-bit PCM, 49,716 Hz,\n"
         "                  mono, or stereo when any file is) instead of playing it;\n"
         "                  several files follow one another in it\n"
         "  --audio FILE    render the sound into the format FILE's extension names:\n"
         "                  .wav (as --wav), .flac (lossless, 49,716 Hz), .opus,\n"
         "                  .ogg (Vorbis) or .mp3 (48 kHz), with the file's title\n"
         "                  and author as tags; several files follow one another in\n"
         "                  it, as in --wav\n"
         "  --stems DIR     write a WAV file for each voice into DIR (made if need\n"
         "                  be): its own output before the mix, so that they add up\n"
         "                  to the mix; 01-ch1.wav ... 07-bass-drum.wav, 08-snare.wav,\n"
         "                  08-hi-hat.wav, 09-tom-tom.wav, 09-cymbal.wav, each voice that\n"
         "                  sounds; one file, not a dual OPL2\n"
         "  --video FILE    the player's screen and the sound as a video, in machine\n"
         "                  time: .mkv lossless (FFV1 + FLAC, the VGA's 70.086 Hz) or\n"
         "                  .mp4 (H.264 + AAC, 60 frames a second, 1440 x 1080); mono,\n"
         "                  or stereo when any file is\n"
         "  --dro FILE      write the register writes as a DOSBox Raw OPL v2.0 capture\n"
         "                  of the chip they played on, both banks of an OPL3, both\n"
         "                  chips of a dual OPL2, instead (with --wav, both); one file\n"
         "  --trace FILE    write every register write with its machine time as JSON\n"
         "                  Lines ({\"t\":MS,\"ev\":\"opl\",\"reg\":R,\"val\":V}, R 0-511);\n"
         "                  one file\n"
         "  --stereo        play a module or an OPL2 capture in stereo, its mono sound\n"
         "                  on both sides (the others always are)\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n"
         "\n"
         "An input FILE of '-' is standard input (a pipe works as a file does); FILE\n"
         "'-' for --wav, --dro or --trace is standard output; a file is replaced only\n"
         "when it is complete, and none is when one cannot be written or the input\n"
         "fails while it plays; a render longer than its file can hold is refused\n"
         "before anything is written. --wav, --audio, --dro or --trace of one file,\n"
         "without --headless, --loops or --fade, render it as fast as it goes with its\n"
         "place on standard error. Ctrl-C or SIGTERM stops within a fifth of a second (a\n"
         "first read of a long capture too), silences the sound and completes the\n"
         "files up to there.\n"
         "\n"
         "Exit status:\n"
         "  0    played to the end, or q or Esc\n"
         "  1    an output could not be written, or the input failed while it played\n"
         "       (no output took its name), or there is no sound device\n"
         "  2    bad command line, an output that cannot be made or two naming one\n"
         "       file, a missing run-time module, an input is missing, unreadable or\n"
         "       none of the files it plays, or it plays longer than an output holds\n"
         "  130  stopped by Ctrl-C (SIGINT); 143 by SIGTERM, 129 by SIGHUP,\n"
         "       131 by SIGQUIT\n";
}

}  // namespace hsc
