/*
 * Turns hitakey's arguments into an Options and builds the help text. The shared parser reports
 * each option as an index into the spec table; that index selects how its value is checked and
 * stored, and rules between options are tested once all of them are in. The capture options come
 * from the table ShowCaptures() gives, which also feeds the help, so spec indices, capture rows
 * and help text depend on its order and content. Errors travel as strings, empty for success, and
 * the first one ends the parsing.
 */
#include "host/main/options.h"

#include <array>

#include "host/main/captures.h"
#include "host/main/command_line.h"
#include "pc/keys.h"
#include "pc/numbers.h"

namespace host {

using pc::KeystrokeForName;

const std::string kVersion = std::string("hitakey ") + kProgramVersion;

namespace {

// `text` in lines of at most 80 columns, each after `indent` spaces.
std::string Wrapped(const std::string& text, std::size_t indent) {
  // The width includes the indent: with 23 spaces, 57 columns are left for text. A word longer
  // than that is not split and overruns its line.
  constexpr std::size_t kWidth = 80;
  std::string out;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space; after the last word this lands one past the end, which also ends the
    // loop.
    at = end + 1;
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

}  // namespace

const std::string& Usage() {
  static const std::string usage =
      std::string(
          "Usage: hitakey [OPTION]...\n"
          "Shows the intro in the terminal, with its tune when there is a sound device.\n"
          "\n"
          "Front end:\n"
          "  --window             show it in a window, as the VGA showed it\n") +
      Wrapped("(Alt+Enter or F11 full screen; Ctrl+F5 a screenshot, " + ChordHelp(ShowCaptures()) +
                  ", each key again to stop)",
              23) +
      "  --headless           no terminal, window or sound; machine time runs virtually\n"
      "  --keys LIST          with --headless, keys to type: MS:KEY,... (MS machine\n"
      "                       milliseconds from the start; KEY a character, space,\n"
      "                       enter, esc, ctrl-c or ctrl-break)\n"
      "  --color=WHEN         the terminal's colours: auto (the default), 24bit, 256,\n"
      "                       16 or none\n"
      "\n"
      "Captures (FILE '-' is standard output; a file is replaced only when complete,\n"
      "and none of them when one cannot be written):\n" +
      CaptureHelp(ShowCaptures()) +
      "  --video-fps N        frames a second: a number, N/M or vga (default: vga,\n"
      "                       70.086, for .mkv; 60 for .mp4)\n"
      "  --video-size WxH     the .mp4's picture in square pixels (default 1440x1080)\n"
      "  --video-crf N        the .mp4's quality, 0 (best) to 51 (default 18)\n"
      "\n"
      "The modelled PC:\n"
      "  --dos-dir DIR        the folder that is the program's DOS current directory,\n"
      "                       where it keeps its song file (default: a private\n"
      "                       temporary folder, removed at the end); one run at a time\n"
      "  --heap BYTES         the free memory the program finds, at most 655360\n"
      "                       (default 576000)\n"
      "\n"
      "  -h, --help           show this help and exit\n"
      "  -V, --version        show the version and exit\n"
      "\n"
      "Exit status:\n"
      "  0    the show ended normally\n"
      "  1    the show ended, but a capture could not be written (none was)\n"
      "  2    bad command line, no terminal, display or font, a missing module, or\n"
      "       two captures naming one file\n"
      "  100  the song did not fit into memory, or a read came up short\n"
      "  101  a write came up short (a full disk)\n"
      "  124  with --headless, the keys ran out while the program still waited\n"
      "       (after 10 minutes of machine time)\n"
      "  255  Ctrl-Break (Ctrl-C in the terminal)\n"
      "  128+N  ended by signal N\n"
      "  other  the DOS error of a failed file operation (5: access denied)\n";
  return usage;
}

namespace {

// Each value is an index into Specs(), which is what ParsedOption::spec holds, so the order here
// must match the list there. The eleven fixed options take 0 to 10, and captures start at 11. A
// new option goes into both lists at the same place, before kFirstCapture.
enum Option : std::size_t {
  kHeadless,
  kWindow,
  kKeys,
  kColor,
  kVideoCrf,
  kVideoFps,
  kVideoSize,
  kDosDir,
  kHeap,
  kHelp,
  kVersionOption,
  kFirstCapture,  // then one for each row of ShowCaptures()
};

// The options: those above, then the captures' from their table.
const std::vector<OptionSpec>& Specs() {
  static const std::vector<OptionSpec> specs = [] {
    std::vector<OptionSpec> all = {
        {"headless"},
        {"window"},
        {"keys", 0, true},
        {"color", 0, true},
        {"video-crf", 0, true},
        {"video-fps", 0, true},
        {"video-size", 0, true},
        {"dos-dir", 0, true},
        {"heap", 0, true},
        {"help", 'h'},
        {"version", 'V'},
    };
    // A row's option is a literal, "--" then its name.
    for (const CaptureFormat& format : ShowCaptures()) {
      // The spec keeps this bare pointer without copying, so the text must be null-terminated and
      // outlive the table. Skipping 2 characters drops the dashes: "--video" is registered as
      // "video".
      all.push_back({format.option.data() + 2, 0, true});
    }
    return all;
  }();
  return specs;
}

std::string ParseColor(const std::string& value, ColourChoice& color) {
  const std::optional<ColourChoice> choice = ParseColourChoice(value);
  if (!choice) return "--color: '" + value + "' is not one of auto, 24bit, 256, 16, none";
  color = *choice;
  return "";
}

// One option's value into `options`. Returns "" or the reason.
std::string Apply(std::size_t option, const std::string& value, Options& options) {
  // Capture rows follow the fixed options, so index 12 is row 1 of ShowCaptures(). The caller must
  // have sized options.captures to the table, as the row is not checked here.
  if (option >= kFirstCapture) {
    const std::size_t row = option - kFirstCapture;
    const std::string_view name = ShowCaptures()[row].option;
    if (value.empty()) return std::string(name) + ": empty file name";
    if (name == "--video" && !VideoFormatOfPath(value)) {
      return "--video: '" + value + "' must end in .mkv (lossless) or .mp4";
    }
    // A capture option given twice keeps the last file name.
    options.captures[row] = value;
    return {};
  }
  switch (option) {
    case kHeadless:
      options.headless = true;
      return {};
    case kWindow:
      options.window = true;
      return {};
    case kKeys:
      return pc::ParseKeyList(value, options.keys);
    case kColor:
      return ParseColor(value, options.color);
    case kVideoCrf: {
      long long crf = 0;
      if (!pc::ParseInteger(value, 0, kMaxCrf, crf)) {
        return "--video-crf: '" + value + "' is not a quality from 0 to 51";
      }
      options.video_crf = static_cast<int>(crf);
      return {};
    }
    case kVideoFps:
      // The field is assigned before it is tested, so after a failure it is empty; the error then
      // ends the parsing.
      options.video_fps = ParseFrameRate(value);
      if (!options.video_fps) {
        return "--video-fps: '" + value + "' is not a frame rate (e.g. 60, 29.97, 30000/1001, vga)";
      }
      return {};
    case kVideoSize:
      options.video_size = ParseVideoSize(value);
      if (!options.video_size) {
        return "--video-size: '" + value + "' is not an even WxH from 16x16 to 8192x8192";
      }
      return {};
    case kDosDir:
      // An unset dos_dir asks for the private folder, so an empty name is an error and not another
      // way to say that.
      if (value.empty()) return "--dos-dir: empty folder name";
      options.dos_dir = value;
      return {};
    case kHeap: {
      long long bytes = 0;
      if (!pc::ParseInteger(value, 0, kMaxHeapBytes, bytes)) {
        return "--heap: '" + value + "' is not a number of bytes from 0 to 655360";
      }
      // The upper bound, 655360, fits into 32 bits, so the cast loses nothing.
      options.heap_bytes = static_cast<std::uint32_t>(bytes);
      return {};
    }
    case kHelp:
      options.help = true;
      return {};
    case kVersionOption:
      options.version = true;
      return {};
  }
  // Not reached for an index from Specs(), as every fixed option has its case above. An option
  // added without one would end up here at run time.
  return "unknown option";
}

}  // namespace

const std::string& Options::Capture(std::string_view option) const {
  // Static because a reference is returned: it must outlive the call. It also answers for an
  // Options whose captures have not been sized yet.
  static const std::string none;
  const std::size_t row = ShowCaptureIndex(option);
  return row < captures.size() ? captures[row] : none;
}

// Works in three steps: split the arguments, apply each option in the order given, then test the
// combinations. After an error `options` may be partly filled and should not be used.
std::string ParseCommandLine(std::span<const std::string> args, Options& options) {
  options = {};
  // Must follow the reset, which empties the list, and precede Apply, which writes to a row by
  // index.
  options.captures.resize(ShowCaptures().size());
  ParsedArguments parsed;
  if (std::string error = ParseArguments("hitakey", Specs(), args, parsed); !error.empty()) {
    return error;
  }
  // Records that the option was given, so the rule below does not depend on what its list held.
  bool keys_given = false;
  for (const ParsedOption& option : parsed.options) {
    if (std::string error = Apply(option.spec, option.value, options); !error.empty()) return error;
    keys_given = keys_given || option.spec == kKeys;
  }
  // Help and version skip the operand and combination tests, so `--help stray` still succeeds. A
  // bad value does not get this far: `--help --heap x` is an error.
  if (options.help || options.version) return {};
  if (!parsed.operands.empty()) return "unexpected argument '" + parsed.operands.front() + "'";
  if (options.headless && options.window) return "--headless and --window exclude each other";
  if (keys_given && !options.headless)
    return "--keys needs --headless (scripted keys type into the virtual clock)";
  const std::string& video = options.Capture("--video");
  // These are optionals, so the test is whether they were given, not their value: `--video-crf 0`
  // counts.
  if (video.empty() && (options.video_fps || options.video_size || options.video_crf))
    return "--video-fps, --video-size and --video-crf go with --video FILE";
  // --video-fps is left out because it applies to both formats. Without a video, size and quality
  // have already been refused above, so this test cannot fire then.
  if (VideoFormatOfPath(video) == VideoFormat::kMatroska &&
      (options.video_size || options.video_crf))
    return "--video-size and --video-crf are for .mp4 (.mkv is lossless, 720 x 400)";
  return {};
}

}  // namespace host
