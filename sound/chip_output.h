// What a board's frames go through on their way to the sinks where a file's
// chips are not the AdLib's: the two chips of a dual OPL2 that a file puts
// both in the centre, and chips clocked otherwise than 3,579,545 Hz (or
// 14,318,180 Hz for the YMF262), whose samples come at their own rate,
// clock / 72 Hz, and are taken to 49,716 Hz here, so that every sink keeps
// the one rate.
//
// The centre mix: each side gets floor((a + b) / 2) of the two chips'
// 16-bit samples. The resampler: a windowed-sinc interpolator (Blackman
// window, 12 zero crossings a side, cut off at 46% of the lower of the two
// rates) at the exact ratio of the two rates, each frame taking the nearest
// of 1,024 phases; output frame n is the chip's sound at n / 49,716 s.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/sample_clock.h"
#include "sound/opl_render.h"

namespace host {

class ChipOutput final : public SampleSink {
 public:
  // Frames of `channels` values (1, or 2: left, right) at `chip_rate` in;
  // `centred`: a dual OPL2's two chips, left and right, mixed into both.
  ChipOutput(int channels, pc::SampleRate chip_rate, bool centred);

  void AddSink(SampleSink* sink) { sinks_.push_back(sink); }
  void Samples(std::span<const std::int16_t> samples) override;

  // Whether it changes the rate, and how far past the time of an output
  // frame the chip's sound must be rendered to make it (nothing for the
  // centre mix alone).
  bool resamples() const { return resamples_; }
  pc::Nanos Lookahead() const;

  // The output ends before frame `frames` (49,716 Hz): no frame from there
  // on is made. At the end a player says so, renders the chip Lookahead()
  // past the end, then calls Finish, which hands on every frame before
  // `frames`, silence standing for any sound the chip has not given.
  void EndAt(std::int64_t frames) { limit_ = frames; }
  void Finish();

  std::int64_t FramesOut() const { return out_frames_; }

 private:
  void Mix(std::span<const std::int16_t> samples);
  // Makes the output frames whose input has come, up to the limit.
  void Resample();
  void Emit(const std::int16_t* frames, std::size_t count);

  int channels_ = 1;
  bool centred_ = false;
  bool resamples_ = false;
  // The output's position in the input: whole input samples and the
  // fraction in units of 1 / q_, stepping p_ / q_ input samples a frame.
  std::uint64_t p_ = 1;
  std::uint64_t q_ = 1;
  std::int64_t whole_ = 0;
  std::uint64_t fraction_ = 0;
  int half_width_ = 0;       // taps a side
  int width_ = 0;            // taps a row: both sides, padded with zeros to whole lanes
  std::vector<float> taps_;  // (kPhases + 1) rows of width_
  std::array<std::vector<float>, 2> input_;  // each channel's, from input index input_base_
  std::int64_t input_base_ = 0;
  std::int64_t out_frames_ = 0;
  std::int64_t limit_ = INT64_MAX;
  std::vector<std::int16_t> mixed_;
  std::vector<std::int16_t> block_;
  std::vector<SampleSink*> sinks_;
};

}  // namespace host
