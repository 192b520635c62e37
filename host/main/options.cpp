#include "host/main/options.h"

#include <charconv>

#include "pc/keys.h"

namespace host {

using pc::Key;
using pc::KeystrokeForChar;
using pc::KeystrokeForKey;
using pc::KeystrokeForName;

const char* const kUsage =
    "usage: hitakey [options]\n"
    "Shows the intro in the terminal, with its tune when there is an audio device.\n"
    "\n"
    "  --window         show it in a window instead, as a VGA screen\n"
    "  --headless       no terminal, window or audio; machine time runs virtually\n"
    "  --keys LIST      keys to type, MS:KEY,... (MS in machine milliseconds from the\n"
    "                   start; KEY a character, space, enter, esc, ctrl-c or ctrl-break)\n"
    "  --trace FILE     write the machine's events as JSON Lines\n"
    "  --screen FILE    at the end, write the 4,000 bytes of the text screen\n"
    "  --png FILE       at the end, write the screen as a 720 x 400 picture\n"
    "  --dro FILE       write the OPL2 register writes as a DOSBox Raw OPL v2.0 capture\n"
    "  --wav FILE       write the sound as 16-bit PCM\n"
    "  --video FILE     write the show as a video: .mkv lossless (FFV1, FLAC),\n"
    "                   .mp4 for players everywhere (H.264, AAC)\n"
    "  --video-fps N    frames a second: a number, N/M or vga (default: vga, 70.086,\n"
    "                   for .mkv; 60 for .mp4)\n"
    "  --video-size WxH\n"
    "                   the .mp4's picture in square pixels (default 1440x1080)\n"
    "  --video-crf N    the .mp4's quality, 0 (best) to 51 (default 18)\n"
    "  --heap BYTES     the free memory the program finds (default 576,000)\n"
    "  --help, --version\n";

namespace {

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

}  // namespace

std::optional<std::vector<ScriptedKey>> ParseKeyList(const std::string& list, std::string& error) {
  std::vector<ScriptedKey> keys;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t colon = list.find(':', at);
    // The key name runs to the next comma; a comma right after the colon is
    // the key itself.
    const std::size_t name_start = colon == std::string::npos ? list.size() : colon + 1;
    std::size_t comma = list.find(',', name_start + 1);
    if (comma == std::string::npos) comma = list.size();
    const std::string entry = list.substr(at, comma - at);
    const auto fail = [&](const std::string& why) {
      error = "--keys: " + why + " in '" + entry + "' (expected MS:KEY, e.g. 3000:space)";
      return std::nullopt;
    };
    if (colon == std::string::npos || colon > comma) return fail("no ':'");
    const auto ms = ParseNumber(std::string_view(list).substr(at, colon - at));
    if (!ms || *ms > 24ull * 3600 * 1000) return fail("bad time");
    const std::string name = list.substr(name_start, comma - name_start);
    ScriptedKey key;
    key.time = static_cast<pc::Nanos>(*ms) * pc::kNanosPerMs;
    if (name == "ctrl-break") {
      key.ctrl_break = true;
    } else if (const auto code = KeystrokeForName(name)) {
      key.code = *code;
    } else {
      return fail("unknown key '" + name + "'");
    }
    keys.push_back(key);
    at = comma + 1;
  }
  return keys;
}

std::variant<Options, std::string> ParseCommandLine(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& into) -> std::string {
      if (i + 1 >= args.size()) return arg + " needs a value";
      into = args[++i];
      if (into.empty()) return arg + " needs a value";
      return {};
    };
    std::string error;
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--window") {
      options.window = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--trace") {
      error = value(options.trace_path);
    } else if (arg == "--screen") {
      error = value(options.screen_path);
    } else if (arg == "--dro") {
      error = value(options.dro_path);
    } else if (arg == "--wav") {
      error = value(options.wav_path);
    } else if (arg == "--png") {
      error = value(options.png_path);
    } else if (arg == "--video") {
      error = value(options.video);
      if (error.empty() && !VideoFormatOfPath(options.video))
        error = "--video: '" + options.video + "' must end in .mkv (lossless) or .mp4";
    } else if (arg == "--video-fps") {
      std::string rate;
      error = value(rate);
      if (error.empty() && !(options.video_fps = ParseFrameRate(rate)))
        error = "--video-fps: '" + rate + "' is not a frame rate (e.g. 60, 29.97, 30000/1001, vga)";
    } else if (arg == "--video-size") {
      std::string size;
      error = value(size);
      if (error.empty() && !(options.video_size = ParseVideoSize(size)))
        error = "--video-size: '" + size + "' is not an even WxH from 16x16 to 8192x8192";
    } else if (arg == "--video-crf") {
      std::string crf;
      error = value(crf);
      const auto n = ParseNumber(crf);
      if (error.empty() && (!n || *n > kMaxCrf)) {
        error = "--video-crf: '" + crf + "' is not a quality from 0 to 51";
      } else if (error.empty()) {
        options.video_crf = static_cast<int>(*n);
      }
    } else if (arg == "--keys") {
      std::string list;
      error = value(list);
      if (error.empty()) {
        auto keys = ParseKeyList(list, error);
        if (keys) options.keys = std::move(*keys);
      }
    } else if (arg == "--heap") {
      std::string bytes;
      error = value(bytes);
      if (error.empty()) {
        const auto n = ParseNumber(bytes);
        if (!n || *n > 0xFFFFFFFFull) {
          error = "--heap: '" + bytes + "' is not a number of bytes";
        } else {
          options.heap_bytes = static_cast<std::uint32_t>(*n);
        }
      }
    } else {
      error = "unknown option '" + arg + "' (try --help)";
    }
    if (!error.empty()) return error;
  }
  if (options.headless && options.window)
    return std::string("--headless and --window exclude each other");
  if (options.video.empty() && (options.video_fps || options.video_size || options.video_crf))
    return std::string("--video-fps, --video-size and --video-crf go with --video FILE");
  if (VideoFormatOfPath(options.video) == VideoFormat::kMatroska &&
      (options.video_size || options.video_crf))
    return std::string("--video-size and --video-crf are for .mp4 (.mkv is lossless, 720 x 400)");
  return options;
}

}  // namespace host
