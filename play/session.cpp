/*
 * Plays a piece's timed register writes into an OPL board and hands the writes, samples and voices
 * to the attached sinks. AdvanceTo, Render and SeekTo all go through Play, which draws writes from
 * the source, applies them, renders up to the same time and moves position_ on. While seeking_ is
 * set the board still receives everything, but the sinks hear nothing.
 */
#include "play/session.h"

#include <algorithm>

#include "play/status.h"

namespace play {

std::string Session::Open(std::shared_ptr<const Piece> piece, const SessionOptions& options,
                          std::unique_ptr<Session>& session) {
  // `session` is assigned only once the writes have opened, so a failure leaves the caller's
  // pointer as it was.
  std::unique_ptr<Session> made(new Session(std::move(piece), options));
  if (std::string reason = made->piece_->OpenWrites(made->source_); !reason.empty()) {
    return reason;
  }
  session = std::move(made);
  return {};
}

Session::Session(std::shared_ptr<const Piece> piece, const SessionOptions& options)
    : piece_(std::move(piece)), options_(options), fanout_(*this) {
  const PieceInfo& info = piece_->info();
  length_ = info.length;
  // Asked for 90 s, a 60 s piece plays 90 s if it repeats and 60 s if not; a negative duration
  // becomes 0.
  if (options.duration) {
    const pc::Nanos asked = std::max<pc::Nanos>(*options.duration, 0);
    length_ = info.repeats ? asked : std::min(asked, info.length);
  }
  MakeBoard();
}

Session::~Session() = default;

// Fills either renderer_ or board_, never both; board() and Apply choose by whether renderer_ is
// set. SeekTo empties them before calling this again.
void Session::MakeBoard() {
  const PieceInfo& info = piece_->info();
  const opl::BoardType type = info.board;
  end_written_ = false;
  if (options_.sound) {
    // An OPL3 may render its two banks on two threads.
    renderer_.emplace(type, options_.stereo, host::OplRenderer::kMaxBlockSamples,
                      options_.split && type == opl::BoardType::kOpl3, info.chip_rate);
    // A board made again (a seek back) gives its voices as the one before.
    if (voice_fanout_.sink != nullptr) renderer_->SetVoiceSink(&voice_fanout_);
    if (info.chip_rate != pc::SampleRate{} || info.centred) {
      output_.emplace(renderer_->channels(), info.chip_rate, info.centred);
      renderer_->AddSink(&*output_);
      output_->AddSink(&fanout_);
    } else {
      renderer_->AddSink(&fanout_);
    }
  } else {
    board_.emplace(type, options_.stereo);
  }
}

void Session::Fanout::Samples(std::span<const std::int16_t> samples) {
  if (session_.seeking_) return;
  for (host::SampleSink* sink : session_.sample_sinks_) sink->Samples(samples);
}

// Without sound there are no voices to give, so only a null sink succeeds.
bool Session::SetVoiceSink(host::VoiceSink* sink) {
  if (!renderer_) return sink == nullptr;
  voice_fanout_.sink = sink;
  return renderer_->SetVoiceSink(sink != nullptr ? &voice_fanout_ : nullptr);
}

void Session::VoiceFanout::Voices(std::span<const opl::VoiceFrame> frames) {
  if (!session_.seeking_ && sink != nullptr) sink->Voices(frames);
}

int Session::channels() const {
  return board().channels();
}

const opl::Board& Session::board() const {
  return renderer_ ? renderer_->board() : *board_;
}

std::int64_t Session::frames() const {
  if (output_) return output_->FramesOut();
  return renderer_ ? renderer_->SamplesRendered() : host::ChipSampleAt(position_);
}

void Session::Apply(const Write& write) {
  if (!seeking_) {
    for (WriteSink* sink : write_sinks_) sink->Write(write.time, write.reg, write.value);
  }
  if (renderer_) {
    renderer_->Write(write.time, write.reg, write.value);
  } else {
    board_->write(write.reg, write.value);
  }
}

std::string Session::Play(pc::Nanos t) {
  t = std::min(t, length_);
  if (t <= position_) return {};
  // Every write due goes in before any rendering; each carries its own time, so the renderer can
  // place it within the stretch.
  Write write;
  while (source_->Next(t, write)) Apply(write);
  if (std::string reason = source_->error(); !reason.empty()) return reason;
  if (output_ && output_->resamples() && t == length_) {
    // The last frames need the chip's sound a little past the end.
    output_->EndAt(host::ChipSampleAt(length_));
    renderer_->RenderTo(length_ + output_->Lookahead());
    output_->Finish();
  } else if (renderer_) {
    renderer_->RenderTo(t);
  }
  position_ = t;
  if (position_ == length_) End();
  return {};
}

void Session::End() {
  if (end_written_) return;
  end_written_ = true;
  if (!piece_->info().writes_at_end || length_ != piece_->info().length) return;
  Write write;
  // The extra nanosecond takes in writes stamped at the end itself. They go to the write sinks
  // alone, since the sound is already rendered; during a seek they are drawn and dropped.
  while (source_->Next(length_ + 1, write)) {
    if (seeking_) continue;
    for (WriteSink* sink : write_sinks_) sink->Write(write.time, write.reg, write.value);
  }
}

std::string Session::AdvanceTo(pc::Nanos t) {
  return Play(t);
}

std::string Session::Render(std::size_t frames) {
  const std::int64_t target = this->frames() + static_cast<std::int64_t>(frames);
  // The frame target becomes a time, held at position_ or later so that rounding cannot ask for a
  // step back.
  return Play(std::max(position_, host::ChipSampleTime(target)));
}

std::string Session::SeekTo(pc::Nanos t) {
  t = std::clamp<pc::Nanos>(t, 0, length_);
  // The chip's state is the sum of its past writes, so going back from 30 s to 10 s means a new
  // board and a muted replay from 0. Going forward to 40 s plays just the 10 s between.
  if (t < position_) {
    if (std::string reason = source_->Rewind(); !reason.empty()) return reason;
    output_.reset();
    renderer_.reset();
    board_.reset();
    MakeBoard();
    position_ = 0;
  }
  seeking_ = true;
  std::string reason = Play(t);
  seeking_ = false;
  return reason;
}

// Every sink is finished even if an earlier one fails, and the first reason is returned. A second
// call does nothing and returns "".
std::string Session::Finish() {
  if (finished_) return {};
  finished_ = true;
  std::string error;
  for (WriteSink* sink : write_sinks_) {
    if (std::string reason = sink->Finish(position_); !reason.empty() && error.empty()) {
      error = std::move(reason);
    }
  }
  return error;
}

std::string Session::StatusText(std::string_view name) const {
  std::optional<ModulePlace> place;
  if (const ModuleView* view = module()) place = view->place();
  std::string chip = board().description();
  if (const std::string& note = info().note; !note.empty()) chip += "  " + note;
  return PlayStatusText(name, place ? &*place : nullptr, position_, length_, chip);
}

}  // namespace play
