/*
 * Checks an IMF image once, then replays its records straight from the kept bytes. Read settles
 * where the records lie and how many are whole, and Player::Next indexes by those figures without
 * checking again. Times come from a running tick total, so rounding does not build up between
 * records.
 */
#include "imf/imf.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "pc/cp437.h"
#include "pc/little_endian.h"

namespace imf {
namespace {

constexpr std::size_t kRecordBytes = 4;
constexpr std::uint8_t kTagMark = 0x1A;
constexpr std::size_t kProgramBytes = 9;
constexpr std::uint32_t kWlfRateHz = 700;
constexpr std::uint32_t kDefaultRateHz = 560;

// Leaves the tag empty when the records end the file or other bytes follow them.
void ReadTag(std::span<const std::uint8_t> d, std::size_t at, Tag& tag) {
  if (at >= d.size() || d[at] != kTagMark) return;
  ++at;
  tag.title = pc::Cp437Field(d, at);
  tag.composer = pc::Cp437Field(d, at);
  tag.remarks = pc::Cp437Field(d, at);
  tag.program = pc::Cp437Field(d, at, kProgramBytes);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::string Read(std::vector<std::uint8_t> bytes, File& file) {
  file = {};
  if (bytes.size() < kRecordBytes) return "IMF: shorter than one 4-byte record";
  const std::uint16_t w = pc::ReadLe16(bytes.data());
  std::size_t record_bytes = bytes.size();
  if (w == 0) {
    if (bytes.size() % kRecordBytes != 0) {
      file.warnings.push_back("IMF: the file's length is not a whole number of records; the last " +
                              std::to_string(bytes.size() % kRecordBytes) + " bytes are ignored");
    }
  } else {
    if (w % kRecordBytes != 0) return "IMF: the length word (W) is not a multiple of 4";
    // The subtraction cannot wrap, as at least 4 bytes are present. In a 10-byte file W = 8 just
    // fits and gives two records; W = 12 is refused.
    if (w > bytes.size() - 2) return "IMF: the length word (W) runs past the end of the file";
    file.type = 1;
    file.records_at = 2;
    record_bytes = w;
  }
  file.records = record_bytes / kRecordBytes;
  for (std::size_t i = 0; i < file.records; ++i)
    file.ticks += pc::ReadLe16(&bytes[file.records_at + i * kRecordBytes + 2]);
  if (file.type == 1) ReadTag(bytes, file.records_at + record_bytes, file.tag);
  file.bytes = std::move(bytes);
  return {};
}

bool IsImfName(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string ext = Lower(path.substr(path.size() - 4));
  return ext == ".imf" || ext == ".wlf";
}

TickRate RateFor(std::string_view path, std::uint32_t option_hz) {
  if (option_hz != 0) return {option_hz, false};
  if (path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".wlf") return {kWlfRateHz, false};
  return {kDefaultRateHz, true};
}

bool Player::Next(hsc::TimedWrite& write, pc::Nanos until) {
  if (!started_) {
    if (until < 0) return false;
    started_ = true;
    write = {0, 0x01, 0x20};
    return true;
  }
  if (record_ == file_.records) {
    // Passes count from 1, so `passes_` 0 sets no limit; a song without delays would then repeat
    // for ever at one instant, hence the check on `ticks`.
    if (pass_ == passes_ || file_.ticks == 0 || file_.records == 0) return false;
    if (pc::DueTime(ticks_, rate_hz_, {}) > until) return false;
    // `ticks_` is not reset, so record 0 comes round when the last delay has passed.
    record_ = 0;
    ++pass_;
  }
  const std::uint8_t* r = &file_.bytes[file_.records_at + record_ * kRecordBytes];
  write.time = pc::DueTime(ticks_, rate_hz_, {});
  // Neither `record_` nor `ticks_` has moved yet, so a later call yields this same record.
  if (write.time > until) return false;
  write.reg = r[0];
  write.value = r[1];
  // The delay holds back the next record: 7 ticks at 700 Hz put it 10 ms later.
  ticks_ += pc::ReadLe16(r + 2);
  ++record_;
  return true;
}

// Endless play (0 passes) gets the length of one pass.
pc::Nanos EndTime(const File& file, std::uint32_t rate_hz, int passes) {
  return pc::DueTime(file.ticks * static_cast<std::uint64_t>(std::max(passes, 1)), rate_hz, {});
}

}  // namespace imf
