// The terminal's colours: the choice from the terminal's description, the
// environment and --color as a table, the descriptions as the terminfo
// database gives them, and the show's bytes on a real pseudo-terminal for
// each depth: what the escape stream may and may not contain.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/colour_choice.h"
#include "host/terminal/terminfo.h"

namespace {

namespace fs = std::filesystem;
using host::ColourChoice;
using host::ColourMode;
using host::TerminalEnvironment;
using host::TerminalFacts;

// Descriptions as terminfo gives them (checked against the database below).
constexpr TerminalFacts kXterm256{true, true, 256, false, false};
constexpr TerminalFacts kXterm{true, true, 8, false, false};
constexpr TerminalFacts kDirect{true, true, 1 << 24, true, false};
// -1 stands for a description without a colour count. kUnknown has it too, and differs in not
// being described at all.
constexpr TerminalFacts kVt100{true, true, -1, false, false};
constexpr TerminalFacts kDumb{true, false, -1, false, false};
// Equal to kXterm but for the last flag, which the table below needs to tell a real console from
// an emulator that also says "linux".
constexpr TerminalFacts kLinuxConsole{true, true, 8, false, true};
constexpr TerminalFacts kUnknown{false, false, -1, false, false};

// For a refused case just the line is compared, so the mode given there has no effect.
struct ChoiceCase {
  const char* name;
  TerminalFacts facts;
  TerminalEnvironment environment;
  ColourChoice choice;
  ColourMode mode;      // when not refused
  const char* refusal;  // the line, or null
};

TEST(ColourChoice, FollowsTheDescriptionTheEnvironmentAndTheOption) {
  // A null `term` leaves TERM unset, which is not the same as an empty string; the other two are
  // unset unless given.
  const auto env = [](const char* term, std::optional<std::string> colorterm = std::nullopt,
                      std::optional<std::string> no_color = std::nullopt) {
    TerminalEnvironment e;
    if (term) e.term = term;
    e.colorterm = std::move(colorterm);
    e.no_color = std::move(no_color);
    return e;
  };
  // Together the cases fix the precedence: a terminal that cannot move its cursor is refused
  // whatever else is said, then --color decides, then a non-empty NO_COLOR, then a description
  // without colours. COLORTERM can only raise the depth of a terminal that has colours.
  const ChoiceCase cases[] = {
      {"256 colours", kXterm256, env("xterm-256color"), ColourChoice::kAuto,
       ColourMode::kPalette256, nullptr},
      {"COLORTERM truecolor", kXterm256, env("xterm-256color", "truecolor"), ColourChoice::kAuto,
       ColourMode::kTrueColour, nullptr},
      {"COLORTERM 24bit", kXterm, env("screen", "24bit"), ColourChoice::kAuto,
       ColourMode::kTrueColour, nullptr},
      {"COLORTERM of another kind", kXterm256, env("xterm-256color", "yes"), ColourChoice::kAuto,
       ColourMode::kPalette256, nullptr},
      {"described as direct colour", kDirect, env("xterm-direct"), ColourChoice::kAuto,
       ColourMode::kTrueColour, nullptr},
      {"8 colours: the sixteen", kXterm, env("xterm"), ColourChoice::kAuto, ColourMode::kPalette16,
       nullptr},
      {"linux on a virtual console", kLinuxConsole, env("linux"), ColourChoice::kAuto,
       ColourMode::kConsolePalette, nullptr},
      {"linux in a terminal emulator", kXterm, env("linux"), ColourChoice::kAuto,
       ColourMode::kPalette16, nullptr},
      {"no colours described", kVt100, env("vt100"), ColourChoice::kAuto, ColourMode::kNone,
       nullptr},
      {"COLORTERM on a terminal without colours", kVt100, env("vt100", "truecolor"),
       ColourChoice::kAuto, ColourMode::kNone, nullptr},
      {"NO_COLOR", kXterm256, env("xterm-256color", "truecolor", "1"), ColourChoice::kAuto,
       ColourMode::kNone, nullptr},
      {"NO_COLOR empty counts as unset", kXterm256, env("xterm-256color", std::nullopt, ""),
       ColourChoice::kAuto, ColourMode::kPalette256, nullptr},
      {"--color over NO_COLOR", kXterm256, env("xterm-256color", std::nullopt, "1"),
       ColourChoice::k256, ColourMode::kPalette256, nullptr},
      {"--color=24bit", kXterm, env("xterm"), ColourChoice::kTrueColour, ColourMode::kTrueColour,
       nullptr},
      {"--color=16", kXterm256, env("xterm-256color", "truecolor"), ColourChoice::k16,
       ColourMode::kPalette16, nullptr},
      {"--color=16 on the console", kLinuxConsole, env("linux"), ColourChoice::k16,
       ColourMode::kConsolePalette, nullptr},
      {"--color=none", kDirect, env("xterm-direct", "truecolor"), ColourChoice::kNone,
       ColourMode::kNone, nullptr},
      {"dumb", kDumb, env("dumb"), ColourChoice::kAuto, ColourMode::kNone,
       "hitakey: the terminal 'dumb' cannot move its cursor; use --window or --headless"},
      {"dumb whatever --color says", kDumb, env("dumb"), ColourChoice::kTrueColour,
       ColourMode::kNone,
       "hitakey: the terminal 'dumb' cannot move its cursor; use --window or --headless"},
      {"no TERM", kUnknown, env(nullptr), ColourChoice::kAuto, ColourMode::kNone,
       "hitakey: TERM is not set, so the terminal's abilities are unknown; use --window or "
       "--headless"},
      {"unknown TERM", kUnknown, env("no-such-terminal"), ColourChoice::kAuto, ColourMode::kNone,
       "hitakey: the terminal type 'no-such-terminal' is not in the terminfo database; use "
       "--window or --headless"},
  };
  for (const ChoiceCase& c : cases) {
    // Set afresh for each case, so a mode left over from the case before cannot make this one
    // pass.
    ColourMode mode{};
    const std::string refusal = host::ChooseColourMode(c.facts, c.environment, c.choice, mode);
    if (c.refusal) {
      EXPECT_EQ(refusal, c.refusal) << c.name;
    } else {
      // Stops the test at once, since the mode means nothing after an unexpected refusal. The
      // other checks let the remaining cases run.
      ASSERT_EQ(refusal, "") << c.name;
      EXPECT_EQ(mode, c.mode) << c.name;
    }
  }
}

TEST(ColourChoice, OptionWordsAreTheFiveKnown) {
  EXPECT_EQ(host::ParseColourChoice("auto"), ColourChoice::kAuto);
  EXPECT_EQ(host::ParseColourChoice("24bit"), ColourChoice::kTrueColour);
  EXPECT_EQ(host::ParseColourChoice("256"), ColourChoice::k256);
  EXPECT_EQ(host::ParseColourChoice("16"), ColourChoice::k16);
  EXPECT_EQ(host::ParseColourChoice("none"), ColourChoice::kNone);
  // A value of COLORTERM, not of the option, which calls the same depth "24bit".
  EXPECT_EQ(host::ParseColourChoice("truecolor"), std::nullopt);
  EXPECT_EQ(host::ParseColourChoice(""), std::nullopt);
}

TEST(Terminfo, DescriptionsAreTheDatabasesOwn) {
  struct Case {
    const char* term;
    TerminalFacts facts;
  };
  // A pipe is no console.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // "linux" is expected to match kXterm, not kLinuxConsole: the console flag comes from the
  // descriptor, and the one passed here is the pipe's.
  const Case cases[] = {
      {"xterm-256color", kXterm256},  {"xterm", kXterm}, {"vt100", kVt100}, {"dumb", kDumb},
      {"no-such-terminal", kUnknown}, {"linux", kXterm}};
  for (const Case& c : cases) {
    const TerminalFacts facts = host::DescribeTerminal(std::string(c.term), fds[1]);
    EXPECT_EQ(facts.described, c.facts.described) << c.term;
    EXPECT_EQ(facts.addresses_cursor, c.facts.addresses_cursor) << c.term;
    EXPECT_EQ(facts.colours, c.facts.colours) << c.term;
    EXPECT_FALSE(facts.virtual_console) << c.term;
  }
  // An unset TERM is a case of its own, beside a name that the database does not know.
  EXPECT_FALSE(host::DescribeTerminal(std::nullopt, fds[1]).described);
  close(fds[0]);
  close(fds[1]);
}

// ---- The show on a pseudo-terminal -------------------------------------------

fs::path HitakeyBinary() {
  // An empty HITAKEY_BIN counts as unset, and the directory fixed at build time is used.
  const char* dir = std::getenv("HITAKEY_BIN");
  return fs::path(dir != nullptr && *dir ? dir : HITAKEY_BINARY_DIR) / "hitakey";
}

// The exit code stays -1 when no pseudo-terminal could be had, and is -1 when the program was
// ended by a signal, so it matches neither the 0 nor the 2 the tests expect.
struct ShowRun {
  int exit_code = -1;
  std::string out;  // what reached the terminal
  std::string err;
};

// Runs the whole show on a pseudo-terminal of 80 x 25 with exactly the
// environment `env`, pressing a key every 150 ms until it ends.
ShowRun RunShow(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  ShowRun run;
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process
  // itself.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  const std::string slave_name = ptsname(master);
  char err_pattern[] = "/tmp/hitakey-colour-err-XXXXXX";
  // Errors go to a file, which keeps them out of the terminal's bytes and, unlike a pipe, needs no
  // reading while the program runs.
  const int err_fd = mkstemp(err_pattern);
  char dir_pattern[] = "/tmp/hitakey-colour-XXXXXX";
  const std::string dir = mkdtemp(dir_pattern);
  const pid_t child = fork();
  if (child == 0) {
    // A new session has no controlling terminal, and TIOCSCTTY below needs that to make the slave
    // the child's own.
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);
    ioctl(slave, TIOCSCTTY, 0);
    // Set before execve, so the program finds 80 x 25 from its start.
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(err_fd, 2);
    // _exit skips the exit handlers and stdio buffers inherited from the test process. 126 means
    // the directory could not be entered, 127 that the program could not be started.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // argv will point into these strings, so the list is completed before the first pointer is
    // taken and not changed afterwards. The same goes for env_strings.
    std::vector<std::string> argv_strings = {HitakeyBinary().string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = env;
    // Keeps the sound off real devices. Apart from this the program gets just the case's own
    // variables, so a case without TERM really runs without it.
    env_strings.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto next_key = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    // Waits 20 ms at most, so the exit, the time limit and the next key are looked at even while
    // the program is silent.
    poll(&fd, 1, 20);
    char buffer[8192];
    if (fd.revents & POLLIN) {
      // Reading has to go on while the program runs: once the terminal's buffer is full, its
      // writes would block and it would never end.
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) run.out.append(buffer, static_cast<std::size_t>(n));
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() > give_up) {
      // After 30 s the program is killed and then waited for, so no process is left behind; the
      // run ends with exit code -1.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    if (std::chrono::steady_clock::now() >= next_key) {
      [[maybe_unused]] const ssize_t w = write(master, " ", 1);
      // Counted from the time the last key was due, not from now, so a slow turn does not stretch
      // the rhythm. The first key is due at once.
      next_key += std::chrono::milliseconds(150);
    }
  }
  // What the child wrote last.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // The program may have written between the last read and its exit. Non-blocking reads fetch the
  // rest and stop at an error or at the end.
  for (char buffer[8192];;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Opened anew by name, because err_fd shares its position with the child's descriptor and stands
  // after what was written. This must come before the unlink.
  std::ifstream in(err_pattern);
  std::stringstream err;
  err << in.rdbuf();
  run.err = err.str();
  close(err_fd);
  unlink(err_pattern);
  fs::remove_all(dir);
  return run;
}

// The kinds of code a stream holds: "24bit" (SGR 38/48;2), "256" (38/48;5),
// "16" (30-37, 40-47), "bright" (90-97, 100-107), "bold" (1), "palette"
// (ESC ] P).
std::set<std::string> CodeKinds(const std::string& out) {
  // For example ESC [ 0 ; 1 ; 38 ; 5 ; 31 m gives "bold" and "256"; the reset adds nothing.
  std::set<std::string> kinds;
  for (std::size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
    if (out.compare(at, 3, "\x1b]P") == 0) kinds.insert("palette");
    if (out.compare(at, 2, "\x1b[") != 0) continue;
    std::size_t end = at + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    // Cursor movements end in another letter, and private modes stop the scan at their '?', so
    // both are passed over.
    if (end >= out.size() || out[end] != 'm') continue;
    std::vector<int> params;
    std::stringstream list(out.substr(at + 2, end - at - 2));
    for (std::string p; std::getline(list, p, ';');) params.push_back(p.empty() ? 0 : std::stoi(p));
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int p = params[k];
      if ((p == 38 || p == 48) && k + 1 < params.size()) {
        kinds.insert(params[k + 1] == 2 ? "24bit" : "256");
        // Jumps over the colour's own numbers. Without it the 31 in 38;5;31 would count as "16",
        // and a red of 1 in 38;2;1;0;0 as "bold".
        k += params[k + 1] == 2 ? 4 : 2;
      } else if ((p >= 30 && p <= 37) || (p >= 40 && p <= 47)) {
        kinds.insert("16");
      } else if ((p >= 90 && p <= 97) || (p >= 100 && p <= 107)) {
        kinds.insert("bright");
      } else if (p == 1) {
        kinds.insert("bold");
      }
    }
  }
  return kinds;
}

struct DepthCase {
  const char* name;
  std::vector<std::string> env;
  std::vector<std::string> args;
  // Compared as a whole set, so a kind that is missing fails the test just as an extra one does.
  std::set<std::string> kinds;  // exactly the kinds of code the stream holds
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.name;
}

class ShowDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(ShowDepth, EscapeStreamHoldsOnlyItsDepthsCodes) {
  // Without the program RunShow would just report exit code 127; this says what to do about it.
  ASSERT_TRUE(fs::exists(HitakeyBinary())) << "build the hitakey target first";
  const DepthCase& c = GetParam();
  const ShowRun run = RunShow(c.env, c.args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Code by Davrin 1997"), std::string::npos) << "the farewell";
  // The codes are collected over the whole stream, so a single stray one from start to farewell is
  // enough to fail.
  EXPECT_EQ(CodeKinds(run.out), c.kinds);
  // Every frame is one synchronized update: each begun is ended, and the
  // show's cells are all written inside one.
  const std::string begin = "\x1b[?2026h";
  const std::string end = "\x1b[?2026l";
  std::size_t at = 0;
  int frames = 0;
  for (;;) {
    const std::size_t b = run.out.find(begin, at);
    if (b == std::string::npos) break;
    const std::size_t e = run.out.find(end, b);
    ASSERT_NE(e, std::string::npos) << "an update never ended";
    // The next begin must lie after this end. When there is none, find returns npos, the largest
    // value, and the check passes.
    ASSERT_EQ(run.out.find(begin, b + 1) < e, false) << "updates nested";
    at = e;
    ++frames;
  }
  EXPECT_GT(frames, 5) << "pages and prompt steps";
  const std::size_t first = run.out.find(begin);
  const std::size_t last = run.out.rfind(end);
  ASSERT_NE(first, std::string::npos);
  // The first prompt in the whole stream must also be the first one after the first begin, so none
  // came earlier. A missing prompt gives npos on both sides and passes here, but fails the
  // comparison with `last` below.
  EXPECT_EQ(run.out.find("HiT A KEY"), run.out.find("HiT A KEY", first))
      << "the prompt drawn inside the updates";
  EXPECT_LT(run.out.find("HiT A KEY", first), last);
}

// The pseudo-terminal is no virtual console, so TERM=linux is expected to give "16" and "bright"
// but no "palette". Without colours, bold is the one attribute left. The names become parts of the
// test names, so they must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ShowDepth,
    testing::Values(
        DepthCase{"TrueColour", {"TERM=xterm-256color", "COLORTERM=truecolor"}, {}, {"24bit"}},
        DepthCase{"Xterm256", {"TERM=xterm-256color"}, {}, {"256"}},
        DepthCase{"LinuxInAnEmulator", {"TERM=linux"}, {}, {"16", "bright"}},
        DepthCase{"Forced16",
                  {"TERM=xterm-256color", "COLORTERM=truecolor"},
                  {"--color=16"},
                  {"16", "bright"}},
        DepthCase{
            "NoColor", {"TERM=xterm-256color", "COLORTERM=truecolor", "NO_COLOR=1"}, {}, {"bold"}},
        DepthCase{"ForcedNone", {"TERM=xterm-256color"}, {"--color", "none"}, {"bold"}},
        DepthCase{"Vt100", {"TERM=vt100"}, {}, {"bold"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// `line` is written without its newline, which the test adds.
struct RefusedCase {
  const char* name;
  std::vector<std::string> env;
  const char* line;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedTerminal : public testing::TestWithParam<RefusedCase> {};

// The exact comparison of the error text also rules out a second line or a warning. The output is
// searched for ESC and not required to be empty, since the terminal may echo the keys that RunShow
// types.
TEST_P(RefusedTerminal, OneLineExit2AndNothingSent) {
  const RefusedCase& c = GetParam();
  const ShowRun run = RunShow(c.env, {});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, std::string(c.line) + "\n");
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "the terminal untouched";
}

// "Dumb" sets COLORTERM to show that a promise of colours does not save a terminal without cursor
// movement. "NoTerm" has an empty list, so TERM is absent, not empty.
INSTANTIATE_TEST_SUITE_P(
    Terminals, RefusedTerminal,
    testing::Values(
        RefusedCase{"Dumb",
                    {"TERM=dumb", "COLORTERM=truecolor"},
                    "hitakey: the terminal 'dumb' cannot move its cursor; use --window or "
                    "--headless"},
        RefusedCase{"NoTerm",
                    {},
                    "hitakey: TERM is not set, so the terminal's abilities are "
                    "unknown; use --window or --headless"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
