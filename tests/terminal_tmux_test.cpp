// The hitakey program in a real terminal: tmux runs it in a pane of a
// server of the test's own, types at it and reads the pane back. What is
// checked is what a user sees: the show, the farewell left above the
// prompt, the exit code, and the terminal's settings the same as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Run(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TmuxInstalled() {
  return std::system("command -v tmux > /dev/null 2>&1") == 0;
}

fs::path HitakeyBinary() {
  return fs::path(HITAKEY_BINARY_DIR) / "hitakey";
}

std::string WithoutSize(std::string settings) {
  const std::size_t rows = settings.find("rows ");
  const std::size_t after = settings.find("line =");
  if (rows != std::string::npos && after != std::string::npos && after > rows) {
    settings.erase(rows, after - rows);
  }
  return settings;
}

// One tmux server with one pane running hitakey (or `command`) through a
// wrapper that records the terminal's settings before and after, and the
// exit code.
class Show {
 public:
  Show(int columns, int rows, const std::string& command = "") {
    static int count = 0;
    char pattern[] = "/tmp/hitakey-tmux-XXXXXX";
    dir_ = mkdtemp(pattern);
    socket_ = "hitakey-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    std::ofstream script(dir_ / "run.sh");
    script << "cd '" << dir_.string() << "'\n"
           << "export COLORTERM=truecolor\n"
           // A sound device (SDL's silent one), so no "no sound device"
           // line stands above the farewell.
           << "export SDL_AUDIODRIVER=dummy\n"
           << "stty -a > before.txt\n"
           << (command.empty() ? "'" + HitakeyBinary().string() + "'" : command) << "\n"
           << "echo EXIT=$? > exit.txt\n"
           << "stty -a > after.part && mv after.part after.txt\n"  // whole, once it is there
           << "exec sleep 600\n";
    script.close();
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -s show 'sh " + (dir_ / "run.sh").string() + "'");
  }
  ~Show() {
    Tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Tmux(const std::string& args) const {
    return Run("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string Pane() const { return Tmux("capture-pane -p -t show"); }
  std::string PaneWithColours() const { return Tmux("capture-pane -p -e -t show"); }
  std::string Format(const std::string& format) const {
    std::string value = Tmux("display-message -p -t show '" + format + "'");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void Keys(const std::string& keys) const { Tmux("send-keys -t show " + keys); }

  // Waits (up to 15 s) until `done` holds for the pane's text.
  bool WaitForPane(const std::function<bool(const std::string&)>& done) const {
    return WaitFor([&] { return done(Pane()); });
  }
  bool WaitForText(const std::string& text) const {
    return WaitForPane(
        [&](const std::string& pane) { return pane.find(text) != std::string::npos; });
  }
  static bool WaitFor(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < give_up) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }

  // The exit line the wrapper writes once hitakey ended.
  std::string Exit() const {
    WaitFor([&] { return fs::exists(dir_ / "after.txt"); });
    std::string line = ReadFile(dir_ / "exit.txt");
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // stty -a without the window size, which a resize may change.
  std::string SettingsBefore() const { return WithoutSize(ReadFile(dir_ / "before.txt")); }
  std::string SettingsAfter() const { return WithoutSize(ReadFile(dir_ / "after.txt")); }

  // Waits until the colours of the pane stop changing, all but the prompt's
  // row, where the prompt moves on every 30 ms: the fade is over.
  bool WaitForSteadyColours() const {
    auto still_rows = [this] {
      std::istringstream lines(PaneWithColours());
      std::string rows;
      for (std::string line; std::getline(lines, line);) {
        if (line.find("HiT") == std::string::npos) rows += line + "\n";
      }
      return rows;
    };
    return WaitFor([&] {
      const std::string before = still_rows();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return still_rows() == before;
    });
  }

  // hitakey's process: the wrapper's child.
  pid_t Pid() const {
    const std::string shell = Format("#{pane_pid}");
    pid_t pid = 0;
    WaitFor([&] {
      std::istringstream children(ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
      return static_cast<bool>(children >> pid);
    });
    return pid;
  }
  static char State(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
  }

 private:
  fs::path dir_;
  std::string socket_;
};

class TerminalTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(HitakeyBinary()))
        << HitakeyBinary() << " is missing: build the hitakey target first";
  }

  static void ExpectTerminalGivenBack(const Show& show) {
    EXPECT_EQ(show.SettingsAfter(), show.SettingsBefore()) << "stty -a after the run";
    EXPECT_FALSE(show.SettingsBefore().empty());
    EXPECT_EQ(show.Format("#{alternate_on}"), "0") << "the normal screen";
    EXPECT_EQ(show.Format("#{cursor_flag}"), "1") << "the cursor shown";
  }
};

constexpr const char* kPrompt = "HiT A KEY";
constexpr const char* kFirstPage = "GRiT proudly present";
constexpr const char* kSecondPage = "WaNNa CoNTaCT GRiT";

TEST_F(TerminalTmux, NormalRunLeavesTheFarewellAboveThePromptAndTheTerminalAsItWas) {
  Show show(100, 30);
  ASSERT_TRUE(show.WaitForText(kPrompt)) << show.Pane();
  EXPECT_NE(show.Pane().find(kFirstPage), std::string::npos);
  EXPECT_EQ(show.Format("#{alternate_on}"), "1");
  EXPECT_EQ(show.Format("#{cursor_flag}"), "0") << "the program hid the cursor";
  // 24-bit colours reach the terminal: the prompt's row is not plain.
  EXPECT_NE(show.PaneWithColours().find("\x1b[38;2;"), std::string::npos);

  show.Keys("space");
  ASSERT_TRUE(show.WaitForText(kSecondPage)) << show.Pane();
  // A key pressed while the page rises is flushed once it is up.
  ASSERT_TRUE(show.WaitForSteadyColours());
  show.Keys("Enter");
  EXPECT_EQ(show.Exit(), "EXIT=0");
  ExpectTerminalGivenBack(show);
  const std::string pane = show.Pane();
  EXPECT_EQ(pane.find("Code by Davrin 1997\n\nI know that the music stinks.. But i did'nt had the "
                      "time to finish it!\n"),
            0u)
      << pane;
  EXPECT_EQ(pane.find(kSecondPage), std::string::npos) << "the show itself is gone";
}

struct WayOut {
  const char* name;
  const char* keys;   // typed at the show, or
  int signal_number;  // sent to it
  const char* exit_line;
};

TEST_F(TerminalTmux, EveryWayOutEndsWithItsCodeAndGivesTheTerminalBack) {
  const WayOut cases[] = {
      {"Ctrl-C", "C-c", 0, "EXIT=255"},
      {"SIGTERM", nullptr, SIGTERM, "EXIT=143"},
      {"SIGHUP", nullptr, SIGHUP, "EXIT=129"},
  };
  for (const WayOut& c : cases) {
    SCOPED_TRACE(c.name);
    Show show(100, 30);
    ASSERT_TRUE(show.WaitForText(kPrompt)) << show.Pane();
    if (c.keys != nullptr) {
      show.Keys(c.keys);
    } else {
      const pid_t pid = show.Pid();
      ASSERT_GT(pid, 0);
      kill(pid, c.signal_number);
    }
    EXPECT_EQ(show.Exit(), c.exit_line);
    ExpectTerminalGivenBack(show);
  }
}

struct Suspension {
  const char* name;
  const char* keys;   // typed at the show, or
  int signal_number;  // sent to it
};

TEST_F(TerminalTmux, SuspendGivesTheTerminalBackAndResumingRedrawsTheShow) {
  const Suspension cases[] = {
      {"Ctrl-Z", "C-z", 0},
      {"SIGTSTP", nullptr, SIGTSTP},
  };
  for (const Suspension& c : cases) {
    SCOPED_TRACE(c.name);
    Show show(100, 30);
    ASSERT_TRUE(show.WaitForText(kPrompt)) << show.Pane();
    const pid_t pid = show.Pid();
    ASSERT_GT(pid, 0);
    if (c.keys != nullptr) {
      show.Keys(c.keys);
    } else {
      kill(pid, c.signal_number);
    }
    ASSERT_TRUE(Show::WaitFor([&] { return Show::State(pid) == 'T'; })) << "stopped";
    EXPECT_EQ(show.Format("#{alternate_on}"), "0");
    EXPECT_EQ(show.Format("#{cursor_flag}"), "1");

    kill(pid, SIGCONT);
    ASSERT_TRUE(Show::WaitFor([&] { return show.Format("#{alternate_on}") == "1"; }));
    ASSERT_TRUE(show.WaitForText(kFirstPage)) << "redrawn in full: " << show.Pane();
    show.Keys("space");
    ASSERT_TRUE(show.WaitForText(kSecondPage)) << "and the keys still work";
    kill(pid, SIGTERM);
    EXPECT_EQ(show.Exit(), "EXIT=143");
    ExpectTerminalGivenBack(show);
  }
}

TEST_F(TerminalTmux, SmallTerminalShowsTheMessageUntilItGrows) {
  Show show(70, 20);
  ASSERT_TRUE(show.WaitForPane([](const std::string& pane) {
    // The message wraps at 70 columns: look for both of its ends.
    return pane.find("hitakey needs a terminal of at least 80 x 25;") != std::string::npos &&
           pane.find("this one is 70 x 20") != std::string::npos;
  })) << show.Pane();
  show.Tmux("resize-window -t show -x 100 -y 30");
  ASSERT_TRUE(show.WaitForText(kPrompt)) << show.Pane();
  const std::string pane = show.Pane();
  EXPECT_EQ(pane.find("needs a terminal"), std::string::npos) << pane;
  // Centred: the 80 columns start 10 columns in.
  const std::size_t line_start = pane.rfind('\n', pane.find(kPrompt)) + 1;
  EXPECT_GE(pane.find('[', line_start) - line_start, 10u);
  show.Keys("C-c");
  EXPECT_EQ(show.Exit(), "EXIT=255");
  ExpectTerminalGivenBack(show);
}

// hitakey-play in the same terminal: the player's screen, its keys, and the
// terminal given back as it was.
TEST_F(TerminalTmux, ThePlayersScreenTakesItsKeysAndGivesTheTerminalBack) {
  const fs::path play = fs::path(HITAKEY_BINARY_DIR) / "hitakey-play";
  const std::string tune = (fs::path(HITAKEY_BINARY_DIR) / "talvor.hsc").string();
  const std::string capture = std::string(HITAKEY_TEST_DATA) + "/dro_smkerem_3s.bin";
  Show show(100, 30, "'" + play.string() + "' '" + tune + "' '" + capture + "'");
  ASSERT_TRUE(show.WaitForText("talvor.hsc")) << show.Pane();
  EXPECT_NE(show.Pane().find("HSC-Tracker module on OPL2"), std::string::npos) << show.Pane();
  EXPECT_NE(show.Pane().find("1 of 2"), std::string::npos) << show.Pane();
  EXPECT_EQ(show.Format("#{alternate_on}"), "1");
  // Space pauses: the screen says so, and the time stands.
  show.Keys("space");
  ASSERT_TRUE(show.WaitForText("paused")) << show.Pane();
  const auto time_shown = [&] {
    const std::string pane = show.Pane();
    const std::size_t at = pane.find("paused");
    return at == std::string::npos ? std::string() : pane.substr(at + 7, 8);
  };
  const std::string stood = time_shown();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(time_shown(), stood) << show.Pane();
  // Shift and right: 10 s on, still paused.
  show.Keys("S-Right");
  ASSERT_TRUE(show.WaitForPane([&](const std::string&) {
    return !time_shown().empty() && time_shown() != stood;
  })) << show.Pane();
  EXPECT_NE(time_shown().find("0:1"), std::string::npos) << time_shown();
  // n: the next file plays.
  show.Keys("n");
  ASSERT_TRUE(show.WaitForText("2 of 2")) << show.Pane();
  EXPECT_NE(show.Pane().find("dro_smkerem_3s.bin"), std::string::npos) << show.Pane();
  EXPECT_EQ(show.Pane().find("paused"), std::string::npos) << "a new file plays";
  show.Keys("q");
  EXPECT_EQ(show.Exit(), "EXIT=0");
  ExpectTerminalGivenBack(show);
  EXPECT_EQ(show.Pane().find("hitakey-play"), std::string::npos)
      << "nothing of the screen left on the normal screen:\n"
      << show.Pane();
}

}  // namespace
