/*
 * Plays loaded files one at a time, giving each its own Session and joining their sound into one
 * stream for the playlist's sinks. Open builds the session and hooks up the sinks; samples go
 * straight to them, or through Fade when a fade is set. Register writes run through the Watcher
 * into watch_, from which Describe fills the screen's channel lines. AdvanceTo, SeekTo and
 * Describe use the open session unchecked, so an Open must have succeeded first.
 */
#include "play/session_playlist.h"

#include <algorithm>

namespace play {
namespace {

// "dir/name.hsc" is shown as "name.hsc".
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

}  // namespace

SessionPlaylist::SessionPlaylist(std::vector<PlaylistEntry> entries, const PlaylistOptions& options)
    : entries_(std::move(entries)), options_(options) {
  options_.session.split = false;
  stereo_ = options_.session.stereo;
  for (const PlaylistEntry& e : entries_) {
    // One board other than an OPL2 makes every file stereo, so the sinks get the same frame size
    // from the first file to the last.
    stereo_ = stereo_ || e.piece->info().board != opl::BoardType::kOpl2;
  }
  options_.session.stereo = stereo_;
}

SessionPlaylist::~SessionPlaylist() = default;

SessionOptions SessionPlaylist::OptionsFor(const PieceInfo& info) const {
  // A duration asked for beats the loop count: with loops 3 a repeating 60 s piece plays 180 s,
  // but 90 s when 90 s was asked for.
  SessionOptions options = options_.session;
  if (!options.duration && info.repeats && options_.loops > 1 && !info.loops_in_length) {
    options.duration = info.length * options_.loops;
  }
  return options;
}

pc::Nanos SessionPlaylist::LengthOf(int index) const {
  const PieceInfo& info = entries_[static_cast<std::size_t>(index)].piece->info();
  const SessionOptions options = OptionsFor(info);
  if (!options.duration) return info.length;
  const pc::Nanos asked = std::max<pc::Nanos>(*options.duration, 0);
  // Only a repeating piece can outlast its own length: 90 s asked of a 60 s capture gives 60 s.
  return info.repeats ? asked : std::min(asked, info.length);
}

std::string SessionPlaylist::name(int index) const {
  return BaseName(entries_[static_cast<std::size_t>(index)].name);
}

std::string SessionPlaylist::Open(int index) {
  const PlaylistEntry& entry = entries_[static_cast<std::size_t>(index)];
  // Taken down from user to used: the session points to the watcher, and the watcher refers to the
  // ChannelWatch that emplace replaces.
  session_.reset();
  watcher_.reset();
  watch_.emplace(entry.piece->info().board);
  if (std::string reason = Session::Open(entry.piece, OptionsFor(entry.piece->info()), session_);
      !reason.empty()) {
    return reason;
  }
  open_ = index;
  watcher_.emplace(*watch_);
  session_->AddWriteSink(&*watcher_);
  for (WriteSink* sink : write_sinks_) session_->AddWriteSink(sink);
  // The levels from the channels' own outputs, where the board gives them.
  if (options_.voice_levels || !voice_sinks_.empty()) session_->SetVoiceSink(&voices_);
  if (options_.fade > 0) {
    session_->AddSampleSink(&fade_);
    StartFade();
  } else {
    for (host::SampleSink* sink : sinks_) session_->AddSampleSink(sink);
  }
  row_.Reset();
  opened_ = true;
  return {};
}

void SessionPlaylist::VoiceFanout::Voices(std::span<const opl::VoiceFrame> frames) {
  if (playlist_.options_.voice_levels) playlist_.watch_->AddVoices(frames);
  for (host::VoiceSink* sink : playlist_.voice_sinks_) sink->Voices(frames);
}

// The position is 0 after Open and the new place after a seek, so Fade counts on from the frame
// the session makes next.
void SessionPlaylist::StartFade() {
  fade_.Start(host::ChipSampleAt(session_->length()), host::ChipSampleAt(options_.fade),
              host::ChipSampleAt(session_->position()));
}

void SessionPlaylist::Fade::Samples(std::span<const std::int16_t> samples) {
  const auto channels = static_cast<std::size_t>(playlist_.channels());
  const std::size_t frames = samples.size() / channels;
  std::span<const std::int16_t> out = samples;
  // With end_ 1000 and length_ 100, frames up to 900 keep full level, frame 950 gets half and
  // frame 999 a hundredth. A block that stops short of frame 900 is passed on uncopied.
  if (frame_ + static_cast<std::int64_t>(frames) > end_ - length_) {
    faded_.assign(samples.begin(), samples.end());
    for (std::size_t i = 0; i < frames; ++i) {
      // Full level up to end - length, then down a step a frame to 0 at the end.
      const std::int64_t left =
          std::clamp<std::int64_t>(end_ - (frame_ + static_cast<std::int64_t>(i)), 0, length_);
      for (std::size_t ch = 0; ch < channels; ++ch) {
        std::int16_t& v = faded_[i * channels + ch];
        // The product is 64 bits wide and `left` never exceeds length_, so the result fits 16
        // bits.
        v = static_cast<std::int16_t>(v * left / length_);
      }
    }
    out = faded_;
  }
  frame_ += static_cast<std::int64_t>(frames);
  for (host::SampleSink* sink : playlist_.sinks_) sink->Samples(out);
}

std::string SessionPlaylist::AdvanceTo(pc::Nanos position) {
  return session_->AdvanceTo(position);
}

std::string SessionPlaylist::SeekTo(pc::Nanos position) {
  if (std::string reason = session_->SeekTo(position); !reason.empty()) return reason;
  // A seek passes no write on: the registers are read from the writes
  // again, up to where the session now stands.
  watch_->Reset();
  // A source of its own, so the session's place in its writes is not disturbed.
  std::unique_ptr<WriteSource> writes;
  if (std::string reason = entries_[static_cast<std::size_t>(open_)].piece->OpenWrites(writes);
      !reason.empty()) {
    return reason;
  }
  Write write;
  while (writes->Next(session_->position(), write)) watch_->Write(write.reg, write.value);
  row_.Reset();
  if (options_.fade > 0) StartFade();
  return writes->error();
}

void SessionPlaylist::Describe(ScreenView& view) {
  const PieceInfo& info = session_->info();
  view.file_name = name(open_);
  view.format = info.format;
  view.chip = session_->board().description();
  view.title = info.title;
  view.author = info.author;
  view.show_sides = info.board == opl::BoardType::kOpl3;
  // A new file's patterns are its own.
  if (opened_) view.pattern_rows_of = -1;
  opened_ = false;
  if (const ModuleView* module = session_->module()) {
    row_.See(module->place());
    DescribeModule(*module, row_, view, instruments_);
    // Rounded up: a 150 s session of a 60 s piece shows 3 loops.
    const int loops = info.repeats && info.length > 0
                          ? static_cast<int>((session_->length() + info.length - 1) / info.length)
                          : 1;
    view.place->loops = std::max(loops, 1);
    // At 130 s of a 60 s piece this is loop 130 / 60 + 1 = 3. The cap matters at the very end: 180
    // s into 3 loops would count as loop 4.
    view.place->loop =
        info.length > 0
            ? std::min(view.place->loops, static_cast<int>(session_->position() / info.length) + 1)
            : 1;
  } else {
    // A capture has no place or pattern, so what an earlier module left in the view is cleared.
    view.place.reset();
    view.pattern_rows.clear();
    view.pattern_rows_of = -1;
    view.playing_row = -1;
    instruments_.clear();
  }
  watch_->Lines(session_->board(), instruments_, view.groups);
}

}  // namespace play
