/*
 * Turns DOSBox Raw OPL capture bytes into timed register writes and back. StreamReader parses the
 * header in its constructor; each Next call then adds up delays in now_ms_ until it meets a write,
 * and Read collects these events from memory. Writer goes the other way: Add queues pairs and
 * builds a codemap, and Finish lays out the file image, because the delay codes depend on the
 * final codemap length. Both classes keep the first error they meet.
 */
#include "dro/dro.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "pc/little_endian.h"

namespace dro {
namespace {

constexpr std::size_t kV1HeaderBytes = 24;  // with a four-byte hardware type
constexpr std::size_t kV2HeaderBytes = 26;  // up to the codemap
constexpr std::size_t kMaxCodemap = 128;
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
// The header's hardware type, as each version numbers it.
constexpr std::array<Hardware, 3> kV1Hardware = {Hardware::kOpl2, Hardware::kOpl3,
                                                 Hardware::kDualOpl2};
// Finish also searches this table backwards and writes the position it finds, so the order here
// fixes the numbers for reading and writing alike.
constexpr std::array<Hardware, 3> kV2Hardware = {Hardware::kOpl2, Hardware::kDualOpl2,
                                                 Hardware::kOpl3};

std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return pc::ReadLe16(&d[at]);
}
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return pc::ReadLe32(&d[at]);
}
std::string Hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v & 0xFF);
  return text;
}

ReadResult Failure(std::string reason) {
  ReadResult r;
  r.error = std::move(reason);
  return r;
}

}  // namespace

std::size_t FileSource::ReadSome(std::uint8_t* into, std::size_t count) {
  return std::fread(into, 1, count, file_);
}

StreamReader::StreamReader(ByteSource& source) : source_(source), buffer_(kBufferBytes) {
  ReadHeader();
}

// Unread bytes move to the front when too few are left, so pointers into buffer_ may be stale
// after a call. `count` must not exceed kBufferBytes; the largest request is 26 + 128 = 154 bytes.
// Callers advance at_ themselves.
std::size_t StreamReader::Fill(std::size_t count) {
  if (end_ - at_ >= count) return count;
  if (at_ > 0) {
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(at_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= at_;
    at_ = 0;
  }
  while (!source_done_ && end_ < count) {
    const std::size_t n = source_.ReadSome(buffer_.data() + end_, buffer_.size() - end_);
    if (n == 0) source_done_ = true;
    end_ += n;
  }
  return std::min(count, end_ - at_);
}

// Keeps the first reason and sets done_, so every later Next returns false at once.
bool StreamReader::Fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
  done_ = true;
  return false;
}

// Looks at the first 12 bytes without moving at_, so the version readers start at the file's first
// byte and their indexes equal the file offsets.
void StreamReader::ReadHeader() {
  const std::size_t got = Fill(12);
  if (got < 12) {
    Fail("file is " + std::to_string(got) + " bytes, too short for a capture");
    return;
  }
  const std::span<const std::uint8_t> head(buffer_.data() + at_, 12);
  if (!HasSignature(head)) {
    Fail("not a DOSBox Raw OPL capture (no DBRAWOPL signature)");
    return;
  }
  header_.version_major = U16(head, 8);
  header_.version_minor = U16(head, 10);
  if (header_.version_major == 2 && header_.version_minor == 0) {
    ReadV2Header();
  } else if (header_.version_major == 0 && header_.version_minor == 1) {
    ReadV1Header();
  } else {
    Fail("version " + std::to_string(header_.version_major) + "." +
         std::to_string(header_.version_minor) + " is not supported (0.1 and 2.0 are)");
  }
}

void StreamReader::ReadV2Header() {
  const std::size_t got = Fill(kV2HeaderBytes);
  if (got < kV2HeaderBytes) {
    Fail("header is cut off: " + std::to_string(got) + " of " + std::to_string(kV2HeaderBytes) +
         " bytes");
    return;
  }
  const std::span<const std::uint8_t> file(buffer_.data() + at_, kV2HeaderBytes);
  pair_count_ = U32(file, 12);
  pairs_left_ = pair_count_;
  header_.length_ms = U32(file, 16);
  if (file[20] >= kV2Hardware.size()) {
    Fail("unknown hardware type " + std::to_string(file[20]));
    return;
  }
  header_.hardware = kV2Hardware[file[20]];
  if (file[21] != 0) {
    Fail("format " + std::to_string(file[21]) + " is not interleaved");
    return;
  }
  if (file[22] != 0) {
    Fail("compression " + std::to_string(file[22]) + " is not supported");
    return;
  }
  short_code_ = file[23];
  long_code_ = file[24];
  // NextV2 tests the short code first, so with equal codes a long delay would be read as a short
  // one.
  if (short_code_ == long_code_) {
    Fail("short and long delay codes are both " + Hex(short_code_));
    return;
  }
  const std::size_t codemap_bytes = file[25];
  if (codemap_bytes > kMaxCodemap) {
    Fail("codemap of " + std::to_string(codemap_bytes) + " entries, more than 128");
    return;
  }
  // This call may move or add buffer bytes, so the codemap pointer is taken after it.
  if (Fill(kV2HeaderBytes + codemap_bytes) < kV2HeaderBytes + codemap_bytes) {
    Fail("codemap is cut off");
    return;
  }
  const std::uint8_t* codemap = buffer_.data() + at_ + kV2HeaderBytes;
  codemap_.assign(codemap, codemap + codemap_bytes);
  at_ += kV2HeaderBytes + codemap_bytes;
}

void StreamReader::ReadV1Header() {
  const std::size_t got = Fill(kV1HeaderBytes);
  if (got < kV1HeaderBytes - 3) {
    Fail("header is cut off: " + std::to_string(got) + " of " + std::to_string(kV1HeaderBytes) +
         " bytes");
    return;
  }
  const std::span<const std::uint8_t> file(buffer_.data() + at_, got);
  header_.length_ms = U32(file, 12);
  data_bytes_ = U32(file, 16);
  std::size_t data_at = kV1HeaderBytes;
  // The length test comes first, so bytes 21 to 23 are read only when present. Bytes 01 00 00 00
  // from offset 20 put the data at 24; 01 20 21 01 puts it at 21, with 20h as the first command.
  if (got < kV1HeaderBytes || file[21] != 0 || file[22] != 0 || file[23] != 0) {
    data_at = kV1HeaderBytes - 3;  // the early one-byte hardware type
  }
  if (file[20] >= kV1Hardware.size()) {
    Fail("unknown hardware type " + std::to_string(file[20]));
    return;
  }
  header_.hardware = kV1Hardware[file[20]];
  at_ += data_at;
}

bool StreamReader::Next(Event& event) {
  if (done_) return false;
  return header_.version_major == 2 ? NextV2(event) : NextV1(event);
}

// One call may use up many delay pairs before it reaches a write. Delays after the last write
// still count in now_ms_, although the call then returns false.
bool StreamReader::NextV2(Event& event) {
  while (pairs_left_ > 0) {
    if (Fill(2) < 2) {
      const std::uint32_t held = pair_count_ - pairs_left_;
      return Fail("data holds " + std::to_string(held) + " of the " + std::to_string(pair_count_) +
                  " pairs the header counts");
    }
    const std::uint8_t code = buffer_[at_];
    const std::uint8_t value = buffer_[at_ + 1];
    at_ += 2;
    const std::uint32_t index = pair_count_ - pairs_left_;
    --pairs_left_;
    // Delay codes are compared as whole bytes before bit 7 is split off, so they win over a
    // codemap entry with the same number.
    if (code == short_code_) {
      now_ms_ += value + 1u;
    } else if (code == long_code_) {
      now_ms_ += (value + 1u) * 256u;
    } else {
      // Code 83h gives index 3 and chip 1, so codemap_[3] names the register on both chips.
      const std::size_t map_index = code & 0x7F;
      if (map_index >= codemap_.size()) {
        return Fail("pair " + std::to_string(index) + " uses code " + Hex(code) +
                    ", past the codemap of " + std::to_string(codemap_.size()));
      }
      event = {now_ms_, static_cast<std::uint8_t>(code >> 7), codemap_[map_index], value};
      return true;
    }
  }
  done_ = true;
  return false;
}

bool StreamReader::NextV1(Event& event) {
  // Takes `count` bytes of the data, failing where the data or the file ends.
  const auto take = [&](std::size_t count, std::size_t command_at) -> const std::uint8_t* {
    // data_read_ never passes data_bytes_, so the subtraction cannot wrap. This test catches a
    // command that crosses the header's data length; the Fill test below catches a file that ends
    // sooner.
    if (data_bytes_ - data_read_ < count) {
      Fail("command at data byte " + std::to_string(command_at) + " is cut off");
      return nullptr;
    }
    if (Fill(count) < count) {
      Fail("data holds " + std::to_string(data_read_ + (end_ - at_)) + " of the " +
           std::to_string(data_bytes_) + " bytes the header gives");
      return nullptr;
    }
    const std::uint8_t* bytes = buffer_.data() + at_;
    at_ += count;
    data_read_ += static_cast<std::uint32_t>(count);
    return bytes;
  };
  while (data_read_ < data_bytes_) {
    const std::size_t at = data_read_;
    const std::uint8_t* command = take(1, at);
    if (command == nullptr) return false;
    // Copied out because the next take may move the buffer under `command`.
    const std::uint8_t code = *command;
    switch (code) {
      case 0x00: {
        const std::uint8_t* n = take(1, at);
        if (n == nullptr) return false;
        now_ms_ += *n + 1u;
        break;
      }
      case 0x01: {
        const std::uint8_t* n = take(2, at);
        if (n == nullptr) return false;
        now_ms_ += static_cast<std::uint32_t>(n[0] | n[1] << 8) + 1u;
        break;
      }
      case 0x02:
      case 0x03:
        // The choice lasts across calls, until another 02h or 03h changes it.
        chip_ = static_cast<std::uint8_t>(code - 0x02);
        break;
      // Registers 00h to 04h have numbers that are commands themselves, so this prefix carries
      // them: 04h 01h 20h writes 20h to register 01h.
      case 0x04: {
        const std::uint8_t* pair = take(2, at);
        if (pair == nullptr) return false;
        event = {now_ms_, chip_, pair[0], pair[1]};
        return true;
      }
      default: {
        const std::uint8_t* value = take(1, at);
        if (value == nullptr) return false;
        event = {now_ms_, chip_, code, *value};
        return true;
      }
    }
  }
  done_ = true;
  return false;
}

// Shrinks the span from the front, so it returns 0 once the bytes are used up, which Fill takes as
// the end.
std::size_t SpanSource::ReadSome(std::uint8_t* into, std::size_t count) {
  const std::size_t n = std::min(count, bytes_.size());
  std::copy(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n), into);
  bytes_ = bytes_.subspan(n);
  return n;
}

ReadResult Read(std::span<const std::uint8_t> file) {
  SpanSource source(file);
  StreamReader reader(source);
  if (!reader.ok()) return Failure(reader.error());
  ReadResult r;
  r.capture = reader.header();
  Event event;
  while (reader.Next(event)) r.capture.events.push_back(event);
  if (!reader.ok()) return Failure(reader.error());
  return r;
}

// Unlike the reader's Fail, this stops nothing: a later valid Add is still taken, while error()
// keeps the first reason.
bool Writer::Fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
  return false;
}

bool Writer::AddDelay(std::uint64_t delay_ms) {
  // Count the pairs first, so that a delay that would not fit adds nothing.
  const std::uint64_t long_pairs = delay_ms / 256 / 256 + (delay_ms / 256 % 256 != 0 ? 1 : 0);
  // A long pair covers up to 256 blocks of 256 ms, so the block count is rounded up to whole
  // pairs: 70000 ms is 273 blocks, or 2 long pairs. The time limit keeps now_ms_ within the
  // header's 32-bit length.
  if (pairs_.size() + long_pairs + 1 > kMaxCount || now_ms_ + delay_ms > kMaxCount) {
    return Fail("capture would be longer than its header can count");
  }
  // Exactly 256 ms is left to a short pair, which can hold it. 70000 ms becomes 256 blocks (value
  // FFh), 17 blocks (value 10h) and a short pair of 112 ms (value 6Fh).
  while (delay_ms > 256) {
    const std::uint64_t blocks = std::min<std::uint64_t>(delay_ms / 256, 256);
    pairs_.push_back({kLongDelayMark, static_cast<std::uint8_t>(blocks - 1)});
    delay_ms -= blocks * 256;
  }
  if (delay_ms > 0) pairs_.push_back({kShortDelayMark, static_cast<std::uint8_t>(delay_ms - 1)});
  return true;
}

// The checks and the delay come before the codemap changes, so a refused write leaves no register
// entry behind.
bool Writer::Add(std::uint64_t time_ms, std::uint16_t reg9, std::uint8_t value) {
  if (finished_) return Fail("write after the capture was finished");
  if (reg9 > 0x1FF) return Fail("register " + std::to_string(reg9) + " has more than 9 bits");
  const auto reg = static_cast<std::uint8_t>(reg9 & 0xFF);
  const auto bank = static_cast<std::uint8_t>(reg9 >> 8 << 7);
  if (time_ms < now_ms_) {
    return Fail("write at " + std::to_string(time_ms) + " ms comes after one at " +
                std::to_string(now_ms_) + " ms");
  }
  // With 126 entries the highest code is 125, or FDh with bit 7 set, which stays clear of the
  // delay marks FEh and FFh.
  if (code_of_register_[reg] < 0 && codemap_.size() == kMaxRegisters) {
    return Fail("more than 126 different registers written");
  }
  if (!AddDelay(time_ms - now_ms_)) return false;
  now_ms_ = time_ms;
  if (code_of_register_[reg] < 0) {
    code_of_register_[reg] = static_cast<std::int16_t>(codemap_.size());
    codemap_.push_back(reg);
  }
  pairs_.push_back({static_cast<std::uint8_t>(code_of_register_[reg] | bank), value});
  return true;
}

// A second call adds no delay and builds the same image. If the closing delay does not fit, the
// image is still built without it and error() gives the reason.
std::vector<std::uint8_t> Writer::Finish(std::uint64_t end_ms) {
  if (!finished_ && end_ms > now_ms_ && AddDelay(end_ms - now_ms_)) now_ms_ = end_ms;
  finished_ = true;
  const auto short_code = static_cast<std::uint8_t>(codemap_.size());
  const auto long_code = static_cast<std::uint8_t>(codemap_.size() + 1);
  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  out.reserve(kV2HeaderBytes + codemap_.size() + 2 * pairs_.size());
  pc::AppendLe16(out, 2);
  pc::AppendLe16(out, 0);
  pc::AppendLe32(out, static_cast<std::uint32_t>(pairs_.size()));
  pc::AppendLe32(out, static_cast<std::uint32_t>(now_ms_));
  // The hardware type as version 2.0 numbers it.
  out.push_back(static_cast<std::uint8_t>(
      std::find(kV2Hardware.begin(), kV2Hardware.end(), hardware_) - kV2Hardware.begin()));
  out.push_back(0);  // interleaved
  out.push_back(0);  // no compression
  out.push_back(short_code);
  out.push_back(long_code);
  out.push_back(static_cast<std::uint8_t>(codemap_.size()));
  out.insert(out.end(), codemap_.begin(), codemap_.end());
  // The marks become real codes here: with 3 registers in the codemap, FEh turns into 3 and FFh
  // into 4.
  for (const auto& [code, value] : pairs_) {
    out.push_back(code == kShortDelayMark ? short_code : code == kLongDelayMark ? long_code : code);
    out.push_back(value);
  }
  return out;
}

}  // namespace dro
