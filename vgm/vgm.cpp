/*
 * Reads a VGM log of OPL register writes and hands it out as timed writes for one board. Read runs
 * a Reader, which takes chips, board, routes and rate from the header and then walks the commands
 * once to find the data's end, its length and its loop. Faults that prevent playing return a
 * reason and empty the File; lesser ones become warnings. Player::Next walks the same bytes with
 * the same Decode and relies on that first walk: up to data_end the commands are known to be
 * defined and whole. Time is kept as a count of samples and turned into nanoseconds by
 * pc::DueTime.
 */
#include "vgm/vgm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pc/little_endian.h"
#include "pc/utf8.h"

namespace vgm {
namespace {

constexpr std::size_t kHeaderBytes = 0x40;
// The offset fields below count from their own position in the file: a data offset of 0Ch stored
// at 34h means 40h.
constexpr std::uint32_t kEofField = 0x04;
constexpr std::uint32_t kVersionField = 0x08;
constexpr std::uint32_t kGd3Field = 0x14;
constexpr std::uint32_t kLoopField = 0x1C;
constexpr std::uint32_t kDataField = 0x34;
// YM3812, YM3526, Y8950 and YMF262 clocks, in the order of ChipKind.
constexpr std::uint32_t kOplClockFields = 0x50;
// The top two bits of a clock field are flags, so they are masked off before a clock is used or a
// zero is taken to mean that the chip is absent.
constexpr std::uint32_t kClockMask = 0x3FFF'FFFF;
constexpr std::uint32_t kSecondChip = 1u << 30;
constexpr std::uint32_t kHardPanned = 1u << 31;
// Versions (BCD) that brought the fields read here.
constexpr std::uint32_t kV150 = 0x150;
constexpr std::uint32_t kV151 = 0x151;
constexpr std::uint32_t kV160 = 0x160;
// The newest rules applied here; a file with a higher version is read as this one.
constexpr std::uint32_t kV171 = 0x171;
// A clock this close to the typical one plays at 49,716 Hz: 0.1%.
constexpr double kTypicalClockSpan = 0.001;
// A chip's own rate is resampled from 1/8 to 4 times the typical rate; a
// clock outside that plays at the typical rate.
constexpr double kLowestOwnRate = 0.125;
constexpr double kHighestOwnRate = 4.0;

// The header's other chips that have names where their clocks are, for the
// line saying they are not played (other fields are unnamed).
struct OtherChip {
  std::uint32_t field;
  std::uint32_t since;  // version
  const char* name;
};
constexpr std::array<OtherChip, 10> kOtherChips = {{
    {0x0C, 0x100, "SN76489"},
    {0x10, 0x100, "YM2413"},
    {0x2C, 0x110, "YM2612"},
    {0x30, 0x110, "YM2151"},
    {0x60, kV151, "YMF278B"},
    {0x64, kV151, "YMF271"},
    {0x68, kV151, "YMZ280B"},
    {0x6C, kV151, "RF5C164"},
    {0x70, kV151, "PWM"},
    {0x74, kV151, "AY8910"},
}};

// The write commands: chip kind and which of two chips (or YMF262 bank).
struct WriteCommand {
  std::uint8_t code;
  ChipKind kind;
  // For the YMF262, 0 and 1 are the two banks of the first chip, 2 and 3 those of a second.
  int which;
};
constexpr std::array<WriteCommand, 10> kWriteCommands = {{
    {0x5A, ChipKind::kYm3812, 0},
    {0x5B, ChipKind::kYm3526, 0},
    {0x5C, ChipKind::kY8950, 0},
    {0x5E, ChipKind::kYmf262, 0},
    {0x5F, ChipKind::kYmf262, 1},
    {0xAA, ChipKind::kYm3812, 1},
    {0xAB, ChipKind::kYm3526, 1},
    {0xAC, ChipKind::kY8950, 1},
    {0xAE, ChipKind::kYmf262, 2},
    {0xAF, ChipKind::kYmf262, 3},
}};

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right so that the positions still to come do not shift: 1234567 becomes
  // 1234,567 and then 1,234,567. The index is signed because it goes below zero for fewer than
  // three digits.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

// One command as the length table reads it.
struct Command {
  // The last two kinds have no usable length, so the walk cannot find the command after them and
  // ReadCommands gives up.
  enum class Type { kWrite, kWait, kEnd, kSkip, kUndefined, kBadBlock };
  Type type = Type::kSkip;
  std::size_t length = 1;
  std::uint32_t wait = 0;
};

// The command at `at` (below `end`). Its length may run past `end`; the
// caller checks.
Command Decode(std::span<const std::uint8_t> d, std::size_t at, std::size_t end,
               std::uint32_t version) {
  using T = Command::Type;
  const std::uint8_t c = d[at];
  // Operands past the end read as 0, so a command that is cut off can be decoded without leaving
  // the data; its length then shows the caller that it is cut.
  const auto operand = [&](std::size_t i) -> std::uint8_t { return at + i < end ? d[at + i] : 0; };
  switch (c) {
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5E:
    case 0x5F:
    case 0xAA:
    case 0xAB:
    case 0xAC:
    case 0xAE:
    case 0xAF:
      return {T::kWrite, 3, 0};
    case 0x61:
      // The operand is little-endian: 61h 10h 27h waits 2710h = 10,000 samples.
      return {T::kWait, 3, static_cast<std::uint32_t>(operand(1) | operand(2) << 8)};
    case 0x62:
      // One frame at 60 Hz: 44,100 / 60 samples. The next command is one at 50 Hz: 44,100 / 50.
      return {T::kWait, 1, 735};
    case 0x63:
      return {T::kWait, 1, 882};
    case 0x66:
      return {T::kEnd, 1, 0};
    case 0x67: {
      // If the data ends right after 67h, this test is passed over: the length of at least 7 then
      // makes the caller report a cut command, not a bad block.
      if (at + 1 < end && operand(1) != 0x66) return {T::kBadBlock, 2, 0};
      const std::uint32_t size = (operand(3) | operand(4) << 8 | operand(5) << 16 |
                                  static_cast<std::uint32_t>(operand(6)) << 24) &
                                 0x7FFF'FFFF;
      // Seven bytes come before the block's contents: the command, 66h, a type and four of size. A
      // block of 16 bytes is thus 23 long. Bit 31 of the size field is left out of the length.
      return {T::kSkip, 7 + static_cast<std::size_t>(size), 0};
    }
    case 0x68:
      return {T::kSkip, 12, 0};
    case 0x90:
    case 0x91:
    case 0x95:
      return {T::kSkip, 5, 0};
    case 0x92:
      return {T::kSkip, 6, 0};
    case 0x93:
      return {T::kSkip, 11, 0};
    case 0x94:
      return {T::kSkip, 2, 0};
    default:
      break;
  }
  // These waits count from one, 70h being 1 sample and 7Fh 16, while 80h-8Fh wait 0 to 15.
  if (c >= 0x70 && c <= 0x7F) return {T::kWait, 1, static_cast<std::uint32_t>((c & 0x0F) + 1)};
  if (c >= 0x80 && c <= 0x8F) return {T::kWait, 1, static_cast<std::uint32_t>(c & 0x0F)};
  if ((c >= 0x30 && c <= 0x3F) || c == 0x4F || c == 0x50) return {T::kSkip, 2, 0};
  // The operand count depends on the file's version. A wrong length here would put the walk out of
  // step and make operands look like commands.
  if (c >= 0x40 && c <= 0x4E) return {T::kSkip, version >= kV160 ? 3u : 2u, 0};
  if ((c >= 0x51 && c <= 0x59) || c == 0x5D || (c >= 0xA0 && c <= 0xA9) || c == 0xAD ||
      (c >= 0xB0 && c <= 0xBF)) {
    return {T::kSkip, 3, 0};
  }
  if (c >= 0xC0 && c <= 0xDF) return {T::kSkip, 4, 0};
  if (c >= 0xE0) return {T::kSkip, 5, 0};
  return {T::kUndefined, 1, 0};  // 00h-2Fh, 60h, 64h, 65h, 69h-6Fh, 96h-9Fh
}

// A command of another chip than the OPL family's (the header may name it).
bool IsOtherChipWrite(std::uint8_t c) {
  return (c >= 0x30 && c <= 0x59) || c == 0x5D || (c >= 0xA0 && c <= 0xA9) || c == 0xAD ||
         c >= 0xB0;
}

// The header as the two rules read it: fields of later versions and bytes
// at or after the data start are 0.
class Header {
 public:
  Header(std::span<const std::uint8_t> d, std::uint32_t version, std::size_t data_start)
      : d_(d), version_(version), data_start_(data_start) {}
  std::uint32_t U32(std::uint32_t field, std::uint32_t since) const {
    if (version_ < since) return 0;
    std::uint32_t value = 0;
    // Tested byte by byte, so a field that straddles the data start keeps the bytes in front of
    // it. With data starting at 40h, the clocks at 50h read as 0 and command bytes are not taken
    // for chips.
    for (std::uint32_t i = 0; i < 4; ++i) {
      const std::size_t at = field + i;
      if (at < data_start_ && at < d_.size()) value |= static_cast<std::uint32_t>(d_[at]) << 8 * i;
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> d_;
  std::uint32_t version_;
  std::size_t data_start_;
};

// UTF-16LE strings ended by 0000h, from `at` up to `end`.
void ReadTagStrings(std::span<const std::uint8_t> d, std::size_t at, std::size_t end, Tag& tag) {
  std::size_t field = 0;
  std::string* out = &tag.fields[0];
  const auto unit = [&](std::size_t i) { return pc::ReadLe16(&d[i]); };
  // An odd last byte is dropped, strings that are missing stay empty, and strings after the last
  // field are not read.
  while (at + 2 <= end && field < Tag::kFieldCount) {
    const char32_t u = unit(at);
    at += 2;
    if (u == 0) {
      // Moved on only while a field is left, so the pointer does not step outside the array.
      if (++field < Tag::kFieldCount) out = &tag.fields[field];
      continue;
    }
    char32_t code_point = u;
    // Two surrogates make one character: D83Dh DE00h gives 10000h + F400h + 200h = U+1F600. A
    // surrogate without its partner becomes U+FFFD, and the unit after it is read on its own.
    if (u >= 0xD800 && u <= 0xDBFF && at + 2 <= end && unit(at) >= 0xDC00 && unit(at) <= 0xDFFF) {
      code_point = 0x10000 + ((u - 0xD800) << 10) + (unit(at) - 0xDC00);
      at += 2;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      code_point = 0xFFFD;
    }
    pc::AppendUtf8(*out, code_point);
  }
}

// Reads the GD3 tag at `at` (in the file); false when it is not one.
bool ReadTag(std::span<const std::uint8_t> d, std::size_t at, Tag& tag) {
  static constexpr std::array<std::uint8_t, 4> kSignature = {'G', 'd', '3', ' '};
  // The first test must come first, or the unsigned subtraction would wrap. Twelve bytes are
  // needed up to the strings, with their length in the last four.
  if (at > d.size() || d.size() - at < 12) return false;
  if (!std::equal(kSignature.begin(), kSignature.end(),
                  d.begin() + static_cast<std::ptrdiff_t>(at)))
    return false;
  // Held in 64 bits so that adding the start cannot wrap; a length that runs past the file is cut
  // to the file's end.
  const std::uint64_t count = pc::ReadLe32(&d[at + 8]);
  const std::size_t start = at + 12;
  const std::size_t end =
      static_cast<std::size_t>(std::min<std::uint64_t>(d.size(), start + count));
  ReadTagStrings(d, start, end, tag);
  return true;
}

// The rate for a clock, or false for one outside the resampled span.
bool OwnRate(ChipKind kind, std::uint32_t clock_hz, pc::SampleRate& rate) {
  // The chip puts out one sample for this many clocks.
  const std::uint64_t divider = kind == ChipKind::kYmf262 ? 288 : 72;
  const double ratio = static_cast<double>(clock_hz) / TypicalClock(kind);
  if (ratio < kLowestOwnRate || ratio > kHighestOwnRate) return false;
  // Euclid's algorithm, leaving the greatest common divisor in a. The rate stays an exact fraction
  // in lowest terms: 4,000,000 / 72 has the divisor 8 and becomes 500,000 / 9, about 55,556 Hz.
  std::uint64_t a = clock_hz;
  std::uint64_t b = divider;
  while (b != 0) {
    const std::uint64_t r = a % b;
    a = b;
    b = r;
  }
  rate = {clock_hz / a, divider / a};
  return true;
}

class Reader {
 public:
  // The span looks into the File's own bytes, so these must be in place before the Reader is made
  // and must not be replaced while it runs.
  Reader(File& f) : f_(f), d_(f.bytes) {}
  std::string Run();

 private:
  std::string ReadHeader();
  std::string ChooseChips(const Header& h);
  void SetRoutes(const std::array<std::uint32_t, 4>& clocks);
  void ChooseRate();
  std::string ReadCommands();
  void Warn(std::string line) { f_.warnings.push_back("VGM: " + std::move(line)); }

  File& f_;
  std::span<const std::uint8_t> d_;
  std::size_t file_end_ = 0;
  // Means something only while tag_ok_ is true.
  std::size_t tag_at_ = 0;
  bool tag_ok_ = false;
  // From the start of the file; 0 stands for no loop.
  std::uint64_t loop_at_ = 0;
  // The warning for each write command whose writes are skipped; empty:
  // none or said already.
  std::array<std::string, 256> skip_warning_;
  bool other_chips_named_ = false;  // a line says which other chips are not played
};

std::string Reader::Run() {
  // The header has to come first: the command walk uses the end, tag, loop and skip warnings it
  // sets.
  if (std::string reason = ReadHeader(); !reason.empty()) return reason;
  return ReadCommands();
}

std::string Reader::ReadHeader() {
  static constexpr std::array<std::uint8_t, 4> kSignature = {'V', 'g', 'm', ' '};
  if (d_.size() < 4 || !std::equal(kSignature.begin(), kSignature.end(), d_.begin()))
    return "not a VGM file: no 'Vgm ' signature";
  if (d_.size() < kHeaderBytes) return "VGM: shorter than the 64-byte header";
  // The File keeps the version as written; the capped copy decides which rules apply.
  f_.version = pc::ReadLe32(&d_[kVersionField]);
  const std::uint32_t version = std::min(f_.version, kV171);
  std::uint64_t data_start = kHeaderBytes;
  if (version >= kV150) {
    // An offset of 0, like a version before 1.50, leaves the data right after the 64-byte header.
    if (const std::uint32_t offset = pc::ReadLe32(&d_[kDataField]); offset != 0)
      data_start = kDataField + std::uint64_t{offset};
  }
  // The sum is 64 bits wide, so a huge offset cannot wrap back into range. An offset of 0Bh gives
  // 3Fh and is refused; 0Ch gives 40h and is accepted.
  if (data_start < kHeaderBytes) return "VGM: the data offset points into the 64-byte header";
  if (data_start >= d_.size()) return "VGM: the data offset points past the end of the file";
  f_.data_start = static_cast<std::size_t>(data_start);
  const Header h(d_, version, f_.data_start);
  if (std::string reason = ChooseChips(h); !reason.empty()) return reason;

  // The end of the data: the file's end, the end-of-file field's, the tag.
  file_end_ = d_.size();
  // The field does not count the 4 bytes in front of it: a file of 1,000 bytes stores 996.
  if (const std::uint64_t eof = std::uint64_t{h.U32(kEofField, 0x100)} + 4; eof != d_.size()) {
    if (eof < d_.size()) {
      Warn("the end-of-file field says " + Grouped(eof) + " bytes, the file has " +
           Grouped(d_.size()) + "; the data ends there");
      // An end in front of the data is raised to the data start, so the command walk gets an empty
      // range instead of one that runs backwards.
      file_end_ = static_cast<std::size_t>(std::max<std::uint64_t>(eof, f_.data_start));
    } else {
      Warn("the end-of-file field says " + Grouped(eof) + " bytes, more than the file's " +
           Grouped(d_.size()));
    }
  }
  if (const std::uint32_t gd3 = h.U32(kGd3Field, 0x100); gd3 != 0) {
    const std::uint64_t at = kGd3Field + std::uint64_t{gd3};
    tag_ok_ = at < d_.size() && ReadTag(d_, static_cast<std::size_t>(at), f_.tag);
    if (!tag_ok_) {
      f_.tag = {};
      Warn(at < d_.size() ? "no GD3 tag where the header points; no tag shown"
                          : "the GD3 tag offset points past the end of the file; no tag shown");
    } else {
      tag_at_ = static_cast<std::size_t>(at);
    }
  }
  if (const std::uint32_t loop = h.U32(kLoopField, 0x100); loop != 0)
    loop_at_ = kLoopField + std::uint64_t{loop};
  return {};
}

std::string Reader::ChooseChips(const Header& h) {
  std::array<std::uint32_t, 4> clocks{};
  for (std::size_t i = 0; i < clocks.size(); ++i)
    clocks[i] = h.U32(kOplClockFields + 4 * static_cast<std::uint32_t>(i), kV151);
  const auto hz = [&](ChipKind k) { return clocks[static_cast<std::size_t>(k)] & kClockMask; };
  const auto two = [&](ChipKind k) {
    return (clocks[static_cast<std::size_t>(k)] & kSecondChip) != 0;
  };
  // A YMF262 takes the whole board. Chips of the OPL2 class declared beside it are left out, and
  // SetRoutes warns about them.
  if (hz(ChipKind::kYmf262) != 0) {
    if (two(ChipKind::kYmf262)) return "VGM: two YMF262s; the player has one OPL3";
    f_.board = opl::BoardType::kOpl3;
    f_.chips = {ChipKind::kYmf262};
    f_.clock_hz = hz(ChipKind::kYmf262);
  } else {
    // The order of this list fixes the banks: SetRoutes uses a chip's place in f_.chips as its
    // bank. The first chip also gives the clock at which both are played.
    for (ChipKind k : {ChipKind::kYm3812, ChipKind::kYm3526, ChipKind::kY8950}) {
      if (hz(k) == 0) continue;
      f_.chips.push_back(k);
      if (two(k)) f_.chips.push_back(k);
    }
    if (f_.chips.empty()) return "VGM: no YM3812, YM3526, Y8950 or YMF262 in the header";
    // The three kinds, each with a second chip, could add up to six.
    if (f_.chips.size() > 2) return "VGM: more than two OPL2-class chips";
    f_.board = f_.chips.size() == 2 ? opl::BoardType::kDualOpl2 : opl::BoardType::kOpl2;
    f_.clock_hz = hz(f_.chips[0]);
    const std::uint32_t ym3812 = clocks[static_cast<std::size_t>(ChipKind::kYm3812)];
    // The panning flag is heeded only for a pair of YM3812s that the second-chip flag declares.
    f_.hard_panned = f_.chips.size() == 2 && f_.chips[0] == ChipKind::kYm3812 &&
                     f_.chips[1] == ChipKind::kYm3812 && (ym3812 & kSecondChip) != 0 &&
                     (ym3812 & kHardPanned) != 0;
    // Two chips of one kind share a clock field, so only a mixed pair can disagree.
    if (f_.chips.size() == 2 && f_.chips[0] != f_.chips[1] && hz(f_.chips[1]) != f_.clock_hz) {
      Warn(std::string("the ") + ChipName(f_.chips[1]) + " runs at " + Grouped(hz(f_.chips[1])) +
           " Hz in the file; played at the " + ChipName(f_.chips[0]) + "'s " +
           Grouped(f_.clock_hz) + " Hz");
    }
  }
  // Needs the board and the chip list chosen above; ChooseRate needs the list and the clock.
  SetRoutes(clocks);
  ChooseRate();
  for (const OtherChip& other : kOtherChips) {
    if ((h.U32(other.field, other.since) & kClockMask) != 0) {
      Warn(std::string("the ") + other.name + " part is not played");
      other_chips_named_ = true;
    }
  }
  return {};
}

void Reader::SetRoutes(const std::array<std::uint32_t, 4>& clocks) {
  const auto declared = [&](ChipKind k) {
    return (clocks[static_cast<std::size_t>(k)] & kClockMask) != 0;
  };
  std::array<bool, 4> said{};  // a YMF262 file's OPL2-class kinds, said once each
  for (const WriteCommand& w : kWriteCommands) {
    Route& route = f_.routes[w.code];
    route.kind = w.kind;
    if (f_.board == opl::BoardType::kOpl3) {
      // The first chip's two commands give the bank directly; those of a second chip get none.
      if (w.kind == ChipKind::kYmf262 && w.which < 2)
        route.bank = static_cast<std::int8_t>(w.which);
    } else {
      // The playing chip this command names: its kind's first or second.
      int seen = 0;
      for (std::size_t i = 0; i < f_.chips.size(); ++i) {
        // The count goes up only on a chip of the right kind. With two YM3812s, AAh (which = 1)
        // passes over the first and gets bank 1; with a YM3526 and a Y8950, 5Ch (which = 0) also
        // gets bank 1, as the first of its kind.
        if (f_.chips[i] == w.kind && seen++ == w.which) route.bank = static_cast<std::int8_t>(i);
      }
    }
    // A bank that is still negative means that nothing plays this command, and Player::Next drops
    // its writes.
    if (route.bank >= 0) continue;
    const std::string name = ChipName(w.kind);
    const bool second = w.kind == ChipKind::kYmf262 ? w.which >= 2 : w.which == 1;
    // A declared chip that stays silent is reported at once, whether or not it is written to. The
    // texts stored below are for undeclared chips, and ReadCommands shows them only when such a
    // write turns up.
    if (f_.board == opl::BoardType::kOpl3 && w.kind != ChipKind::kYmf262 && declared(w.kind)) {
      auto& once = said[static_cast<std::size_t>(w.kind)];
      if (!once) Warn("the " + name + " part is not played beside the YMF262");
      once = true;
    } else if (second && declared(w.kind)) {
      skip_warning_[w.code] =
          "writes to a second " + name + " are skipped; the header declares one";
    } else {
      skip_warning_[w.code] = "writes to a " + name + " are skipped; the header declares none";
    }
  }
}

void Reader::ChooseRate() {
  const ChipKind kind = f_.chips[0];
  const std::uint32_t typical = TypicalClock(kind);
  const double clock = f_.clock_hz;
  // Close enough to the usual clock: chip_rate keeps its default and no warning is given. For
  // 3,579,545 Hz the margin is about 3,580 Hz either way.
  if (std::abs(clock - typical) <= kTypicalClockSpan * typical) return;
  // How much the typical clock changes the file's pitch and speeds.
  const double off = (clock - typical) / clock;
  // Used when the file's clock cannot be kept: 20,000,000 Hz on a YM3812 gives 16,420,455 /
  // 20,000,000, shown as "82.1% lower".
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.1f%% %s", std::abs(off) * 100,
                off > 0 ? "lower" : "higher");
  if (!OwnRate(kind, f_.clock_hz, f_.chip_rate)) {
    Warn(std::string("the ") + ChipName(kind) + " runs at " + Grouped(f_.clock_hz) +
         " Hz in the file; played at " + Grouped(typical) + " Hz, so " + percent);
    return;
  }
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", f_.chip_rate.hz());
  Warn(std::string("the ") + ChipName(kind) + " runs at " + Grouped(f_.clock_hz) +
       " Hz in the file: its own " + rate + " Hz, resampled to 49,716 Hz");
}

std::string Reader::ReadCommands() {
  std::size_t end = file_end_;
  // A tag ends the data only if it lies between the data start and the end found so far; one
  // stored in front of the data does not shorten it.
  if (tag_ok_ && tag_at_ > f_.data_start && tag_at_ < end) end = tag_at_;
  const std::uint32_t version = std::min(f_.version, kV171);
  bool loop_met = false;  // the loop offset is at a command
  std::size_t at = f_.data_start;
  std::uint64_t samples = 0;
  std::uint64_t samples_at_loop = 0;
  bool ended = false;
  while (at < end) {
    const Command c = Decode(d_, at, end, version);
    // Without a length the next command cannot be found, so the file is refused instead of being
    // played up to here.
    if (c.type == Command::Type::kUndefined)
      return "VGM: command " + Hex(d_[at], 2) + " at offset " + Hex(static_cast<unsigned>(at), 4) +
             " has no defined length";
    if (c.type == Command::Type::kBadBlock)
      return "VGM: data block at offset " + Hex(static_cast<unsigned>(at), 4) +
             " lacks its 66h byte";
    // Checked before this command's own wait is added, so that the wait counts as part of the
    // loop. An offset into the middle of a command matches no pass of this walk and leaves
    // loop_met false.
    if (at == loop_at_) {
      loop_met = true;
      samples_at_loop = samples;
    }
    if (c.type == Command::Type::kEnd) {
      ended = true;
      break;
    }
    // Compares with what is left instead of adding the length to the offset, as a data block's
    // length can be very large.
    if (end - at < c.length) {
      Warn("the command at offset " + Hex(static_cast<unsigned>(at), 4) +
           " is cut off by the end of the data; the data ends there");
      ended = true;
      break;
    }
    // Comes after the cut-off check, so an incomplete wait adds no time.
    if (c.type == Command::Type::kWait) samples += c.wait;
    if (IsOtherChipWrite(d_[at]) && !other_chips_named_) {
      Warn("writes to other chips (command " + Hex(d_[at], 2) + " and others) are not played");
      other_chips_named_ = true;
    }
    if (c.type == Command::Type::kWrite && !skip_warning_[d_[at]].empty()) {
      // Once a kind: both commands of a chip (5Eh, 5Fh) say the same.
      const std::string line = skip_warning_[d_[at]];
      for (std::string& skip : skip_warning_) {
        if (skip == line) skip.clear();
      }
      Warn(line);
    }
    at += c.length;
  }
  if (!ended) {
    Warn(std::string("no end-of-data command (66h); the data ends at ") +
         (end == tag_at_ && tag_ok_ ? "the GD3 tag" : "the end of the file"));
  }
  // The offset of the 66h or of the cut command, where there is one, so the player stops in front
  // of it.
  f_.data_end = at;
  f_.end_samples = samples;
  if (loop_at_ != 0) {
    if (!loop_met) {
      Warn("the loop offset is not at a command; no loop");
    } else if (samples == samples_at_loop) {
      // Such a loop would repeat at one instant: the player's time would not move on towards its
      // limit.
      Warn("the loop holds no wait; no loop");
    } else {
      f_.loop_start = static_cast<std::size_t>(loop_at_);
      // The part from the loop's start to the end, which EndTime adds for each further pass.
      f_.loop_samples = samples - samples_at_loop;
    }
  }
  return {};
}

// The write as the YM3812 model takes it from a YM3526 or a Y8950; false
// for a register the chip does not have.
bool Filter(ChipKind kind, std::uint8_t reg, std::uint8_t& value) {
  // Writes to a YM3812 or a YMF262 go through unchanged.
  if (kind != ChipKind::kYm3526 && kind != ChipKind::kY8950) return true;
  // Clears bit 5. With the bit set, the YM3812 model would honour waveform registers that these
  // chips lack.
  if (reg == 0x01) value &= 0xDF;  // no waveform-select bit
  if (reg >= 0xE0 && reg <= 0xF5) return false;
  if (kind == ChipKind::kY8950) {
    // Registers of the Y8950 that have no counterpart in the YM3812's sound generator.
    if ((reg >= 0x05 && reg <= 0x07) || (reg >= 0x09 && reg <= 0x1A)) return false;
    if (reg == 0x08) value &= 0xC0;  // bits 3-0: ADPCM settings
  }
  return true;
}

}  // namespace

const char* ChipName(ChipKind kind) {
  switch (kind) {
    case ChipKind::kYm3812:
      return "YM3812";
    case ChipKind::kYm3526:
      return "YM3526";
    case ChipKind::kY8950:
      return "Y8950";
    case ChipKind::kYmf262:
      break;
  }
  return "YMF262";
}

std::uint32_t TypicalClock(ChipKind kind) {
  // The YMF262 has four times the clock and four times the divider: 14,318,180 / 288 and 3,579,545
  // / 72 both come to about 49,716 Hz.
  return kind == ChipKind::kYmf262 ? 14'318'180 : 3'579'545;
}

pc::SampleRate ChipRate(ChipKind kind, std::uint32_t clock_hz) {
  const std::uint32_t typical = TypicalClock(kind);
  pc::SampleRate rate;
  // Makes the same choice as Reader::ChooseRate, without the warnings; the two must stay in step,
  // or a file would be played at another rate than its clock suggests here.
  if (std::abs(static_cast<double>(clock_hz) - typical) <= kTypicalClockSpan * typical) return rate;
  if (!OwnRate(kind, clock_hz, rate)) rate = {};
  return rate;
}

std::string Read(std::vector<std::uint8_t> bytes, File& file) {
  // Clears what an earlier read left, so that old warnings, chips or routes do not mix with the
  // new ones. The bytes are moved in before the Reader takes its view of them.
  file = {};
  file.bytes = std::move(bytes);
  Reader reader(file);
  std::string reason = reader.Run();
  // A refused file leaves nothing behind, its bytes included.
  if (!reason.empty()) file = {};
  return reason;
}

bool Player::Next(hsc::TimedWrite& write, pc::Nanos until) {
  const std::span<const std::uint8_t> d(file_.bytes);
  const std::uint32_t version = std::min(file_.version, kV171);
  // Waits, writes that are skipped and the jump back to the loop are worked off here until a write
  // is due or the limit is reached.
  for (;;) {
    if (at_ >= file_.data_end) {
      // The loop holds a wait, so each pass brings `until` nearer.
      if (!file_.loops() || pass_ == passes_ ||
          pc::DueTime(samples_, kSampleRateHz, file_.chip_rate) > until) {
        return false;
      }
      // Only the position goes back; samples_ runs on, so the next pass follows the last one in
      // time.
      at_ = file_.loop_start;
      ++pass_;
    }
    const Command c = Decode(d, at_, file_.data_end, version);
    const std::size_t at = at_;
    at_ += c.length;
    if (c.type == Command::Type::kWait) {
      samples_ += c.wait;
      continue;
    }
    if (c.type != Command::Type::kWrite) continue;
    const Route& route = file_.routes[d[at]];
    std::uint8_t value = d[at + 2];
    // Dropped writes do not end the call, and the waits around them still count.
    if (route.bank < 0 || !Filter(route.kind, d[at + 1], value)) continue;
    write.time = pc::DueTime(samples_, kSampleRateHz, file_.chip_rate);
    if (write.time > until) {
      // Steps back to the write alone. The waits in front of it are already in samples_ and are
      // not counted again on the next call.
      at_ = at;  // it stays the next write
      return false;
    }
    // The bank is the high byte: register 20h on bank 1 becomes 120h.
    write.reg = static_cast<std::uint16_t>(route.bank << 8 | d[at + 1]);
    write.value = value;
    return true;
  }
}

pc::Nanos EndTime(const File& file, int passes) {
  // The first pass plays everything, and later ones add the loop alone: 100,000 samples with a
  // loop of 60,000 last 100,000 + 2 x 60,000 = 220,000 for three passes. Without a loop, or with
  // fewer than two passes, it is the plain length.
  std::uint64_t samples = file.end_samples;
  if (file.loops() && passes > 1)
    samples += file.loop_samples * static_cast<std::uint64_t>(passes - 1);
  return pc::DueTime(samples, kSampleRateHz, file.chip_rate);
}

}  // namespace vgm
