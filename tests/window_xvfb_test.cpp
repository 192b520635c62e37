// The real window, on an X server of the test's own (Xvfb): what it shows,
// the keys it takes, closing it, full screen, screenshots, and the refusal
// to start without a display.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dro/dro.h"
#include "host/capture/video_frames.h"
#include "host/main/captures.h"
#include "host/window/painter.h"
#include "host/window/recorders.h"
#include "host/window/window_host.h"
#include "intro/sequence.h"
#include "pc/little_endian.h"
#include "pc/machine.h"
#include "play/formats.h"
#include "play/screen_program.h"
#include "play/session_playlist.h"
#include "sound/opl_render.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/recorder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/video_reader.h"
#include "vga/font.h"
#include "vga/vga_frame.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// An X server for the suite: Xvfb picks a free display and says which.
class XServer {
 public:
  // "" once the server is up, else why not.
  std::string Start() {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
            "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    display_ = ":" + number;
    return {};
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Presses a key in the window as the desktop would: down, text, up.
void PushKey(SDL_Keycode key, std::uint16_t modifiers, const char* text = nullptr) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
  if (text) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", text);
    SDL_PushEvent(&typed);
  }
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  SDL_PushEvent(&event);
}

// A key with its modifiers, as the desktop sends it.
struct Chord {
  SDL_Keycode key;
  std::uint16_t modifiers;
};

// Presses a key on the first tick of each page's wait: Enter on the first
// page, the letter "a" typed on the second; `chords` first on each.
class KeyPresser final : public pc::Observer {
 public:
  explicit KeyPresser(std::vector<Chord> chords = {}) : chords_(std::move(chords)) {}
  void OnWait(pc::Nanos, std::uint32_t ms) override {
    if (ms != 30 || pressed_on_this_page_) return;
    pressed_on_this_page_ = true;
    for (const Chord& chord : chords_) PushKey(chord.key, chord.modifiers);
    if (pages_++ == 0) {
      PushKey(SDLK_RETURN, KMOD_NONE);
    } else {
      PushKey(SDLK_a, KMOD_NONE, "a");
    }
  }
  // A fade lies between one page's wait and the next.
  void OnDacWrite(pc::Nanos, int, int, const std::uint8_t*) override {
    pressed_on_this_page_ = false;
  }
  void OnKey(pc::Nanos, std::uint16_t code, bool stored) override {
    if (stored) keys.push_back(code);
  }
  std::vector<std::uint16_t> keys;

 private:
  std::vector<Chord> chords_;
  bool pressed_on_this_page_ = false;
  int pages_ = 0;
};

void WaitForever() {
  for (;;) pc::ThePC().BiosWait(30'000);
}

class RealWindowTest : public testing::Test {
 protected:
  virtual host::Presentation WantedPresentation() const { return host::Presentation::kAuto; }

  static void SetUpTestSuite() {
    if (access(kXvfb, X_OK) != 0) return;
    server_ = new XServer;
    start_error_ = server_->Start();
    if (!start_error_.empty()) return;
    env_ = new test::ScopedEnv;
    env_->Set("DISPLAY", server_->Display())
        .Set("WAYLAND_DISPLAY", std::nullopt)
        .Set("SDL_VIDEODRIVER", std::nullopt);
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
    if (server_) server_->Stop();
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (setup.sh installs it)";
    ASSERT_EQ(start_error_, "");
    ASSERT_EQ(host::LoadVgaFont(font_), "");
    ASSERT_EQ(host::WindowHost::Open(
                  font_, host::DisplayEnvironment{server_->Display(), std::nullopt, std::nullopt},
                  window_, WantedPresentation()),
              "");
    machine_ = std::make_unique<pc::Machine>(*window_);
    machine_->DosFiles().SetCurrentDirectory(directory_.path.string());
    machine_->DosFiles().SetProgramPath("C:\\HITAKEY.EXE", directory_.program.string());
  }

  // Lets the window run for `ms` of real time.
  void Idle(int ms) { window_->IdleUntil(*machine_, window_->Now() + ms * pc::kNanosPerMs); }

  // Shows the machine's screen at a moment when the cursor is in its shown
  // phase, with time to spare before it turns.
  void ShowWithCursorShown() {
    for (;;) {
      const pc::Nanos now = window_->Now();
      if (host::BlinkPhaseAt(now).cursor_shown &&
          host::BlinkPhaseAt(now + 30 * pc::kNanosPerMs).cursor_shown) {
        window_->IdleUntil(*machine_, now + pc::kNanosPerMs);
        return;
      }
      Idle(5);
    }
  }

  static inline XServer* server_ = nullptr;
  static inline test::ScopedEnv* env_ = nullptr;
  static inline std::string start_error_;
  host::VgaFont font_{};
  test::Directory directory_;
  std::unique_ptr<host::WindowHost> window_;
  std::unique_ptr<pc::Machine> machine_;
};

// Runs the built hitakey in `dir`; its output goes beside the run's files.
process_test::Result RunHitakey(const fs::path& dir, const std::string& args,
                                const std::string& env = "") {
  return process_test::RunProgram(process_test::Program(), dir, args, dir, env);
}

TEST_F(RealWindowTest, KeysPressedInTheWindowEndThePageWaitsAndTheShowEndsNormally) {
  KeyPresser presser;
  machine_->AddObserver(&presser);
  EXPECT_EQ(machine_->Run(&ProgramMain), 0);
  // Enter ended page 1, "a" typed as text ended page 2.
  EXPECT_EQ(presser.keys, (std::vector<std::uint16_t>{0x1C0D, 0x1E61}));
}

// Both ways of presenting the picture, whichever the machine would choose.
class PresentationTest : public RealWindowTest,
                         public testing::WithParamInterface<host::Presentation> {
 protected:
  host::Presentation WantedPresentation() const override { return GetParam(); }
};

TEST_F(RealWindowTest, UnderAnXServerWithoutGpuPaintsTheWindowsOwnPixels) {
  EXPECT_TRUE(window_->UsesWindowSurface());
}

TEST_P(PresentationTest, ShowsPixelForPixelThePictureAHeadlessRunWritesAsPng) {
  ASSERT_EQ(window_->UsesWindowSurface(), GetParam() == host::Presentation::kWindowSurface);
  KeyPresser presser;
  machine_->AddObserver(&presser);
  ASSERT_EQ(machine_->Run(&ProgramMain), 0);

  // The same show headless: its final screen is the same farewell.
  const process_test::Result headless =
      RunHitakey(directory_.path, "--headless --keys 0:enter,4000:enter --png final.png");
  ASSERT_EQ(headless.exit_code, 0) << headless.err;
  const test::PngPicture png = test::ReadPngFile((directory_.path / "final.png").string());
  ASSERT_EQ(png.rgb.size(), host::kFrameBytes);
  // The PNG shows the cursor; catch the window in the cursor's shown phase
  // (a slow machine may miss it once).
  for (int attempt = 0; attempt < 20 && window_->ShownFrame().rgb != png.rgb; ++attempt) {
    ShowWithCursorShown();
  }
  ASSERT_EQ(window_->ShownFrame().rgb, png.rgb);
  auto png_pixel = [&](int x, int y) {
    return png.rgb.data() + (std::size_t(y) * 720 + std::size_t(x)) * 3;
  };

  std::vector<std::uint8_t> rgb;
  int width = 0;
  int height = 0;
  if (GetParam() == host::Presentation::kRenderer) {
    // What the renderer scales: the frame widened by whole pixels.
    ASSERT_TRUE(window_->ReadPicture(rgb, width, height));
    const int scale_x = width / host::kFrameWidthPixels;
    const int scale_y = height / host::kFrameHeightPixels;
    ASSERT_GE(scale_x, 1);
    ASSERT_GE(scale_y, 1);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* shown =
            rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        ASSERT_TRUE(std::equal(shown, shown + 3, png_pixel(x / scale_x, y / scale_y)))
            << "pixel " << x << "," << y;
      }
    }
    return;
  }
  // The window's own pixels: every one is the frame pixel nearest to it.
  ASSERT_TRUE(window_->ReadOutput(rgb, width, height));
  const host::PictureLayout& l = window_->Layout();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* shown =
          rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
      const bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
      const std::uint8_t black[3] = {0, 0, 0};
      const std::uint8_t* want = inside ? png_pixel(host::NearestSource(x - l.x, l.width, 720),
                                                    host::NearestSource(y - l.y, l.height, 400))
                                        : black;
      ASSERT_TRUE(std::equal(shown, shown + 3, want)) << "pixel " << x << "," << y;
    }
  }
}

TEST_F(RealWindowTest, ClosingTheWindowSilencesTheSoundAndSwitchesOffWith255) {
  bool silenced = false;
  window_->SetPowerOffHook([&] { silenced = true; });
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(SDL_GetWindowFromID(window_->WindowId()));
  SDL_PushEvent(&close);
  EXPECT_EQ(machine_->Run(&WaitForever), host::kWindowClosedExitCode);
  EXPECT_TRUE(silenced);
}

TEST_F(RealWindowTest, CtrlBreakInTheWindowEndsTheShowWith255) {
  // Pressed during the first page wait, it ends the show at the next write.
  class Breaker final : public pc::Observer {
   public:
    void OnWait(pc::Nanos, std::uint32_t ms) override {
      if (ms == 30 && !pressed_) {
        pressed_ = true;
        PushKey(SDLK_PAUSE, KMOD_LCTRL);
      }
    }

   private:
    bool pressed_ = false;
  } breaker;
  machine_->AddObserver(&breaker);
  EXPECT_EQ(machine_->Run(&ProgramMain), 255);
}

TEST_P(PresentationTest, PictureIsCentredAt4By3WithBlackBarsAfterAResize) {
  // A screen of white full blocks: the whole picture is white.
  for (std::size_t i = 0; i < pc::kPageBytes; i += 2) {
    machine_->TextMemory()[i] = 0xDB;
    machine_->TextMemory()[i + 1] = 0x0F;
  }
  const std::uint8_t white[3] = {63, 63, 63};
  machine_->VideoWriteDacBlock(63, 1, white);
  SDL_SetWindowSize(SDL_GetWindowFromID(window_->WindowId()), 1000, 500);
  Idle(100);

  std::vector<std::uint8_t> rgb;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(window_->ReadOutput(rgb, width, height));
  ASSERT_EQ(width, 1000);
  ASSERT_EQ(height, 500);
  // 500 lines high at 4:3 is 667 wide, from x = 166.
  auto at = [&](int x, int y) { return rgb[(std::size_t(y) * 1000 + std::size_t(x)) * 3]; };
  for (int y : {0, 250, 499}) {
    EXPECT_EQ(at(0, y), 0);
    EXPECT_EQ(at(165, y), 0);
    EXPECT_EQ(at(167, y), 255);
    EXPECT_EQ(at(832, y), 255);
    EXPECT_EQ(at(834, y), 0);
    EXPECT_EQ(at(999, y), 0);
  }
}

TEST_F(RealWindowTest, F11GoesFullScreenAndBackToTheSameWindow) {
  SDL_SetWindowSize(SDL_GetWindowFromID(window_->WindowId()), 800, 600);
  Idle(50);
  int width = 0;
  int height = 0;
  PushKey(SDLK_F11, KMOD_NONE);
  Idle(200);
  EXPECT_TRUE(SDL_GetWindowFlags(SDL_GetWindowFromID(window_->WindowId())) &
              SDL_WINDOW_FULLSCREEN_DESKTOP);
  PushKey(SDLK_RETURN, KMOD_LALT);
  Idle(200);
  EXPECT_FALSE(SDL_GetWindowFlags(SDL_GetWindowFromID(window_->WindowId())) &
               SDL_WINDOW_FULLSCREEN);
  SDL_GetWindowSize(SDL_GetWindowFromID(window_->WindowId()), &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
}

TEST_F(RealWindowTest, CtrlF5SavesTheShownPictureAsTheNextScreenshot) {
  window_->SetScreenshotDirectory(directory_.path.string());
  machine_->VideoSetMode(3);
  machine_->VideoSetCursorShape(0x20, 0x00);  // nothing blinks: the picture holds still
  machine_->TextMemory()[0] = 'H';
  Idle(20);
  PushKey(SDLK_F5, KMOD_LCTRL);
  PushKey(SDLK_F5, KMOD_RCTRL);
  Idle(20);
  const test::PngPicture first = test::ReadPngFile((directory_.path / "hitakey_0001.png").string());
  const test::PngPicture second =
      test::ReadPngFile((directory_.path / "hitakey_0002.png").string());
  EXPECT_EQ(first.rgb, window_->ShownFrame().rgb);
  EXPECT_EQ(second.rgb, window_->ShownFrame().rgb);
  EXPECT_TRUE(first.has_phys);
}

// ---- The final screen ---------------------------------------------------------

TEST_F(RealWindowTest, FinalScreenStaysWithTheExitCodeInTheTitleUntilAKey) {
  window_->SetScreenshotDirectory(directory_.path.string());
  KeyPresser presser;
  machine_->AddObserver(&presser);
  ASSERT_EQ(machine_->Run(&ProgramMain), 0);
  std::atomic<bool> key_pressed = false;
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PushKey(SDLK_LCTRL, KMOD_LCTRL);  // a modifier alone ends nothing
    PushKey(SDLK_F5, KMOD_LCTRL);     // a screenshot of the final screen
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    key_pressed = true;
    PushKey(SDLK_x, KMOD_NONE, "x");
  });
  const int code = window_->HoldFinalScreen(*machine_, 0);
  user.join();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(key_pressed) << "held until the key";
  EXPECT_EQ(std::string(SDL_GetWindowTitle(SDL_GetWindowFromID(window_->WindowId()))),
            "hitakey: exited with 0 (a key or a click closes the window)");
  const test::PngPicture shot = test::ReadPngFile((directory_.path / "hitakey_0001.png").string());
  // The cursor goes on blinking while the screen is held: the screenshot is
  // the final screen in one of the cursor's two phases.
  const host::CellGlyphs glyphs = host::MakeCellGlyphs(font_);
  host::VgaFrame shown;
  host::VgaFrame hidden;
  host::RenderVgaFrame(machine_->Video(), glyphs, host::BlinkPhase{true, true}, shown);
  host::RenderVgaFrame(machine_->Video(), glyphs, host::BlinkPhase{false, true}, hidden);
  EXPECT_TRUE(shot.rgb == shown.rgb || shot.rgb == hidden.rgb) << "the held final screen";
  // The farewell is what is shown: the first row of the picture is not black.
  EXPECT_NE(std::count(shot.rgb.begin(), shot.rgb.begin() + 720 * 16 * 3, 0), 720 * 16 * 3);
}

struct EndOfHoldCase {
  const char* name;
  Uint32 type;
};

TEST_F(RealWindowTest, AClickOrTheCloseEndsTheHoldWithTheProgramsCode) {
  const EndOfHoldCase cases[] = {{"click", SDL_MOUSEBUTTONDOWN}, {"close", SDL_WINDOWEVENT}};
  for (const EndOfHoldCase& c : cases) {
    SDL_Event event{};
    event.type = c.type;
    if (c.type == SDL_WINDOWEVENT) {
      event.window.event = SDL_WINDOWEVENT_CLOSE;
      event.window.windowID = SDL_GetWindowID(SDL_GetWindowFromID(window_->WindowId()));
    } else {
      event.button.button = SDL_BUTTON_LEFT;
      event.button.state = SDL_PRESSED;
    }
    SDL_PushEvent(&event);
    EXPECT_EQ(window_->HoldFinalScreen(*machine_, 255), 255) << c.name;
  }
}

TEST_F(RealWindowTest, AClosedWindowHoldsNothing) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(SDL_GetWindowFromID(window_->WindowId()));
  SDL_PushEvent(&close);
  const int code = machine_->Run(&WaitForever);
  ASSERT_EQ(code, host::kWindowClosedExitCode);
  EXPECT_EQ(window_->HoldFinalScreen(*machine_, code), code) << "returns at once";
}

// ---- Signals ------------------------------------------------------------------

class WindowSignalTest : public RealWindowTest, public testing::WithParamInterface<int> {};

TEST_P(WindowSignalTest, EndsTheShowSilencedWith128PlusTheSignal) {
  bool silenced = false;
  window_->SetPowerOffHook([&] { silenced = true; });
  raise(GetParam());
  EXPECT_EQ(machine_->Run(&WaitForever), 128 + GetParam());
  EXPECT_TRUE(silenced);
  EXPECT_EQ(window_->HoldFinalScreen(*machine_, 128 + GetParam()), 128 + GetParam())
      << "nothing held";
}

TEST_P(WindowSignalTest, EndsTheHeldFinalScreenWith128PlusTheSignal) {
  raise(GetParam());
  EXPECT_EQ(window_->HoldFinalScreen(*machine_, 0), 128 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignalTest,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& test_case) {
                           return std::string(sigabbrev_np(test_case.param));
                         });

// True once process `pid` catches `signal_number`: its handler is in place.
bool Catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1) != 0;
    }
  }
  return false;
}

TEST_F(RealWindowTest, TheProgramInAWindowEndsBySignalsWith128PlusTheSignal) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    test::Directory dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      const std::string binary = process_test::Program();
      // The song file in the test's folder tells when the show is under way.
      execl(binary.c_str(), "hitakey", "--window", "--dos-dir", dir.path.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Into the show: the window answers the signal, and the program has
    // written its song file.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(Catches(child, signal_number) && fs::exists(dir.path / "TALVOR.CHT")) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << sigabbrev_np(signal_number) << ": not killed by it";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number) << sigabbrev_np(signal_number);
    }
  }
}

// ---- Capture keys -------------------------------------------------------------

TEST_F(RealWindowTest, CaptureKeysRecordTheSoundAndTheOplIntoNumberedFiles) {
  // A recording of the sound numbered 3 is there already: it stays.
  test::WriteFile(directory_.path / "hitakey_0003.wav", std::vector<std::uint8_t>{1, 2, 3});
  host::OplRenderer sound;
  host::CaptureFeed feed;
  sound.AddSink(&feed);
  const auto recorders = host::MakeRecorders(host::ShowCaptures(), directory_.path.string(),
                                             {.feed = &feed, .sound = &sound});
  window_->AddCaptureKeys(host::RecordingKeys(recorders));
  host::RenderingHost rendering(*window_, sound);
  pc::Machine machine(rendering);
  machine.DosFiles().SetCurrentDirectory(directory_.path.string());
  machine.DosFiles().SetProgramPath("C:\\HITAKEY.EXE", directory_.program.string());
  machine.AddObserver(&sound);
  machine.AddObserver(&feed);
  // Ctrl+F6 and Ctrl+Alt+F7 start both recordings on page 1's first tick,
  // before Enter ends the page, and stop them on page 2's, before "a".
  KeyPresser presser({{SDLK_F6, KMOD_LCTRL}, {SDLK_F7, KMOD_LCTRL | KMOD_LALT}});
  machine.AddObserver(&presser);
  ASSERT_EQ(machine.Run(&ProgramMain), 0);
  EXPECT_EQ(presser.keys, (std::vector<std::uint16_t>{0x1C0D, 0x1E61}))
      << "the capture keys never reached the program";
  for (const auto& recorder : recorders) {
    EXPECT_FALSE(recorder->Recording()) << recorder->Option();
  }
  EXPECT_EQ(test::ReadFile(directory_.path / "hitakey_0003.wav"),
            (std::vector<std::uint8_t>{1, 2, 3}));

  // The sound: a whole WAV file at the chip's rate, about a page long.
  const fs::path wav_path = directory_.path / "hitakey_0004.wav";
  const std::vector<std::uint8_t> wav = test::ReadFile(wav_path);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(pc::ReadLe32(wav.data() + 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(pc::ReadLe32(wav.data() + 24), 49716u);
  EXPECT_EQ(pc::ReadLe32(wav.data() + 40), wav.size() - 44);
  const double seconds = static_cast<double>(wav.size() - 44) / 2 / 49716;
  EXPECT_GT(seconds, 0.5) << "page 1's wait, two fades, page 2's set-up";
  EXPECT_LT(seconds, 5.0);
  EXPECT_TRUE(std::any_of(wav.begin() + 44, wav.end(), [](std::uint8_t b) { return b != 0; }))
      << "the tune is in it";
  if (std::system("command -v soxi >/dev/null 2>&1") == 0) {
    const std::string command = "soxi -r '" + wav_path.string() + "' > '" +
                                (directory_.path / "soxi.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> rate = test::ReadFile(directory_.path / "soxi.txt");
    EXPECT_EQ(std::string(rate.begin(), rate.end()), "49716\n");
  }

  // The OPL writes: a capture our reader takes, starting from the chip's
  // registers as they stood.
  const std::vector<std::uint8_t> dro_file = test::ReadFile(directory_.path / "hitakey_0001.dro");
  const dro::ReadResult read = dro::Read(dro_file);
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_FALSE(read.capture.events.empty());
  EXPECT_EQ(read.capture.events.front().time_ms, 0u);
  std::size_t at_start = 0;
  while (at_start < read.capture.events.size() && read.capture.events[at_start].time_ms == 0) {
    ++at_start;
  }
  EXPECT_GT(at_start, 20u) << "the instruments already set";
  EXPECT_GT(read.capture.length_ms, 500u);
  EXPECT_NEAR(read.capture.length_ms, seconds * 1000, 50) << "both over the same machine time";
}

// A recorder that notes when it was toggled and takes a fifth of a second
// over it, as a recording's end may while its file goes to disk.
class SlowRecorder final : public host::Recorder {
 public:
  void Toggle(const pc::VideoState&, pc::Nanos now) override {
    toggled.push_back(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  void Stop(const host::CaptureEnd&) override {}
  std::vector<pc::Nanos> toggled;
};

void PressTwoChordsAndWait() {
  PushKey(SDLK_F6, KMOD_LCTRL);
  PushKey(SDLK_F7, KMOD_LCTRL | KMOD_LSHIFT);
  pc::ThePC().BiosWait(100'000);
}

TEST_F(RealWindowTest, ChordsPressedTogetherActAtOneMachineTimeHoweverLongTheFirstTakes) {
  SlowRecorder first;
  SlowRecorder second;
  window_->AddCaptureKeys(std::vector<host::CaptureKey>{
      {{.function_key = 6}, &first}, {{.function_key = 7, .alt = true}, &second}});
  ASSERT_EQ(machine_->Run(&PressTwoChordsAndWait), 0);
  ASSERT_EQ(first.toggled.size(), 1u);
  ASSERT_EQ(second.toggled.size(), 1u);
  EXPECT_EQ(first.toggled[0], second.toggled[0]);
}

// A program that starts a recording (Ctrl+Alt+F5), blinks a cell, holds up
// the machine for a fifth of a second as a slow moment would, and stops the
// recording with the chord's other form (Ctrl+Shift+F5, for desktops that
// keep Ctrl+Alt+F5 for their consoles).
void RecordBlinkingCell() {
  pc::Machine& pc = pc::ThePC();
  pc.VideoSetMode(3);
  pc.VideoSetCursorShape(0x20, 0x00);
  pc.TextMemory()[0] = 'H';
  pc.TextMemory()[1] = 0x8F;  // blinking white on black
  PushKey(SDLK_F5, KMOD_LCTRL | KMOD_LALT);
  pc.BiosWait(300'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pc.BiosWait(300'000);
  PushKey(SDLK_F5, KMOD_RCTRL | KMOD_LSHIFT);
  pc.BiosWait(50'000);
}

TEST_F(RealWindowTest, CtrlAltF5AndCtrlShiftF5RecordTheMachinesTimeWithoutDroppingAFrame) {
  host::OplRenderer sound;
  host::RenderingHost rendering(*window_, sound);
  const host::CellGlyphs glyphs = host::MakeCellGlyphs(font_);
  host::VideoRecorder video(rendering, glyphs, &sound);
  sound.AddSink(&video);
  host::CaptureFeed feed;
  pc::Machine machine(video);
  machine.AddObserver(&sound);
  const auto recorders =
      host::MakeRecorders(host::ShowCaptures(), directory_.path.string(),
                          {.feed = &feed, .sound = &sound, .video = &video, .glyphs = &glyphs});
  window_->AddCaptureKeys(host::RecordingKeys(recorders));
  testing::internal::CaptureStderr();
  machine.Run(&RecordBlinkingCell);
  window_->StopRecordings({.now = machine.Now(), .video = &machine.Video()});
  const std::string err = testing::internal::GetCapturedStderr();
  const fs::path file = directory_.path / "hitakey_0001.mkv";
  EXPECT_NE(err.find("hitakey: recording " + file.string()), std::string::npos) << err;
  EXPECT_NE(err.find("hitakey: recorded " + file.string()), std::string::npos) << err;

  std::vector<std::uint8_t> first;
  int pictures = 0;
  const test::VideoInfo info = test::ReadVideo(file.string(), [&](int, const auto& rgb) {
    if (first.empty()) first = rgb;
    if (rgb != first) ++pictures;
  });
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.video_codec, "ffv1");
  EXPECT_EQ(info.audio_codec, "flac");
  // 0.8 s of machine time at the VGA's rate, the slow moment's frames too.
  EXPECT_NEAR(info.frames, 0.8 * 70.09, 6);
  for (int k = 0; k + 1 < info.frames; ++k) {
    ASSERT_NEAR(info.frame_times_s[k],
                static_cast<double>(host::FrameTime(k, host::kVgaRefreshRate)) / 1e9, 0.0005)
        << "frame " << k;
  }
  EXPECT_GT(pictures, 0) << "the cell blinks in the recording";
}

INSTANTIATE_TEST_SUITE_P(Ways, PresentationTest,
                         testing::Values(host::Presentation::kRenderer,
                                         host::Presentation::kWindowSurface),
                         [](const auto& test_case) {
                           return test_case.param == host::Presentation::kRenderer
                                      ? std::string("Renderer")
                                      : std::string("WindowSurface");
                         });

// ---- Without a display -------------------------------------------------------

struct NoDisplayCase {
  const char* name;
  const char* env;
  const char* message;
};

class WindowWithoutDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(WindowWithoutDisplay, RefusesWithOneLineAndExit2BeforeTheShow) {
  std::string pattern = (fs::temp_directory_path() / "hitakey-window-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const process_test::Result r = RunHitakey(dir, "--window", GetParam().env);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, GetParam().message);
  EXPECT_FALSE(fs::exists(dir / "TALVOR.CHT")) << "nothing ran";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, WindowWithoutDisplay,
    testing::Values(
        NoDisplayCase{"NoneNamed", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                      "hitakey: no display to open a window on (set DISPLAY, or run with "
                      "--headless)\n"},
        // Nothing listens at display 9999: the show must not run unseen.
        NoDisplayCase{"NobodyAnswers", "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9999",
                      "hitakey: cannot open a window on display :9999: no X server or Wayland "
                      "compositor answers there (or run with --headless)\n"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The player's screen in the window takes the player's keys as the desktop
// sends them: Shift and right seek 10 s, n goes to the next file, q quits.
class LoggedPlaylist final : public play::Playlist {
 public:
  explicit LoggedPlaylist(play::Playlist& inner) : inner_(inner) {}
  int size() const override { return inner_.size(); }
  std::string name(int index) const override { return inner_.name(index); }
  std::string Open(int index) override {
    log.push_back("open " + std::to_string(index));
    return inner_.Open(index);
  }
  pc::Nanos length() const override { return inner_.length(); }
  std::string AdvanceTo(pc::Nanos position) override {
    at_ = position;
    return inner_.AdvanceTo(position);
  }
  // A seek, from where the file had played to: the window's clock is the
  // wall clock, so where a key finds the file depends on the machine's load.
  std::string SeekTo(pc::Nanos position) override {
    log.push_back("seek " + std::to_string((position - at_) / pc::kNanosPerSecond) + " s on");
    at_ = position;
    return inner_.SeekTo(position);
  }
  void Describe(play::ScreenView& view) override { inner_.Describe(view); }
  std::vector<std::string> log;

 private:
  play::Playlist& inner_;
  pc::Nanos at_ = 0;
};

// Presses one chord at each of the program's waits it is given.
class ChordAtWait final : public pc::Observer {
 public:
  struct Press {
    int wait;
    SDL_Keycode key;
    std::uint16_t modifiers;
    const char* text;
  };
  explicit ChordAtWait(std::vector<Press> presses) : presses_(std::move(presses)) {}
  void OnWait(pc::Nanos, std::uint32_t) override {
    ++waits_;
    for (const Press& p : presses_) {
      if (p.wait == waits_) PushKey(p.key, p.modifiers, p.text);
    }
  }

 private:
  std::vector<Press> presses_;
  int waits_ = 0;
};

TEST_F(RealWindowTest, ThePlayersScreenTakesTheKeysPressedInTheWindow) {
  std::vector<play::PlaylistEntry> entries;
  for (const std::string& path : {std::string(HITAKEY_BINARY_DIR) + "/talvor.hsc",
                                  std::string(HITAKEY_TEST_DATA) + "/dro_smkerem_3s.bin"}) {
    std::unique_ptr<play::Piece> piece;
    ASSERT_EQ(play::LoadFile(path, {}, piece), "");
    entries.push_back({path, std::move(piece)});
  }
  play::SessionPlaylist playlist(std::move(entries), {});
  LoggedPlaylist logged(playlist);
  ChordAtWait presser({{5, SDLK_RIGHT, KMOD_LSHIFT, nullptr},
                       {10, SDLK_n, KMOD_NONE, "n"},
                       {15, SDLK_q, KMOD_NONE, "q"}});
  machine_->AddObserver(&presser);
  play::ScreenProgram program(logged);
  EXPECT_EQ(program.Run(*machine_), 0);
  EXPECT_EQ(logged.log, (std::vector<std::string>{"open 0", "seek 10 s on", "open 1"}));
  // The window shows the second file's screen.
  std::string row1;
  for (int col = 0; col < 80; ++col) {
    row1 += static_cast<char>(machine_->Video().text[static_cast<std::size_t>(80 + col) * 2]);
  }
  EXPECT_NE(row1.find("dro_smkerem_3s.bin"), std::string::npos) << row1;
}

}  // namespace
