// The AdLib card's sound. The card model in pc/ answers the program's port
// reads; this side only listens to the data writes and feeds them to the
// OPL2 synthesizer, each at the chip sample its machine time falls in, so
// the sound is the same whatever sizes the outputs take it in. A capture
// player renders another board the same way (a dual OPL2, an OPL3), in
// stereo.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "opl/board.h"
#include "opl/chip.h"
#include "pc/events.h"
#include "pc/host.h"
#include "pc/sample_clock.h"

namespace host {

inline constexpr int kChipRateHz = opl::kSampleRateHz;

// The chip sample that machine time `t` falls in: floor(t x 49,716 / 10^9),
// exact in integers (t x 49,716 alone would overflow after 51 hours); 0
// for times before power-on.
constexpr std::int64_t ChipSampleAt(pc::Nanos t) {
  if (t <= 0) return 0;
  return t / pc::kNanosPerSecond * kChipRateHz +
         t % pc::kNanosPerSecond * kChipRateHz / pc::kNanosPerSecond;
}
// The first machine time that falls in chip sample `n` (n >= 0): rendering
// up to it renders samples 0 to n - 1.
constexpr pc::Nanos ChipSampleTime(std::int64_t n) {
  return n / kChipRateHz * pc::kNanosPerSecond +
         (n % kChipRateHz * pc::kNanosPerSecond + kChipRateHz - 1) / kChipRateHz;
}

// Where rendered chip samples go: a WAV file, the sound card's live output.
// Called on the thread that renders, in runs of 1 to OplRenderer's block
// frames. A frame is OplRenderer::channels() values (left before right in
// stereo), which the sink is made for up front.
class SampleSink {
 public:
  virtual void Samples(std::span<const std::int16_t> samples) = 0;

 protected:
  ~SampleSink() = default;
};

// Where a render's voices go, each frame's terms of the mix voice by voice
// (opl::VoiceFrame): the stems, the player's level bars. Called on the
// thread that renders, in runs of the frames it hands its sample sinks.
class VoiceSink {
 public:
  virtual void Voices(std::span<const opl::VoiceFrame> frames) = 0;

 protected:
  ~VoiceSink() = default;
};

class OplRenderer final : public pc::Observer {
 public:
  static constexpr std::size_t kMaxBlockSamples = 1024;

  // Renders in runs of at most `block_samples` frames (1 to
  // kMaxBlockSamples), on the AdLib's YM3812 (mono), or on another board
  // (an OPL2 in stereo: its mono sample on both sides).
  explicit OplRenderer(std::size_t block_samples = kMaxBlockSamples);
  // `split`: an OPL3 renders its two banks on two threads (opl::Board); the
  // writes then wait and are rendered a run at a time, at the latest when
  // RenderTo asks for the sound or a run grows to kSplitRunFrames. The
  // sound is the same.
  // `chip_rate`: the rate the board's chips run at, where a file clocks
  // them otherwise than the AdLib (see ChipOutput, which takes their
  // samples to 49,716 Hz); writes then land on that rate's samples.
  explicit OplRenderer(opl::BoardType board, bool stereo = false,
                       std::size_t block_samples = kMaxBlockSamples, bool split = false,
                       pc::SampleRate chip_rate = {});
  static constexpr std::size_t kSplitRunFrames = 16384;

  // Its sinks take frames of this many values: 1 (mono) or 2 (stereo).
  int channels() const { return board_.channels(); }
  void AddSink(SampleSink* sink) { sinks_.push_back(sink); }
  // The voices of every frame rendered from now on go to `sink` too (null:
  // none), on a board that renders them: one that is not split over two
  // threads, nor a dual OPL2 (whose chips keep their own times); false on
  // another, and nothing is given.
  bool SetVoiceSink(VoiceSink* sink);
  // The board as it stands (for its description on a status line).
  const opl::Board& board() const { return board_; }

  // Renders the samples before the one `t` falls in, then stores the write,
  // which the chip first uses for that sample. The chip takes one data write
  // a sample at most (it needs 84 master clocks, more than a sample's 72,
  // after each): a write that comes in the sample of the one before is taken
  // in the next sample, so a key-off and key-on made at one machine time
  // still restart the note, as they do on the card. The OPL3 needs far
  // shorter pauses (how short is uncertain: OPL3 chip notes, section 1);
  // its writes keep the same pacing, so the two chip types differ only in
  // the points opl::ChipType names.
  void OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) override;
  // The same for a write of a 9-bit register (100h-1FFh: the second bank or
  // chip), as a capture holds them. On the dual OPL2 each chip takes its
  // writes at this pace on its own, as two chips do: its sound is that of
  // each chip rendered alone, side by side.
  void Write(pc::Nanos t, std::uint16_t reg, std::uint8_t value);

  // Renders every sample before the one `t` falls in: the sound up to
  // machine time t. Times that go back render nothing.
  void RenderTo(pc::Nanos t);

  // Frames handed to the sinks.
  std::int64_t SamplesRendered() const { return rendered_; }

 private:
  // A dual OPL2's chip: rendered on its own up to `rendered`; the samples
  // not yet handed on (the other chip is behind) wait in `pending`.
  struct Lane {
    std::int64_t rendered = 0;
    std::int64_t last_write_sample = -1;
    std::vector<std::int16_t> pending;
  };

  // The chip sample that machine time `t` falls in.
  std::int64_t SampleOf(pc::Nanos t) const {
    return own_rate_ ? pc::SampleAt(t, chip_rate_) : ChipSampleAt(t);
  }
  void RenderUpTo(std::int64_t sample);
  // A split board: renders the waiting writes' run up to `sample` (and at
  // least up to the last of them), then hands the frames on.
  void RenderRun(std::int64_t sample);
  void RenderLane(int chip, std::int64_t sample);
  // Hands on the frames both lanes hold.
  void EmitLanes();

  opl::Board board_;
  pc::SampleRate chip_rate_;
  bool own_rate_ = false;  // chip_rate_ is not 49,716 Hz
  std::size_t block_samples_ = kMaxBlockSamples;
  std::array<std::int16_t, 2 * kMaxBlockSamples> block_{};
  std::int64_t rendered_ = 0;
  std::int64_t last_write_sample_ = -1;
  std::array<Lane, 2> lanes_;
  std::vector<opl::TimedWrite> waiting_;  // a split board's writes, frames from rendered_
  std::vector<std::int16_t> run_;
  std::vector<SampleSink*> sinks_;
  VoiceSink* voice_sink_ = nullptr;
  std::vector<opl::VoiceFrame> voices_;
};

// A real-clock front end with its sound rendered as its time passes: while
// the machine idles, the chip is rendered up to the clock at least every
// `slice`, so a live output's buffer stays filled through every wait, the
// fades included, where notes ring on with no new writes.
class RenderingHost final : public pc::Host {
 public:
  static constexpr pc::Nanos kDefaultSlice = 10 * pc::kNanosPerMs;

  RenderingHost(pc::Host& clock, OplRenderer& renderer, pc::Nanos slice = kDefaultSlice)
      : clock_(clock), renderer_(renderer), slice_(slice) {}

  pc::Nanos Now() const override { return clock_.Now(); }
  void IdleUntil(pc::Machine& machine, pc::Nanos until) override;

 private:
  pc::Host& clock_;
  OplRenderer& renderer_;
  pc::Nanos slice_ = kDefaultSlice;
};

}  // namespace host
