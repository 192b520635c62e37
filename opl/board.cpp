#include "opl/board.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "opl/dac.h"

namespace opl {
namespace {

// Frames the dual OPL2 renders at a time into its two mono buffers.
constexpr std::size_t kDualRun = 512;

// A run with its writes: render(at, count) the frames between two writes,
// write(w) each write at its frame.
template <typename Render, typename Write>
void PlayRun(std::span<const TimedWrite> writes, std::size_t frames, Render&& render,
             Write&& write) {
  std::size_t at = 0;
  for (const TimedWrite& w : writes) {
    if (w.frame > at) {
      render(at, w.frame - at);
      at = w.frame;
    }
    write(w);
  }
  if (frames > at) render(at, frames - at);
}

}  // namespace

// The chip of a split OPL3's second bank, on a thread of its own: it takes a
// run's writes and renders its share of the sides while the caller renders
// the first bank's.
class Board::SecondBank {
 public:
  explicit SecondBank(const Options& options) : chip_(ChipType::kYmf262, bank(options, 2)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~SecondBank() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  SecondBank(const SecondBank&) = delete;
  SecondBank& operator=(const SecondBank&) = delete;

  static Options bank(Options options, std::uint8_t banks) {
    options.banks = banks;
    return options;
  }
  Chip& chip() { return chip_; }

  // Starts the run: the writes and frames stay the caller's until Wait.
  void Start(std::span<const TimedWrite> writes, std::size_t frames) {
    shares_.resize(2 * frames);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      writes_ = writes;
      frames_ = frames;
      busy_ = true;
    }
    wake_.notify_all();
  }
  // Waits for the run's end; its shares, two values a frame.
  const std::vector<std::int32_t>& Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    return shares_;
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || stop_; });
      if (stop_) return;
      lock.unlock();
      Render(chip_, writes_, shares_.data(), frames_);
      lock.lock();
      busy_ = false;
      done_.notify_all();
    }
  }

 public:
  // A chip's share of a run with its writes.
  static void Render(Chip& chip, std::span<const TimedWrite> writes, std::int32_t* out,
                     std::size_t frames) {
    PlayRun(
        writes, frames,
        [&](std::size_t at, std::size_t count) { chip.generate_shares(out + 2 * at, count); },
        [&](const TimedWrite& w) { chip.write(w.reg, w.value); });
  }

 private:
  Chip chip_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool busy_ = false;
  bool stop_ = false;
  std::span<const TimedWrite> writes_;
  std::size_t frames_ = 0;
  std::vector<std::int32_t> shares_;
};

Board::Board(BoardType type, bool stereo, const Options& options, bool split)
    : type_(type),
      channels_(type == BoardType::kOpl2 && !stereo ? 1 : 2),
      chips_{Chip(type == BoardType::kOpl3 ? ChipType::kYmf262 : ChipType::kYm3812,
                  split && type == BoardType::kOpl3 ? SecondBank::bank(options, 1) : options),
             Chip(ChipType::kYm3812, options)} {
  if (split && type == BoardType::kOpl3) second_bank_ = std::make_unique<SecondBank>(options);
}

Board::~Board() = default;
Board::Board(Board&&) noexcept = default;
Board& Board::operator=(Board&&) noexcept = default;

void Board::reset() {
  for (Chip& chip : chips_) chip.reset();
  if (second_bank_) second_bank_->chip().reset();
}

int Board::chip_of(std::uint16_t reg) const {
  switch (type_) {
    case BoardType::kOpl2:
      return reg < kBank1 ? 0 : -1;
    case BoardType::kDualOpl2:
      if (reg == kRegConnectionSelect || reg == kRegOpl3Mode) return -1;
      return reg < kBank1 ? 0 : 1;
    case BoardType::kOpl3:
      break;
  }
  return 0;
}

void Board::write(std::uint16_t reg, std::uint8_t value) {
  const int chip = chip_of(reg);
  if (chip < 0) return;
  // The second chip of a dual OPL2 is a YM3812 of its own, at 00h-FFh.
  chips_[chip].write(type_ == BoardType::kOpl3 ? reg : static_cast<std::uint16_t>(reg & 0xFF),
                     value);
  if (second_bank_) second_bank_->chip().write(reg, value);
}

void Board::render(std::span<const TimedWrite> writes, std::int16_t* out, std::size_t frames) {
  if (!second_bank_) {
    PlayRun(
        writes, frames,
        [&](std::size_t at, std::size_t count) {
          generate(out + static_cast<std::size_t>(channels_) * at, count);
        },
        [&](const TimedWrite& w) { write(w.reg, w.value); });
    return;
  }
  // Both banks at once, then their shares added, each side saturated.
  second_bank_->Start(writes, frames);
  shares_.resize(2 * frames);
  SecondBank::Render(chips_[0], writes, shares_.data(), frames);
  const std::vector<std::int32_t>& second = second_bank_->Wait();
  for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = saturate16(shares_[i] + second[i]);
  if (chips_[0].options().dac_grain) {
    for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = dac_grain(out[i]);
  }
}

void Board::generate_chip(int index, std::int16_t* out, std::size_t count) {
  chips_[type_ == BoardType::kDualOpl2 ? index : 0].generate(out, count);
}

void Board::generate(std::int16_t* out, std::size_t frames) {
  if (second_bank_) {
    render({}, out, frames);
    return;
  }
  if (type_ != BoardType::kDualOpl2) {
    if (channels_ == 1) {
      chips_[0].generate(out, frames);
    } else {
      chips_[0].generate_stereo(out, frames);
    }
    return;
  }
  std::array<std::array<std::int16_t, kDualRun>, 2> mono;
  while (frames > 0) {
    const std::size_t run = std::min(frames, kDualRun);
    chips_[0].generate(mono[0].data(), run);
    chips_[1].generate(mono[1].data(), run);
    for (std::size_t i = 0; i < run; ++i) {
      out[2 * i] = mono[0][i];
      out[2 * i + 1] = mono[1][i];
    }
    out += 2 * run;
    frames -= run;
  }
}

std::string Board::generate_voices(std::int16_t* out, VoiceFrame* voices, std::size_t frames) {
  if (second_bank_) return "a board split over two threads renders no voices";
  if (type_ != BoardType::kDualOpl2) {
    if (channels_ == 2) {
      chips_[0].generate_voices(out, voices, frames);
      return "";
    }
    // Mono: the left samples of stereo frames.
    std::array<std::int16_t, 2 * kDualRun> stereo;
    while (frames > 0) {
      const std::size_t run = std::min(frames, kDualRun);
      chips_[0].generate_voices(stereo.data(), voices, run);
      for (std::size_t i = 0; i < run; ++i) out[i] = stereo[2 * i];
      out += run;
      voices += run;
      frames -= run;
    }
    return "";
  }
  // Two chips: the left one's voices on the left, the right one's on the
  // right.
  std::array<std::int16_t, 2 * kDualRun> stereo;
  std::array<VoiceFrame, kDualRun> right;
  while (frames > 0) {
    const std::size_t run = std::min(frames, kDualRun);
    chips_[0].generate_voices(stereo.data(), voices, run);
    for (std::size_t i = 0; i < run; ++i) out[2 * i] = stereo[2 * i];
    chips_[1].generate_voices(stereo.data(), right.data(), run);
    for (std::size_t i = 0; i < run; ++i) {
      out[2 * i + 1] = stereo[2 * i + 1];
      voices[i].right = right[i].right;
    }
    out += 2 * run;
    voices += run;
    frames -= run;
  }
  return "";
}

std::string Board::description() const {
  switch (type_) {
    case BoardType::kOpl2:
      return "OPL2";
    case BoardType::kDualOpl2:
      return "dual OPL2";
    case BoardType::kOpl3:
      break;
  }
  std::string text = "OPL3";
  const std::uint8_t pairs = chips_[0].four_op_pairs();
  int count = 0;
  for (int k = 0; k < kFourOpPairs; ++k) count += (pairs >> k) & 1;
  if (count == 0) return text;
  text += count == 1 ? ", 4-op pair " : ", 4-op pairs ";
  int listed = 0;
  for (int k = 0; k < kFourOpPairs; ++k) {
    if ((pairs >> k & 1) == 0) continue;
    if (listed > 0) text += listed == count - 1 ? " and " : ", ";
    text += static_cast<char>('0' + k);
    ++listed;
  }
  return text + " on";
}

}  // namespace opl
