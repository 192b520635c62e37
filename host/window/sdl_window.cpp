#include "host/window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/capture/numbered_file.h"
#include "host/window/key_map.h"
#include "host/window/painter.h"

namespace host {
namespace {

// The picture at 4:3 with the frame's 720 pixels across: 720 x 540.
constexpr int kBaseWindowWidth = kFrameWidthPixels;
constexpr int kBaseWindowHeight = kFrameWidthPixels * 3 / 4;
// Room left around a new window for the desktop's panels and borders.
constexpr int kDesktopMarginPixels = 96;
constexpr int kMinimumWindowWidth = 320;
constexpr int kMinimumWindowHeight = 240;
// The longest that a closed, resized or uncovered window waits to be seen
// to, and how often events are looked for at most.
constexpr pc::Nanos kEventLatencyNs = 20 * pc::kNanosPerMs;
constexpr pc::Nanos kEventPollIntervalNs = 10 * pc::kNanosPerMs;
// Render targets hold pixels the way every renderer can read them back.
constexpr Uint32 kTargetFormat = SDL_PIXELFORMAT_ARGB8888;

bool Set(const std::optional<std::string>& value) {
  return value && !value->empty();
}

std::string NoDisplayMessage(const DisplayEnvironment& environment) {
  if (!Set(environment.display) && !Set(environment.wayland_display) &&
      !Set(environment.video_driver)) {
    return "no display to open a window on (set DISPLAY, or run with --headless)";
  }
  const std::string display = Set(environment.display) ? " on display " + *environment.display
                              : Set(environment.wayland_display)
                                  ? " on display " + *environment.wayland_display
                                  : std::string();
  return "cannot open a window" + display + ": " + SDL_GetError() + " (or run with --headless)";
}

std::string CannotDrawMessage() {
  return std::string("cannot draw in a window: ") + SDL_GetError() + " (or run with --headless)";
}

// True when the renderer draws in software: SDL's own software renderer,
// or OpenGL from a software rasteriser. Drawing the whole window for every
// step of the prompt would then cost far more than painting the few lines
// that changed.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (!(info.flags & SDL_RENDERER_ACCELERATED)) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;  // opengl, opengles2
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  if (!name) return false;
  const std::string renderer_name(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (renderer_name.find(software) != std::string::npos) return true;
  }
  return false;
}

// The window's pixels, drawn on directly; null when SDL has none of 32 bits.
SDL_Surface* WindowSurface(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  return surface && surface->format->BytesPerPixel == 4 ? surface : nullptr;
}

// The largest whole multiple of 720 x 540 that fits the desktop, at least 1.
int StartScale() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return std::max(1, std::min((usable.w - kDesktopMarginPixels) / kBaseWindowWidth,
                              (usable.h - kDesktopMarginPixels) / kBaseWindowHeight));
}

// Stage 1: the video driver for the desktop named. Without a desktop SDL
// would fall back on drawing into memory or onto the console's frame
// buffer: neither is a window. A driver named in SDL_VIDEODRIVER is taken
// as asked for.
[[nodiscard]] std::string StartVideo(const DisplayEnvironment& environment) {
  if (!Set(environment.display) && !Set(environment.wayland_display) &&
      !Set(environment.video_driver)) {
    return NoDisplayMessage(environment);
  }
  // With only one kind of desktop named, only that one is tried (trying
  // the other would print its own complaints).
  if (!Set(environment.video_driver)) {
    const bool x11 = Set(environment.display);
    const bool wayland = Set(environment.wayland_display);
    if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
  }
  // The signals that end a run are the window's to answer (EndSignals),
  // not turned into a close of the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // When the desktop named does not answer, SDL says only that its driver
  // is "not available", or goes on to drivers that draw into memory or onto
  // the console, where the show would run unseen.
  constexpr const char* kNoAnswer = "no X server or Wayland compositor answers there";
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (!Set(environment.video_driver)) SDL_SetError("%s", kNoAnswer);
    return NoDisplayMessage(environment);
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!Set(environment.video_driver) && driver && std::strcmp(driver, "x11") != 0 &&
      std::strcmp(driver, "wayland") != 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetError("%s", kNoAnswer);
    return NoDisplayMessage(environment);
  }
  return {};
}

// Stage 2: the window, at the largest whole multiple of 720 x 540 that fits.
[[nodiscard]] std::string CreateShowWindow(const DisplayEnvironment& environment,
                                           SDL_Window*& window) {
  const int scale = StartScale();
  window = SDL_CreateWindow("hitakey", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kBaseWindowWidth * scale, kBaseWindowHeight * scale,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return NoDisplayMessage(environment);
  SDL_SetWindowMinimumSize(window, kMinimumWindowWidth, kMinimumWindowHeight);
  return {};
}

// Stage 3: how the picture reaches the window. A renderer, or null for the
// window's own pixels; the reason when neither can be had.
[[nodiscard]] std::string ChoosePresentation(SDL_Window* window, Presentation presentation,
                                             SDL_Renderer*& renderer) {
  // No vsync: the machine's own clock paces the frames, and a present must
  // not hold up the wait it starts.
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  const bool surface_wanted =
      presentation == Presentation::kWindowSurface ||
      (presentation == Presentation::kAuto && (!renderer || DrawsInSoftware(renderer)));
  if (surface_wanted) {
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    // The X server's own shared-memory pixels, not a texture of a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (WindowSurface(window)) return {};
    if (presentation == Presentation::kAuto) renderer = SDL_CreateRenderer(window, -1, 0);
  }
  if (!renderer) return CannotDrawMessage();
  return {};
}

class SdlWindow final : public WindowScreen {
 public:
  SdlWindow(const VgaFont& font, SDL_Window* window, SDL_Renderer* renderer);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  bool Drawable() const { return !renderer_ || frame_texture_; }

  pc::Nanos Now() const override;
  int IdleUntil(const pc::VideoState& video, WindowInput& input, pc::Nanos until) override;
  int HoldFinalScreen(const pc::VideoState& video, WindowInput& input, int exit_code) override;
  void SetScreenshotDirectory(std::string directory) override {
    screenshot_dir_ = std::move(directory);
  }

  const VgaFrame& ShownFrame() const override { return frame_; }
  bool ReadPicture(std::vector<std::uint8_t>& rgb, int& width, int& height) override;
  bool ReadOutput(std::vector<std::uint8_t>& rgb, int& width, int& height) override;
  std::uint32_t WindowId() const override { return SDL_GetWindowID(window_); }
  bool UsesWindowSurface() const override { return renderer_ == nullptr; }
  PictureLayout Layout() const override { return layout_; }

 private:
  // Shows the screen if it looks different now; true when something on it
  // blinks.
  bool ShowIfChanged(const pc::VideoState& video, pc::Nanos now);
  // Sends frame lines [first_line, end_line) to the window, or all of it.
  void Present(int first_line, int end_line, bool whole);
  void Draw();
  void Relayout();
  // Handles one event; returns the exit code when the window was closed,
  // else 0.
  int Handle(const SDL_Event& event, WindowInput& input);
  // A function key handed to the program as a chord: true when it took it.
  static bool OfferChord(const SDL_KeyboardEvent& key, WindowInput& input);
  // Resizes, uncovering, lost textures; true when `event` was one.
  bool HandleWindowChange(const SDL_Event& event);
  // Handles one event while the final screen is held; true when it ends
  // the wait.
  bool HandleWhileHolding(const SDL_Event& event, WindowInput& input);
  void ToggleFullscreen();
  void SaveScreenshotNow();
  bool ReadTarget(SDL_Texture* target, int width, int height, std::vector<std::uint8_t>& rgb);

  CellGlyphs glyphs_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window surface is drawn on
  SDL_Surface* surface_ = nullptr;    // the window's own pixels, owned by SDL
  PicturePainter painter_;
  SDL_Texture* frame_texture_ = nullptr;      // 720 x 400, the frame as rendered
  SDL_Texture* prescaled_texture_ = nullptr;  // the frame widened by whole pixels
  bool targets_supported_ = false;
  PictureLayout layout_{};
  std::chrono::steady_clock::time_point start_{};
  pc::Nanos last_poll_ = INT64_MIN / 2;  // when events were last looked for
  bool taking_events_ = false;           // Now() is last_poll_ meanwhile
  VgaFrame frame_;
  // What the frame on screen was drawn from.
  DrawnScreen drawn_{};
  bool redraw_ = false;  // the window needs drawing again (resized, exposed)
  // The windowed size and place to go back to from full screen.
  int windowed_x_ = 0;
  int windowed_y_ = 0;
  int windowed_width_ = 0;
  int windowed_height_ = 0;
  std::string screenshot_dir_ = ".";
};

}  // namespace

std::string OpenSdlWindow(const VgaFont& font, const DisplayEnvironment& environment,
                          Presentation presentation, std::unique_ptr<WindowScreen>& screen) {
  if (std::string error = StartVideo(environment); !error.empty()) return error;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::string error = CreateShowWindow(environment, window);
  if (error.empty()) error = ChoosePresentation(window, presentation, renderer);
  if (!error.empty()) {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return error;
  }
  auto opened = std::make_unique<SdlWindow>(font, window, renderer);
  if (!opened->Drawable()) return CannotDrawMessage();
  screen = std::move(opened);
  return {};
}

SdlWindow::SdlWindow(const VgaFont& font, SDL_Window* window, SDL_Renderer* renderer)
    : glyphs_(MakeCellGlyphs(font)),
      window_(window),
      renderer_(renderer),
      start_(std::chrono::steady_clock::now()) {
  if (renderer_) {
    SDL_RendererInfo info{};
    targets_supported_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE);
    frame_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                          kFrameWidthPixels, kFrameHeightPixels);
  }
  SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
  SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
  Relayout();
}

SdlWindow::~SdlWindow() {
  if (prescaled_texture_) SDL_DestroyTexture(prescaled_texture_);
  if (frame_texture_) SDL_DestroyTexture(frame_texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

pc::Nanos SdlWindow::Now() const {
  if (taking_events_) return last_poll_;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start_)
      .count();
}

int SdlWindow::IdleUntil(const pc::VideoState& video, WindowInput& input, pc::Nanos until) {
  SDL_Event event;
  for (;;) {
    if (const int signal_number = input.EndSignal(); signal_number != 0) {
      return 128 + signal_number;
    }
    // Asking the display for events costs a round of system calls; the
    // machine may idle in slices far shorter than anyone would notice.
    if (Now() - last_poll_ >= kEventPollIntervalNs) {
      last_poll_ = Now();
      // The keys of one look come at one machine time, however long one of
      // them takes (a recording's end writes its file): keys pressed
      // together act together.
      taking_events_ = true;
      int code = 0;
      while (code == 0 && SDL_PollEvent(&event)) code = Handle(event, input);
      taking_events_ = false;
      if (code != 0) return code;
    }
    const pc::Nanos now = Now();
    const bool blinks = ShowIfChanged(video, now);
    if (now >= until) return 0;
    // Sleep until the deadline or the next blink, exactly, so that waits
    // keep their length; look at the window at least every kEventLatencyNs
    // meanwhile. The program looks at its keyboard only between its waits,
    // so a key loses nothing by being taken at the end of the sleep.
    pc::Nanos wake = std::min(until, now + kEventLatencyNs);
    if (blinks) wake = std::min(wake, NextBlinkChangeAfter(now));
    std::this_thread::sleep_for(std::chrono::nanoseconds(wake - now));
  }
}

bool SdlWindow::ShowIfChanged(const pc::VideoState& video, pc::Nanos now) {
  const BlinkPhase phase = PhaseShown(video, BlinkPhaseAt(now));
  const bool blinks = BlinksOnScreen(video);
  // The program writes text memory directly, so the video BIOS's generation
  // count alone cannot tell what changed; and a prompt step, which moves the
  // hidden cursor and rewrites one row, should cost one row's drawing and
  // sending. Comparing what was drawn against the screen tells both.
  const RowSpan rows = RowsToRedraw(drawn_, video, phase);
  if (rows.first >= rows.end && !redraw_) return blinks;
  if (rows.first < rows.end) {
    RenderVgaRows(video, glyphs_, phase, rows.first, rows.end, frame_);
    drawn_.Take(video, phase);
  }
  Present(rows.first * pc::kCellHeightLines, rows.end * pc::kCellHeightLines, redraw_);
  redraw_ = false;
  return blinks;
}

void SdlWindow::Present(int first_line, int end_line, bool whole) {
  if (renderer_) {
    if (first_line < end_line) {
      const SDL_Rect lines{0, first_line, kFrameWidthPixels, end_line - first_line};
      SDL_UpdateTexture(frame_texture_, &lines, frame_.Pixel(0, first_line),
                        static_cast<int>(kFrameRowBytes));
    }
    Draw();
    SDL_RenderPresent(renderer_);
    return;
  }
  if (!surface_ || SDL_LockSurface(surface_) != 0) return;
  auto* pixels = static_cast<std::uint32_t*>(surface_->pixels);
  const int pitch_pixels = surface_->pitch / 4;
  if (whole) {
    painter_.PaintAll(frame_, pixels, pitch_pixels, surface_->w, surface_->h);
    SDL_UnlockSurface(surface_);
    SDL_UpdateWindowSurface(window_);
    return;
  }
  const PicturePainter::Lines lines =
      painter_.Paint(frame_, first_line, end_line, pixels, pitch_pixels);
  SDL_UnlockSurface(surface_);
  if (lines.first < lines.end) {
    const SDL_Rect changed{0, lines.first, surface_->w, lines.end - lines.first};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
}

void SdlWindow::Relayout() {
  redraw_ = true;
  if (!renderer_) {
    // A new size makes SDL hand out new pixels.
    surface_ = WindowSurface(window_);
    if (!surface_) return;
    layout_ = LayoutPicture(surface_->w, surface_->h);
    const SDL_PixelFormat& format = *surface_->format;
    painter_.SetLayout(layout_, {.red_shift = format.Rshift,
                                 .green_shift = format.Gshift,
                                 .blue_shift = format.Bshift,
                                 .fixed_bits = format.Amask});
    return;
  }
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
    SDL_GetWindowSize(window_, &width, &height);
  }
  layout_ = LayoutPicture(width, height);
  const int prescaled_width = kFrameWidthPixels * layout_.prescale_x;
  const int prescaled_height = kFrameHeightPixels * layout_.prescale_y;
  const bool want_prescale =
      targets_supported_ && (layout_.prescale_x > 1 || layout_.prescale_y > 1);
  if (prescaled_texture_) {
    int w = 0;
    int h = 0;
    SDL_QueryTexture(prescaled_texture_, nullptr, nullptr, &w, &h);
    if (!want_prescale || w != prescaled_width || h != prescaled_height) {
      SDL_DestroyTexture(prescaled_texture_);
      prescaled_texture_ = nullptr;
    }
  }
  if (want_prescale && !prescaled_texture_) {
    // Without it the picture is still shown, scaled smoothly in one pass.
    prescaled_texture_ = SDL_CreateTexture(renderer_, kTargetFormat, SDL_TEXTUREACCESS_TARGET,
                                           prescaled_width, prescaled_height);
  }
}

void SdlWindow::Draw() {
  SDL_Texture* source = frame_texture_;
  if (prescaled_texture_) {
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(renderer_, prescaled_texture_);
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    source = prescaled_texture_;
  }
  int source_width = 0;
  int source_height = 0;
  SDL_QueryTexture(source, nullptr, nullptr, &source_width, &source_height);
  const bool exact = source_width == layout_.width && source_height == layout_.height;
  SDL_SetTextureScaleMode(source, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_);
  const SDL_Rect picture{layout_.x, layout_.y, layout_.width, layout_.height};
  SDL_RenderCopy(renderer_, source, nullptr, &picture);
}

bool SdlWindow::HandleWindowChange(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Relayout();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_ = true;
      return event.window.event != SDL_WINDOWEVENT_CLOSE;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      return true;
    case SDL_RENDER_DEVICE_RESET:
      drawn_.valid = false;  // the textures lost their pixels: draw and upload again
      return true;
    default:
      return false;
  }
}

bool SdlWindow::OfferChord(const SDL_KeyboardEvent& key, WindowInput& input) {
  const SDL_Keycode sym = key.keysym.sym;
  if (sym < SDLK_F1 || sym > SDLK_F12) return false;
  const KeyChord chord{.function_key = static_cast<int>(sym - SDLK_F1) + 1,
                       .ctrl = (key.keysym.mod & KMOD_CTRL) != 0,
                       .alt = (key.keysym.mod & KMOD_ALT) != 0,
                       .shift = (key.keysym.mod & KMOD_SHIFT) != 0};
  return input.Chord(chord, key.repeat != 0);
}

int SdlWindow::Handle(const SDL_Event& event, WindowInput& input) {
  if (HandleWindowChange(event)) return 0;
  switch (event.type) {
    case SDL_QUIT:
    case SDL_WINDOWEVENT:  // the close: every other window event was handled above
      return kWindowClosedExitCode;
    case SDL_KEYDOWN: {
      if (OfferChord(event.key, input)) break;
      const WindowKey key = KeyDown(event.key.keysym.sym, event.key.keysym.mod);
      switch (key.kind) {
        case WindowKey::Kind::kNone:
          break;
        case WindowKey::Kind::kKeystroke:
          input.TypeKey(key.code, BiosShiftState(event.key.keysym.mod));
          break;
        case WindowKey::Kind::kCtrlBreak:
          input.CtrlBreak();
          break;
        case WindowKey::Kind::kToggleFullscreen:
          if (!event.key.repeat) ToggleFullscreen();
          break;
        case WindowKey::Kind::kScreenshot:
          if (!event.key.repeat) SaveScreenshotNow();
          break;
      }
      break;
    }
    case SDL_TEXTINPUT:
      // With Ctrl held the key went in as a control keystroke already.
      if (SDL_GetModState() & KMOD_CTRL) break;
      if (auto code = TextKeystroke(event.text.text)) {
        input.TypeKey(*code, BiosShiftState(static_cast<std::uint16_t>(SDL_GetModState())));
      }
      break;
    default:
      break;
  }
  return 0;
}

namespace {

// Keys that only change the next one: they alone end nothing.
bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool SdlWindow::HandleWhileHolding(const SDL_Event& event, WindowInput& input) {
  if (HandleWindowChange(event)) return false;
  switch (event.type) {
    case SDL_QUIT:
    case SDL_WINDOWEVENT:  // the close
    case SDL_MOUSEBUTTONDOWN:
      return true;
    case SDL_KEYDOWN: {
      const SDL_Keysym& keysym = event.key.keysym;
      if (event.key.repeat || IsModifier(keysym.sym)) return false;
      if (OfferChord(event.key, input)) return false;
      switch (KeyDown(keysym.sym, keysym.mod).kind) {
        case WindowKey::Kind::kToggleFullscreen:
          ToggleFullscreen();
          return false;
        case WindowKey::Kind::kScreenshot:
          SaveScreenshotNow();
          return false;
        default:
          return true;
      }
    }
    default:
      return false;
  }
}

int SdlWindow::HoldFinalScreen(const pc::VideoState& video, WindowInput& input, int exit_code) {
  const std::string title =
      "hitakey: exited with " + std::to_string(exit_code) + " (a key or a click closes the window)";
  SDL_SetWindowTitle(window_, title.c_str());
  SDL_Event event;
  for (;;) {
    if (const int signal_number = input.EndSignal(); signal_number != 0) {
      return 128 + signal_number;
    }
    while (SDL_PollEvent(&event)) {
      if (HandleWhileHolding(event, input)) return exit_code;
    }
    const pc::Nanos now = Now();
    pc::Nanos wake = now + kEventLatencyNs;
    if (ShowIfChanged(video, now)) wake = std::min(wake, NextBlinkChangeAfter(now));
    std::this_thread::sleep_for(std::chrono::nanoseconds(wake - now));
  }
}

void SdlWindow::ToggleFullscreen() {
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
  } else {
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  Relayout();
}

void SdlWindow::SaveScreenshotNow() {
  std::string path;
  if (const std::string error = SaveScreenshot(screenshot_dir_, frame_, path); error.empty()) {
    std::fprintf(stderr, "hitakey: screenshot %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "hitakey: no screenshot: %s\n", error.c_str());
  }
}

bool SdlWindow::ReadTarget(SDL_Texture* target, int width, int height,
                           std::vector<std::uint8_t>& rgb) {
  rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  SDL_SetRenderTarget(renderer_, target);
  const int read =
      SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3);
  SDL_SetRenderTarget(renderer_, nullptr);
  return read == 0;
}

bool SdlWindow::ReadPicture(std::vector<std::uint8_t>& rgb, int& width, int& height) {
  if (!renderer_ || !targets_supported_) return false;
  width = kFrameWidthPixels * layout_.prescale_x;
  height = kFrameHeightPixels * layout_.prescale_y;
  SDL_Texture* target =
      SDL_CreateTexture(renderer_, kTargetFormat, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!target) return false;
  SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
  SDL_SetRenderTarget(renderer_, target);
  SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
  const bool read = ReadTarget(target, width, height, rgb);
  SDL_DestroyTexture(target);
  return read;
}

bool SdlWindow::ReadOutput(std::vector<std::uint8_t>& rgb, int& width, int& height) {
  if (!renderer_) {
    if (!surface_) return false;
    width = surface_->w;
    height = surface_->h;
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    return SDL_ConvertPixels(width, height, surface_->format->format, surface_->pixels,
                             surface_->pitch, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
  }
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
  Draw();
  const bool read = ReadTarget(nullptr, width, height, rgb);
  SDL_RenderPresent(renderer_);
  return read;
}

}  // namespace host
