// DOSBox Raw OPL captures: timed OPL register writes in a file.
//
// Version 2.0 (written and read), all numbers little-endian:
//   0   8 bytes  "DBRAWOPL"
//   8   u16      version major, 2
//   10  u16      version minor, 0
//   12  u32      length in pairs: every (code, value) pair after the codemap, delays included
//   16  u32      length in milliseconds: the sum of all delays
//   20  u8       hardware type: 0 OPL2, 1 dual OPL2, 2 OPL3
//   21  u8       format: 0 interleaved (code, value pairs)
//   22  u8       compression: 0 none
//   23  u8       short delay code: the pair waits value + 1 ms (1-256)
//   24  u8       long delay code: the pair waits (value + 1) x 256 ms
//   25  u8       codemap length, at most 128
//   26  codemap: the register written by each code 0 to length - 1
//   then the pairs. A code other than the two delay codes writes register
//   codemap[code & 7Fh]; bit 7 selects the second bank (OPL3) or the second
//   chip (dual OPL2), so a register has one code in both.
//
// Version 0.1 (read only):
//   0   8 bytes  "DBRAWOPL"
//   8   u16 0, u16 1
//   12  u32      length in milliseconds
//   16  u32      length of the data in bytes
//   20  u32      hardware type: 0 OPL2, 1 OPL3, 2 dual OPL2. Early writers
//                stored it in one byte; then bytes 21-23 are the data's first
//                bytes, and when any of them is not 0 the field is taken as
//                one byte long (a one-byte field followed by three zero data
//                bytes cannot be told apart and is read as four bytes).
//   then the data, a stream of commands: 00h n: wait n + 1 ms; 01h lo hi: wait
//   (hi x 256 + lo) + 1 ms; 02h: the writes that follow go to the first bank
//   or chip (where the data starts); 03h: to the second; 04h reg value:
//   write a register numbered 00h-04h; any other byte is a register, and the
//   next byte its value.
//
// Note that the hardware types 1 and 2 swap meaning between the versions.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace dro {

enum class Hardware : std::uint8_t { kOpl2, kDualOpl2, kOpl3 };

// The first 8 bytes of every capture of both versions.
inline constexpr std::array<std::uint8_t, 8> kSignature = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
// Whether `bytes` start with the signature.
inline bool HasSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

struct Event {
  std::uint64_t time_ms = 0;  // from the start of the capture
  std::uint8_t chip = 0;      // 0, or 1 for the second chip of a dual OPL2 or an OPL3
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
  bool operator==(const Event&) const = default;
  // The register as a 9-bit number: 100h-1FFh for the second bank or chip.
  std::uint16_t reg9() const { return static_cast<std::uint16_t>(chip << 8 | reg); }
};

struct Capture {
  std::uint16_t version_major = 0;
  std::uint16_t version_minor = 0;
  Hardware hardware = Hardware::kOpl2;
  std::uint32_t length_ms = 0;  // as the header gives it
  std::vector<Event> events;
};

struct ReadResult {
  Capture capture;
  std::string error;  // empty when the file was read, else a one-line reason
  bool ok() const { return error.empty(); }
};

// Reads a version 0.1 or 2.0 capture held whole in memory.
ReadResult Read(std::span<const std::uint8_t> file);

// Where a StreamReader takes its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `count` bytes into `into`; 0 at the end (or on an error).
  virtual std::size_t ReadSome(std::uint8_t* into, std::size_t count) = 0;
  // Whether the end came from a read error rather than the end of the data.
  virtual bool Failed() const { return false; }
};

// A file read in pieces (the caller's, open for reading).
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::size_t ReadSome(std::uint8_t* into, std::size_t count) override;
  bool Failed() const override { return std::ferror(file_) != 0; }

 private:
  std::FILE* file_;
};

// Bytes held in memory (the caller's, kept while they are read).
class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t ReadSome(std::uint8_t* into, std::size_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Reads a version 0.1 or 2.0 capture as it goes: the header first, then one
// write at a time, in a buffer of a fixed size, so memory stays the same
// however long the capture is. The times are those of the delays in the
// data; the header's length is kept, never trusted.
class StreamReader {
 public:
  // Reads the header; error() says when it is not a capture this reads.
  explicit StreamReader(ByteSource& source);
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }
  // Version, hardware and the header's length; no events.
  const Capture& header() const { return header_; }
  // The next write, in data order. False at the end of the data, or on an
  // error (error() then says why).
  bool Next(Event& event);
  // The time the data has reached: every delay read so far.
  std::uint64_t time_ms() const { return now_ms_; }

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  // Makes `count` bytes available at the read position, or as many as the
  // source still has; returns how many are there.
  std::size_t Fill(std::size_t count);
  bool Fail(std::string reason);
  void ReadHeader();
  void ReadV2Header();
  void ReadV1Header();
  bool NextV2(Event& event);
  bool NextV1(Event& event);

  ByteSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;   // read position in buffer_
  std::size_t end_ = 0;  // bytes held in buffer_
  bool source_done_ = false;
  Capture header_;
  std::string error_;
  bool done_ = false;
  std::uint64_t now_ms_ = 0;
  // Version 2.0.
  std::uint32_t pairs_left_ = 0;
  std::uint32_t pair_count_ = 0;
  std::uint8_t short_code_ = 0;
  std::uint8_t long_code_ = 0;
  std::vector<std::uint8_t> codemap_;
  // Version 0.1.
  std::uint32_t data_bytes_ = 0;
  std::uint32_t data_read_ = 0;
  std::uint8_t chip_ = 0;
};

// Writes a version 2.0 capture (of an OPL2, unless another hardware type is
// named): interleaved pairs, no compression, a codemap of the registers
// written in the order of their first write (a register of the second bank
// or chip shares the code of its first-bank twin, with bit 7 set), the short
// delay code just after the codemap and the long delay code after that.
class Writer {
 public:
  explicit Writer(Hardware hardware = Hardware::kOpl2) : hardware_(hardware) {}

  // The most registers one capture can name: codes 0-127, less the two delay codes.
  static constexpr std::size_t kMaxRegisters = 126;

  // Adds a write of 9-bit register `reg` (100h-1FFh: the second bank or
  // chip) at `time_ms` from the start of the capture. Returns false and keeps
  // the capture as it was when the register has more than 9 bits, when the
  // time is earlier than the last write's, when a 127th distinct register
  // number (reg & FFh) is written, when the capture would pass the header's
  // 32-bit counts, or after Finish; error() then says why.
  bool Add(std::uint64_t time_ms, std::uint16_t reg, std::uint8_t value);

  // The capture's file image. When `end_ms` is later than the last write, a
  // delay up to `end_ms` ends the capture, so its length covers the whole time.
  // No write can be added afterwards.
  std::vector<std::uint8_t> Finish(std::uint64_t end_ms);

  const std::string& error() const { return error_; }
  std::size_t pairs() const { return pairs_.size(); }

 private:
  // Codes that stand for a delay until Finish knows the codemap's length.
  static constexpr std::uint8_t kShortDelayMark = 0xFE;
  static constexpr std::uint8_t kLongDelayMark = 0xFF;

  bool Fail(std::string reason);
  bool AddDelay(std::uint64_t delay_ms);

  Hardware hardware_ = Hardware::kOpl2;
  std::array<std::int16_t, 256> code_of_register_ = MakeUnassigned();
  std::vector<std::uint8_t> codemap_;
  std::vector<std::array<std::uint8_t, 2>> pairs_;
  std::uint64_t now_ms_ = 0;
  bool finished_ = false;
  std::string error_;

  static constexpr std::array<std::int16_t, 256> MakeUnassigned() {
    std::array<std::int16_t, 256> codes{};
    codes.fill(-1);
    return codes;
  }
};

}  // namespace dro
