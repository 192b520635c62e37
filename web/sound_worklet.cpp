// The page's sound, a WebAssembly module of its own (sound.wasm), used from
// JavaScript through web/chip.js:
// - the chip rendered to machine time from register writes, as the native
//   programs render it (host::OplRenderer): the page's audio thread
//   (web/audio.js) renders the show's sound with it as the writes come in,
//   so a busy or hidden page never leaves the speakers without samples; the
//   page itself renders a run in machine time with it;
// - the player: a file played by a session (play/), pulled by the audio
//   thread a block at a time, sought, its place and status read.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "play/formats.h"
#include "play/screen.h"
#include "play/session.h"
#include "play/session_playlist.h"
#include "sound/opl_render.h"

namespace {

// The frames rendered and not yet taken by the page.
class HeldSamples final : public host::SampleSink {
 public:
  void Samples(std::span<const std::int16_t> samples) override {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  std::vector<std::int16_t>& samples() { return samples_; }

 private:
  std::vector<std::int16_t> samples_;
};

struct Sound {
  Sound(opl::BoardType board, bool stereo) : renderer(board, stereo) { renderer.AddSink(&held); }
  host::OplRenderer renderer;
  HeldSamples held;
};

std::unique_ptr<Sound> sound;

// The file playing (a playlist of one: the page keeps the list), what its
// screen shows, and the last reason or status line asked for.
struct Player {
  std::string name;
  std::unique_ptr<play::SessionPlaylist> list;
  const play::Session* session = nullptr;
  HeldSamples held;
  play::ScreenView view;
  play::TextPage page{};
};
std::unique_ptr<Player> player;
std::string text;

double Seconds(pc::Nanos t) {
  return static_cast<double>(t) / static_cast<double>(pc::kNanosPerSecond);
}

pc::Nanos Nanos(double t) {
  return static_cast<pc::Nanos>(std::llround(t));
}

}  // namespace

extern "C" {

// A new chip, silent, at machine time 0: `board` as opl::BoardType
// numbers it; a mono board played in `stereo` gives its sample on both
// sides. Returns the values a frame holds (1 or 2).
EMSCRIPTEN_KEEPALIVE int hitakey_sound_open(int board, int stereo) {
  sound = std::make_unique<Sound>(static_cast<opl::BoardType>(board), stereo != 0);
  return sound->renderer.channels();
}

// A register write (000h-1FFh) at machine time `t` (nanoseconds): the
// sound before it is rendered first; a time already rendered takes it now.
EMSCRIPTEN_KEEPALIVE void hitakey_sound_write(double t, int reg, int value) {
  if (sound) {
    sound->renderer.Write(Nanos(t), static_cast<std::uint16_t>(reg),
                          static_cast<std::uint8_t>(value));
  }
}

// Renders the sound up to machine time `t`; returns the frames held.
EMSCRIPTEN_KEEPALIVE int hitakey_sound_render_to(double t) {
  if (!sound) return 0;
  sound->renderer.RenderTo(Nanos(t));
  return static_cast<int>(sound->held.samples().size()) / sound->renderer.channels();
}

// The frames rendered since the last hitakey_sound_clear, interleaved.
EMSCRIPTEN_KEEPALIVE const std::int16_t* hitakey_sound_samples() {
  return sound ? sound->held.samples().data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE void hitakey_sound_clear() {
  if (sound) sound->held.samples().clear();
}

// The frames rendered since the chip was opened.
EMSCRIPTEN_KEEPALIVE double hitakey_sound_rendered() {
  return sound ? static_cast<double>(sound->renderer.SamplesRendered()) : 0;
}

// The player. hitakey_play_open plays `size` bytes (taken) as the file
// `name`: returns 1, or 0 with the reason in hitakey_text.
EMSCRIPTEN_KEEPALIVE int hitakey_play_open(const char* name, std::uint8_t* bytes, int size) {
  player.reset();
  std::vector<std::uint8_t> data(bytes, bytes + size);
  std::unique_ptr<play::Piece> piece;
  text = play::LoadBytes(name, std::move(data), {}, piece);
  if (!text.empty()) return 0;
  auto opened = std::make_unique<Player>();
  opened->name = name;
  std::vector<play::PlaylistEntry> entries;
  entries.push_back({name, std::move(piece)});
  opened->list =
      std::make_unique<play::SessionPlaylist>(std::move(entries), play::PlaylistOptions{});
  opened->list->AddSampleSink(&opened->held);
  text = opened->list->Open(0);
  if (!text.empty()) return 0;
  opened->session = opened->list->session();
  player = std::move(opened);
  return 1;
}

// The frames a block holds (1 or 2 values).
EMSCRIPTEN_KEEPALIVE int hitakey_play_channels() {
  return player ? player->session->channels() : 1;
}

// Renders up to `frames` more frames (fewer at the end) into the samples
// hitakey_play_samples shows; returns how many, or -1 with the reason in
// hitakey_text when the file cannot be read on.
EMSCRIPTEN_KEEPALIVE int hitakey_play_render(int frames) {
  if (!player) return 0;
  player->held.samples().clear();
  text = player->list->AdvanceTo(host::ChipSampleTime(player->session->frames() + frames));
  if (!text.empty()) return -1;
  return static_cast<int>(player->held.samples().size()) / player->session->channels();
}

EMSCRIPTEN_KEEPALIVE const std::int16_t* hitakey_play_samples() {
  return player ? player->held.samples().data() : nullptr;
}

// Moves to `seconds` (0 to the length) as if played there; returns 1, or
// 0 with the reason in hitakey_text.
EMSCRIPTEN_KEEPALIVE int hitakey_play_seek(double seconds) {
  if (!player) return 0;
  const double length = Seconds(player->session->length());
  const double to = std::clamp(seconds, 0.0, length);
  text = player->list->SeekTo(static_cast<pc::Nanos>(std::llround(to * 1e9)));
  return text.empty() ? 1 : 0;
}

// Where it is: 0 seconds played, 1 its length, 2 ended, 3 a module (1) or
// a capture (0), 4-6 a module's order position, pattern and row.
EMSCRIPTEN_KEEPALIVE double hitakey_play_place(int what) {
  if (!player) return 0;
  const play::Session& session = *player->session;
  const play::ModuleView* module = session.module();
  switch (what) {
    case 0:
      return Seconds(session.position());
    case 1:
      return Seconds(session.length());
    case 2:
      return session.ended() ? 1 : 0;
    case 3:
      return module ? 1 : 0;
    default:
      break;
  }
  if (!module) return 0;
  const play::ModulePlace at = module->place();
  return what == 4   ? static_cast<double>(at.position)
         : what == 5 ? static_cast<double>(at.pattern)
                     : static_cast<double>(at.row);
}

// Sets hitakey_text to the status line (as hitakey-play's), or to a line
// of what the file is: 0 the status, 1 its format, 2 its title, 3 its
// author, 4 the board it plays on.
EMSCRIPTEN_KEEPALIVE void hitakey_play_describe(int what) {
  if (!player) {
    text.clear();
    return;
  }
  const play::PieceInfo& info = player->session->info();
  switch (what) {
    case 0:
      text = player->session->StatusText(player->name);
      break;
    case 1:
      text = info.format;
      break;
    case 2:
      text = info.title;
      break;
    case 3:
      text = info.author;
      break;
    default:
      text = player->session->board().description();
      break;
  }
}

// The player's screen as it stands (4,000 bytes of character and
// attribute): file `index` of `count` in the page's playlist, `next` the
// one after it ("" at the end), `paused`.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* hitakey_play_screen(int index, int count, const char* next,
                                                             int paused) {
  if (!player) return nullptr;
  play::ScreenView& view = player->view;
  player->list->Describe(view);
  view.file_index = index;
  view.file_count = count;
  view.next_file = next;
  view.elapsed = player->session->position();
  view.total = player->session->length();
  view.paused = paused != 0;
  play::DrawScreen(view, player->page);
  return player->page.data();
}

EMSCRIPTEN_KEEPALIVE void hitakey_play_close() {
  player.reset();
}

// The last reason or line asked for, UTF-8, and its length in bytes.
EMSCRIPTEN_KEEPALIVE const char* hitakey_text() {
  return text.c_str();
}
EMSCRIPTEN_KEEPALIVE int hitakey_text_bytes() {
  return static_cast<int>(text.size());
}

}  // extern "C"
