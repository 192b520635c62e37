/*
 * Turns a RAW capture into timed register writes in two walks over the same byte pairs. Read
 * checks the header, then walks the data once to total its time, pick the board and find where it
 * ends. Player walks it again on demand, handing out one write per call. Both take their pairs
 * from Decode and stop by the data end that Read found, so they agree on what each pair means.
 */
#include "raw/raw.h"

#include <algorithm>
#include <array>
#include <span>

#include "pc/cp437.h"
#include "pc/little_endian.h"
#include "pc/sample_clock.h"
#include "pc/time.h"

namespace raw {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {'R', 'A', 'W', 'A', 'D', 'A', 'T', 'A'};
constexpr std::size_t kHeaderBytes = 10;
constexpr std::uint8_t kDelayRegister = 0x00;
constexpr std::uint8_t kControl = 0x02;
constexpr std::uint8_t kClockChange = 0x00;
constexpr std::uint8_t kSelectSet0 = 0x01;
constexpr std::uint8_t kSelectSet1 = 0x02;
constexpr std::uint8_t kEndMark = 0xFF;

std::uint32_t Divisor(std::uint16_t word) {
  return word == 0 ? static_cast<std::uint32_t>(pc::kPitDivisor) : word;
}

// One pair as the data reads it.
struct Pair {
  enum class Type { kWrite, kDelay, kClock, kSelect, kBadSelect, kNothing, kEnd };
  Type type = Type::kNothing;
  std::size_t length = 2;    // bytes, the divisor's pair included
  std::uint32_t amount = 0;  // ticks of a delay, the new divisor, the selected set (0, 1)
};

// Needs a whole pair at `at`. Callers advance by `length`, 2 or 4, which keeps them on pair
// boundaries up to `end`.
Pair Decode(std::span<const std::uint8_t> d, std::size_t at, std::size_t end) {
  using T = Pair::Type;
  const std::uint8_t value = d[at];
  const std::uint8_t reg = d[at + 1];
  if (reg == kDelayRegister) return {T::kDelay, 2, value == 0 ? 256u : value};
  if (reg == kEndMark) return {value == kEndMark ? T::kEnd : T::kNothing, 2, 0};
  if (reg != kControl) return {T::kWrite, 2, 0};
  if (value == kClockChange) {
    if (end - at < 4) return {T::kEnd, 2, 0};  // no divisor after it: the data ends there
    return {T::kClock, 4, Divisor(pc::ReadLe16(&d[at + 2]))};
  }
  if (value == kSelectSet0 || value == kSelectSet1) {
    return {T::kSelect, 2, value == kSelectSet1 ? 1u : 0u};
  }
  return {T::kBadSelect, 2, 0};
}

// Without the leading 1Ah the tag stays empty. Author and description are tested separately, so a
// missing author does not hide the description.
void ReadTag(std::span<const std::uint8_t> d, std::size_t at, Tag& tag) {
  if (at >= d.size() || d[at] != 0x1A) return;
  ++at;
  tag.title = pc::Cp437Field(d, at);
  if (at < d.size() && d[at] == 0x1B) tag.author = pc::Cp437Field(d, ++at);
  if (at < d.size() && d[at] == 0x1C) tag.description = pc::Cp437Field(d, ++at);
}

}  // namespace

std::string Read(std::vector<std::uint8_t> bytes, File& file) {
  file = {};
  if (bytes.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    return "not a RAW capture: no RAWADATA signature";
  }
  if (bytes.size() < kHeaderBytes) return "RAW: shorter than its 10-byte header";
  if (bytes.size() < kHeaderBytes + 2) return "RAW: no data after the 10-byte header";
  const std::span<const std::uint8_t> d(bytes);
  // Drops an odd last byte: 15 bytes leave 5 after the header, so the end is 14 and Decode never
  // reads half a pair.
  const std::size_t end = bytes.size() - (bytes.size() - kHeaderBytes) % 2;
  std::uint32_t divisor = Divisor(pc::ReadLe16(&d[8]));
  std::uint32_t set = 0;
  bool bad_select = false;
  std::size_t at = kHeaderBytes;
  bool ended = false;
  while (at < end) {
    const Pair p = Decode(d, at, end);
    if (p.type == Pair::Type::kEnd) {
      // Decode also reports an end for a clock change cut off before its divisor. That pair's
      // value is 00h, so only a real end mark lets the tag be read.
      ended = at + 2 <= end && d[at] == kEndMark;
      break;
    }
    switch (p.type) {
      case Pair::Type::kDelay:
        // Uses the divisor in force at this delay; a later clock change leaves counts already
        // added alone.
        file.counts += std::uint64_t{p.amount} * divisor;
        break;
      case Pair::Type::kClock:
        divisor = p.amount;
        break;
      case Pair::Type::kSelect:
        set = p.amount;
        break;
      case Pair::Type::kBadSelect:
        if (!bad_select)
          file.warnings.push_back("RAW: chip select values other than 1 and 2 are ignored");
        bad_select = true;
        break;
      case Pair::Type::kWrite:
        // Selecting set 1 is not enough: the board changes only when a write follows while it is
        // selected.
        if (set == 1) file.board = opl::BoardType::kOpl3;
        break;
      default:
        break;
    }
    at += p.length;
  }
  file.data_end = at;
  if (ended) ReadTag(d, at + 2, file.tag);
  // Moved last, because `d` views these bytes until the tag is read.
  file.bytes = std::move(bytes);
  return {};
}

// An empty File, as a refused Read leaves it, gives divisor 0 and a data end of 0, so Next yields
// just the opening write.
Player::Player(const File& file)
    : file_(file),
      at_(kHeaderBytes),
      divisor_(file.bytes.size() >= kHeaderBytes ? Divisor(pc::ReadLe16(&file.bytes[8])) : 0) {}

// Position, time, divisor and set carry over between calls. False means the next write is later
// than `until` or none is left; `write.time` may have changed even then.
bool Player::Next(hsc::TimedWrite& write, pc::Nanos until) {
  if (!started_) {
    if (until < 0) return false;
    started_ = true;
    write = {0, 0x01, 0x20};
    return true;
  }
  const std::span<const std::uint8_t> d(file_.bytes);
  while (at_ < file_.data_end) {
    const Pair p = Decode(d, at_, file_.data_end);
    const std::size_t at = at_;
    at_ += p.length;
    switch (p.type) {
      case Pair::Type::kDelay:
        counts_ += std::uint64_t{p.amount} * divisor_;
        break;
      case Pair::Type::kClock:
        divisor_ = p.amount;
        break;
      case Pair::Type::kSelect:
        // Set 1 becomes 100h, so register 20h goes out as 120h.
        set_ = static_cast<std::uint16_t>(p.amount << 8);
        break;
      case Pair::Type::kWrite:
        write.time = pc::DueTime(counts_, pc::kPitHz, {});
        if (write.time > until) {
          // Steps back over the write pair alone. The delays before it are already in `counts_`
          // and must not be added twice.
          at_ = at;  // it stays the next write
          return false;
        }
        write.reg = static_cast<std::uint16_t>(set_ | d[at + 1]);
        write.value = d[at];
        return true;
      default:
        break;
    }
  }
  return false;
}

// Converts the total the same way Next converts its running count, so the end never falls before
// the last write.
pc::Nanos EndTime(const File& file) {
  return pc::DueTime(file.counts, pc::kPitHz, {});
}

}  // namespace raw
