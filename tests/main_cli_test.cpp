// The hitakey command: its options, its refusals and its headless captures.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/main/options.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Hitakey : public ::testing::Test {
 protected:
  Hitakey() {
    std::string pattern = (fs::temp_directory_path() / "hitakey-app-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~Hitakey() override { fs::remove_all(dir_); }

  // Runs the built program in the test's directory, standard input from
  // /dev/null (not a terminal).
  Result Run(const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && '" + HITAKEY_BINARY_DIR +
                                "/hitakey' " + args + " </dev/null >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir_ / "out.txt"),
            Slurp(dir_ / "err.txt")};
  }
  fs::path dir_;
};

TEST_F(Hitakey, RefusesBadInputBeforeTheShowWithOneLineAndExit2) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--frobnicate", "hitakey: unknown option '--frobnicate' (try --help)\n"},
      {"--headless --keys 3000",
       "hitakey: --keys: no ':' in '3000' (expected MS:KEY, e.g. 3000:space)\n"},
      {"--headless --keys 3000:space,x:enter",
       "hitakey: --keys: bad time in 'x:enter' (expected MS:KEY, e.g. 3000:space)\n"},
      {"--headless --keys 10:warp",
       "hitakey: --keys: unknown key 'warp' in '10:warp' (expected MS:KEY, e.g. 3000:space)\n"},
      {"--headless --trace", "hitakey: --trace needs a value\n"},
      {"--headless --trace /no/such/dir/t.jsonl",
       "hitakey: cannot write the --trace file '/no/such/dir/t.jsonl': No such file or "
       "directory\n"},
      {"--headless --screen /no/such/dir/s.bin",
       "hitakey: cannot write the --screen file '/no/such/dir/s.bin': No such file or directory\n"},
      {"--headless --dro /no/such/dir/s.dro",
       "hitakey: cannot write the --dro file '/no/such/dir/s.dro': No such file or directory\n"},
      {"--heap lots --headless", "hitakey: --heap: 'lots' is not a number of bytes\n"},
      {"--headless --color=blue", "hitakey: --color: 'blue' is not auto, 24bit, 256, 16 or none\n"},
      {"--headless --color", "hitakey: --color needs a value\n"},
      {"", "hitakey: a terminal is needed to show the show (or use --headless)\n"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_FALSE(fs::exists(dir_ / "TALVOR.CHT")) << c.args << ": nothing ran";
  }
}

TEST_F(Hitakey, HeadlessShowWritesItsTraceScreenAndCapture) {
  const Result r =
      Run("--headless --keys 3000:space,7000:enter --trace t.jsonl --screen s.bin --dro show.dro");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string trace = Slurp(dir_ / "t.jsonl");
  for (const char* event : {"dac_write", "cursor_shape", "console_write", "wait", "kbd_flush",
                            "key", "opl", "dos", "exit"}) {
    EXPECT_NE(trace.find(std::string("\"ev\":\"") + event + "\""), std::string::npos) << event;
  }
  EXPECT_NE(trace.find("{\"t\":3000,\"ev\":\"key\",\"code\":14624}"), std::string::npos);
  EXPECT_NE(trace.find("\"ev\":\"dos\",\"op\":\"create\",\"name\":\"TALVOR.CHT\",\"result\":0"),
            std::string::npos);
  EXPECT_NE(trace.find("\"ev\":\"exit\",\"code\":0}"), std::string::npos);
  EXPECT_NE(trace.find("\"text\":\"Code by Davrin 1997\\u000d\\u000a\""), std::string::npos);
  const std::string screen = Slurp(dir_ / "s.bin");
  ASSERT_EQ(screen.size(), 4000u);
  EXPECT_EQ(screen.substr(0, 8), std::string("C\x07o\x07"
                                             "d\x07"
                                             "e\x07",
                                             8));
  const std::string dro = Slurp(dir_ / "show.dro");
  EXPECT_EQ(dro.substr(0, 8), "DBRAWOPL");
  EXPECT_FALSE(fs::exists(dir_ / "TALVOR.CHT")) << "deleted at the normal end";
}

TEST_F(Hitakey, AHeadlessRunWhoseKeysRunOutStopsAfterTenMinutesWith124) {
  const Result r = Run("--headless --keys 3000:space --screen s.bin");
  EXPECT_EQ(r.exit_code, 124);
  EXPECT_NE(r.err.find("10 minutes of machine time"), std::string::npos) << r.err;
  EXPECT_EQ(fs::file_size(dir_ / "s.bin"), 4000u) << "captures are written however it ends";
}

TEST_F(Hitakey, CtrlBreakEndsWith255AndTooLittleHeapWith100) {
  EXPECT_EQ(Run("--headless --keys 1000:ctrl-break").exit_code, 255);
  const Result r = Run("--headless --heap 14258 --keys 3000:space,7000:enter --screen s.bin");
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_TRUE(fs::exists(dir_ / "TALVOR.CHT"));
  EXPECT_EQ(Run("--headless --heap 14259 --keys 3000:space,7000:enter").exit_code, 0);
}

TEST_F(Hitakey, HelpAndVersion) {
  const Result help = Run("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  const Result version = Run("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("hitakey ", 0), 0u);
}

TEST(KeyList, ParsesNamesCharactersAndTheCommaKey) {
  std::string error;
  const auto keys = host::ParseKeyList("10:a,20:,,30:ctrl-c,40:ctrl-break,5:enter", error);
  ASSERT_TRUE(keys) << error;
  ASSERT_EQ(keys->size(), 5u);
  EXPECT_EQ((*keys)[0].code, 0x1E61);
  EXPECT_EQ((*keys)[1].code, 0x332C) << "a comma right after the colon is the key";
  EXPECT_EQ((*keys)[2].code, 0x2E03);
  EXPECT_TRUE((*keys)[3].ctrl_break);
  EXPECT_EQ((*keys)[4].code, 0x1C0D);
  EXPECT_EQ((*keys)[4].time, 5 * pc::kNanosPerMs);
}

}  // namespace

namespace {

// The delivered program carries the song as its last bytes.
TEST(DeliveredProgram, EndsWithTheSongModuleByteForByte) {
  const std::string program = Slurp(fs::path(HITAKEY_BINARY_DIR) / "hitakey");
  const std::string song = Slurp(fs::path(HITAKEY_BINARY_DIR) / "talvor.hsc");
  ASSERT_EQ(song.size(), 14259u);
  ASSERT_GT(program.size(), song.size());
  EXPECT_EQ(program.substr(program.size() - song.size()), song);
  EXPECT_EQ(program.substr(0, 4),
            "\x7f"
            "ELF");
}

}  // namespace
