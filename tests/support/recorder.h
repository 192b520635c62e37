// Test support: runs the program on a machine with a virtual clock and
// records what the machine reports.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "intro/sequence.h"
#include "pc/machine.h"
#include "pc/virtual_host.h"

namespace test {

// Logs a run as a flat list of timestamped events and gives tests the final screen to inspect.
// MachineRun joins a scratch directory, a virtual host fed with scripted keys, the machine and a
// Recorder; its constructor wires them up, and Start then runs the program and keeps its exit
// code. The machine's callbacks append to the recorder during the run, so tests read the events
// and text cells after Start returns. Further observers have to be added between construction and
// Start.
struct Event {
  enum class Kind {
    kDac,
    kCursorShape,
    kConsole,
    kWait,
    kFlush,
    kKey,
    kBreak,
    kOpl,
    kDos,
    kExit,
    kStdout
  };
  Kind kind = Kind::kExit;
  pc::Nanos t = 0;
  int a = 0;  // first / start / column / ms / dropped / code / reg
  int b = 0;  // count / end / row / value
  int attr = 0;
  std::string text;  // console text, DAC bytes, DOS op
};

class Recorder : public pc::Observer {
 public:
  void OnDacWrite(pc::Nanos t, int first, int count, const std::uint8_t* rgb) override {
    // The length is passed explicitly because colour bytes may be zero, which would end a C string
    // early. Three bytes go with each entry, so a count of 16 keeps 48 bytes.
    events.push_back(
        {Event::Kind::kDac, t, first, count, 0,
         std::string(reinterpret_cast<const char*>(rgb), static_cast<std::size_t>(count) * 3)});
  }
  void OnCursorShape(pc::Nanos t, std::uint8_t start, std::uint8_t end) override {
    events.push_back({Event::Kind::kCursorShape, t, start, end, 0, {}});
  }
  void OnConsoleWrite(pc::Nanos t, int column, int row, std::uint8_t attr,
                      std::string_view text) override {
    events.push_back({Event::Kind::kConsole, t, column, row, attr, std::string(text)});
  }
  void OnWait(pc::Nanos t, std::uint32_t ms) override {
    events.push_back({Event::Kind::kWait, t, static_cast<int>(ms), 0, 0, {}});
  }
  void OnKeyboardFlush(pc::Nanos t, int dropped) override {
    events.push_back({Event::Kind::kFlush, t, dropped, 0, 0, {}});
  }
  void OnKey(pc::Nanos t, std::uint16_t code, bool stored) override {
    // b is 1 for a key that was stored and 0 for one that was not.
    events.push_back({Event::Kind::kKey, t, code, stored ? 1 : 0, 0, {}});
  }
  void OnCtrlBreak(pc::Nanos t) override {
    events.push_back({Event::Kind::kBreak, t, 0, 0, 0, {}});
  }
  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override {
    events.push_back({Event::Kind::kOpl, t, reg, value, 0, {}});
  }
  void OnDos(pc::Nanos t, std::string_view op, std::string_view name, int result) override {
    // The operation and the name are joined by one space, and the result goes in a.
    events.push_back(
        {Event::Kind::kDos, t, result, 0, 0, std::string(op) + " " + std::string(name)});
  }
  void OnStandardOutput(pc::Nanos t, std::string_view bytes) override {
    events.push_back({Event::Kind::kStdout, t, 0, 0, 0, std::string(bytes)});
  }
  void OnExit(pc::Nanos t, int code) override {
    events.push_back({Event::Kind::kExit, t, code, 0, 0, {}});
  }

  // Returns copies in the order of recording, so the list stays valid if more events are appended
  // later.
  std::vector<Event> Of(Event::Kind kind) const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.kind == kind) out.push_back(e);
    }
    return out;
  }
  std::vector<Event> events;
};

// Milliseconds become nanoseconds, so 1.5 gives 1,500,000. The code has the BIOS layout, scan code
// in the high byte and ASCII in the low one; the default 0x3920 is the space bar.
inline pc::ScriptedKey KeyAt(double ms, std::uint16_t code = 0x3920) {
  return {static_cast<pc::Nanos>(ms * 1e6), code, false};
}
inline pc::ScriptedKey BreakAt(double ms) {
  return {static_cast<pc::Nanos>(ms * 1e6), 0, true};
}

// A file that cannot be opened gives an empty vector rather than an error, so callers must check
// for emptiness where it matters.
inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The built song module.
inline std::vector<std::uint8_t> BuiltSong() {
  return ReadFile(std::filesystem::path(HITAKEY_BINARY_DIR) / "talvor.hsc");
}

// A directory of its own for a run: the DOS current directory, holding the
// program's file (a stand-in image with the song appended).
struct Directory {
  Directory() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string of its
    // own.
    std::string pattern = (std::filesystem::temp_directory_path() / "hitakey-test-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    program = path / "HITAKEY.EXE";
    std::vector<std::uint8_t> image(3000, 0x90);
    image[0] = 'M';
    image[1] = 'Z';
    const std::vector<std::uint8_t> song = BuiltSong();
    // The song starts at offset 3000, right after the filler image.
    image.insert(image.end(), song.begin(), song.end());
    WriteFile(program, image);
  }
  ~Directory() {
    std::error_code ignored;
    // Owner rights are restored first, because a test may have made the folder read-only and its
    // entries could then not be removed. The error_code overloads keep the destructor from
    // throwing on file system errors.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
  std::filesystem::path program;
};

// A whole run of the program: machine, virtual clock, recorder.
struct MachineRun {
  explicit MachineRun(std::vector<pc::ScriptedKey> keys, pc::PowerOnState power_on = {},
                      bool record = true)
      : host(std::move(keys), 10 * 60 * pc::kNanosPerSecond), machine(host, power_on) {
    // With record false the event list stays empty, for runs that need only the screen or another
    // observer.
    if (record) machine.AddObserver(&recorder);
    machine.DosFiles().SetCurrentDirectory(directory.path.string());
    // Pairs the path the program sees under DOS with the real file in the scratch directory.
    machine.DosFiles().SetProgramPath("C:\\HITAKEY.EXE", directory.program.string());
  }
  int Start(void (*program)() = &ProgramMain) { return exit_code = machine.Run(program); }

  // Character and attribute at a 1-based place of display page 0.
  std::uint8_t CharAt(int column, int row) const {
    // Each cell takes two bytes, character then attribute, in rows of 80. Column 5 of row 2 is
    // cell 84, so its character is at byte 168 and its attribute at 169. Both places count from 1;
    // a zero would index outside the intended cell.
    return machine.Video().text[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
  }
  std::uint8_t AttrAt(int column, int row) const {
    return machine.Video().text[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
  }
  std::string RowText(int row) const {
    std::string s;
    // The result is always 80 characters long, trailing blanks included, so comparisons must allow
    // for the padding.
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(CharAt(c, row));
    return s;
  }

  // Members are built in this order and destroyed in reverse: the host has to exist before the
  // machine that is constructed from it, and the folder is removed only after the machine is gone.
  Directory directory;
  pc::VirtualHost host;
  pc::Machine machine;
  Recorder recorder;
  // Holds -1 until Start returns, so a run that never started does not look like a clean exit with
  // 0.
  int exit_code = -1;
};

}  // namespace test
