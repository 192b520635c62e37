// The modelled PC: the facilities a 1997 DOS program uses, and nothing more.
//
// The program calls the services below as it would call the BIOS and DOS:
// video (INT 10h), keyboard (INT 16h and the BIOS data area), waits (INT
// 15h), the interrupt vectors and flag, I/O ports and program end. A host
// front end switches the machine on, gives it time and keys through `Host`,
// and watches the screen and the events.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/adlib.h"
#include "pc/dos.h"
#include "pc/events.h"
#include "pc/heap.h"
#include "pc/host.h"
#include "pc/time.h"
#include "pc/video.h"

namespace pc {

// An interrupt vector: the handler and the data it works on. A null
// handler is the BIOS's own (an IRET for the user hooks 1Bh and 1Ch).
struct Vector {
  using Handler = void (*)(void* context);
  Handler handler = nullptr;
  void* context = nullptr;
  bool operator==(const Vector&) const = default;
};

inline constexpr std::uint8_t kCtrlBreakVector = 0x1B;
inline constexpr std::uint8_t kUserTimerVector = 0x1C;

// BIOS data area (segment 0040h) offsets used here.
inline constexpr std::uint16_t kBiosSegment = 0x0040;
inline constexpr std::uint16_t kKeyboardHead = 0x1A;  // next keystroke to take
inline constexpr std::uint16_t kKeyboardTail = 0x1C;  // where the next one goes
inline constexpr std::uint16_t kKeyboardBufferStart = 0x1E;
inline constexpr std::uint16_t kKeyboardBufferEnd = 0x3E;  // 16 words
inline constexpr std::uint16_t kTextSegment = 0xB800;
inline constexpr std::uint16_t kShiftState = 0x17;  // Shift, Ctrl, Alt held: bits 0-3

// Thrown by Machine::Terminate to unwind the program; Run catches it.
struct ProgramEnd {
  int exit_code = 0;
};

struct PowerOnState {
  // What the screen holds at power-on, as left by whatever ran before: a
  // terminal starts light grey on black.
  std::uint8_t fill_attribute = 0x07;
  std::uint8_t cursor_row = 0;
  std::uint8_t cursor_column = 0;
  // The memory DOS leaves the program's heap.
  std::uint32_t heap_bytes = kDefaultHeapBytes;
};

class Machine {
 public:
  explicit Machine(Host& host, PowerOnState power_on = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- Host side ---------------------------------------------------------
  // Runs `program` as the PC's one program; returns its exit code (or the
  // host's PowerOff code).
  int Run(void (*program)());
  void AddObserver(Observer* observer) { observers_.push_back(observer); }
  const VideoState& Video() const { return video_; }
  // Machine time: the host's clock, or later while I/O has kept the CPU busy
  // since the host last let time pass.
  Nanos Now() const { return host_.Now() > cpu_clock_ ? host_.Now() : cpu_clock_; }
  // The keyboard interrupt: a keystroke word (scan code high, character
  // low) goes into the BIOS queue, or is refused with a beep when it is full.
  void TypeKey(std::uint16_t code);
  // The Shift, Ctrl and Alt keys held as the keyboard handler keeps them in
  // the BIOS's shift state (0040:0017): bit 0 right Shift, 1 left Shift, 2
  // Ctrl, 3 Alt. A front end sets it with each keystroke it types: a
  // terminal knows the keys held only from the keystroke they came with.
  void SetShiftState(std::uint8_t flags) { bios_data_[kShiftState] = flags & 0x0F; }
  std::uint8_t ShiftState() const { return bios_data_[kShiftState] & 0x0F; }
  // Ctrl-Break: the BIOS empties the queue, stores a zero keystroke, sets
  // its break flag and raises INT 1Bh.
  void CtrlBreak();
  AdlibCard& Adlib() { return adlib_; }
  // True once the program has ended with a user hook still in the vector
  // table: on a real PC the next interrupt would jump into freed memory.
  bool HookOutlivedProgram() const { return hook_outlived_program_; }

  // ---- Video BIOS (INT 10h) -----------------------------------------------
  void VideoSetMode(std::uint8_t mode);                            // AH=00h
  std::uint8_t VideoGetMode() const { return video_.mode; }        // AH=0Fh
  void VideoSetCursorShape(std::uint8_t start, std::uint8_t end);  // AH=01h, CH and CL
  void VideoSetCursorPosition(std::uint8_t page, std::uint8_t row, std::uint8_t column);  // AH=02h
  void VideoGetCursorPosition(std::uint8_t page, std::uint8_t& row,
                              std::uint8_t& column) const;  // AH=03h
  // AH=08h: AH = attribute, AL = character at the cursor of `page`.
  std::uint16_t VideoReadCharAttr(std::uint8_t page) const;
  void VideoWriteDacBlock(int first, int count, const std::uint8_t* rgb);  // AX=1012h
  void VideoReadDacBlock(int first, int count, std::uint8_t* rgb) const;   // AX=1017h
  // Teletype bell (the console's byte 7).
  void Beep();

  // ---- Memory -----------------------------------------------------------
  // The colour text buffer at B800:0000, all 32 KiB of it.
  std::uint8_t* TextMemory() { return video_.text.data(); }
  // Words of the BIOS data area (segment 0040h).
  std::uint16_t PeekBiosWord(std::uint16_t offset) const;
  void PokeBiosWord(std::uint16_t offset, std::uint16_t value);

  // ---- Keyboard BIOS (INT 16h) ------------------------------------------
  bool KeyboardHasKey() const;      // AH=01h
  std::uint16_t KeyboardReadKey();  // AH=00h: waits for a keystroke

  // ---- CPU and interrupts ------------------------------------------------
  void DisableInterrupts() { interrupts_enabled_ = false; }  // CLI
  void EnableInterrupts();                                   // STI
  bool InterruptsEnabled() const { return interrupts_enabled_; }
  Vector GetVector(std::uint8_t number) const { return vectors_[number]; }
  void SetVector(std::uint8_t number, Vector vector) { vectors_[number] = vector; }
  // Calls the handler in vector `number`, as INT n or a chained jump does.
  void Interrupt(std::uint8_t number);

  // ---- Time ---------------------------------------------------------------
  // INT 15h AH=86h: returns after `microseconds`, while interrupts run.
  void BiosWait(std::uint32_t microseconds);
  // BIOS tick count at 0040:006Ch.
  std::uint32_t TickCount() const;

  // ---- I/O ports ----------------------------------------------------------
  // Each access takes one ISA bus cycle of machine time (kIoAccessNs).
  void Out(std::uint16_t port, std::uint8_t value);
  std::uint8_t In(std::uint16_t port);
  // `times` reads of the same port in a row, as a delay loop makes them;
  // returns the last value.
  std::uint8_t InRepeated(std::uint16_t port, int times);

  // ---- DOS (INT 21h) ---------------------------------------------------------
  Dos& DosFiles() { return dos_; }
  Heap& ProgramHeap() { return heap_; }
  // AH=35h and AH=25h: get and set an interrupt vector.
  Vector DosGetVector(std::uint8_t number);
  void DosSetVector(std::uint8_t number, Vector vector);

  // ---- DOS standard output (INT 21h AH=40h, handle 1) ----------------------
  // The host shows it once its own screen is given back.
  void DosWriteStandardOutput(std::string_view bytes);

  // ---- Program end (INT 21h AH=4Ch) ---------------------------------------
  [[noreturn]] void Terminate(std::uint8_t exit_code);

  // Lets the console's own writes be traced as writes, not as bytes.
  void NoteConsoleWrite(int column, int row, std::uint8_t attr, std::string_view text);
  // For the DOS layer: report a service and its result.
  void NoteDos(std::string_view op, std::string_view name, int result);

 private:
  void AdvanceTo(Nanos deadline);
  void SetBiosWord(std::uint16_t offset, std::uint16_t value);
  void TimerInterrupt();
  void DeliverPending();
  template <typename F>
  void Notify(F&& f) {
    for (Observer* o : observers_) f(*o);
  }
  int QueuedKeys() const;

  Host& host_;
  PowerOnState power_on_;
  VideoState video_{};
  std::array<std::uint8_t, 256> bios_data_{};
  std::array<Vector, 256> vectors_{};
  std::array<Vector, 256> vectors_at_start_{};
  bool interrupts_enabled_ = true;
  bool timer_pending_ = false;
  bool hook_outlived_program_ = false;
  std::int64_t ticks_passed_ = 0;
  Nanos cpu_clock_ = 0;
  AdlibCard adlib_;
  Dos dos_{*this};
  Heap heap_;
  std::vector<Observer*> observers_;
};

// The machine the running program is on (set by Machine::Run).
Machine& ThePC();

}  // namespace pc
