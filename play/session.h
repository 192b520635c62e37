// Playing a piece: a session takes its writes in machine time, renders the
// board they play on into sample sinks, and passes every write, with its
// time, to write sinks (a capture, a trace). It is pull-driven: the caller
// asks it to render so many frames, or to advance to a machine time, as its
// own clock or audio output needs (a live front end, a web page's audio
// worklet, a render as fast as it goes), so the session keeps no clock and
// no thread of its own (but the split OPL3's second bank).
//
// The sound is the same however the calls cut it up: each write reaches the
// chip at the sample its time falls in (sound/opl_render.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hsc/timed_sink.h"
#include "opl/board.h"
#include "pc/time.h"
#include "play/piece.h"
#include "play/source.h"
#include "sound/chip_output.h"
#include "sound/opl_render.h"

namespace play {

// Where a session's writes go, each with its machine time, in time order;
// Finish at the session's end (hsc::TimedOplSink: dro::DroFileSink is one).
using WriteSink = hsc::TimedOplSink;

struct SessionOptions {
  // How long it plays: none for the piece's own length; a piece that does
  // not repeat (a capture) stops at its end even when asked for more.
  std::optional<pc::Nanos> duration;
  // A mono chip (an OPL2) on both sides; the other boards are stereo.
  bool stereo = false;
  // The OPL3 rendered on two threads (opl::Board); the sound is the same.
  bool split = false;
  // Whether the chip is rendered at all. Without it the board only takes
  // the writes (for its description), as a run that makes only a capture
  // or a trace needs: far faster, and nothing reaches the sample sinks.
  bool sound = true;
};

class Session {
 public:
  // A session of `piece` at its start. Returns "" or a one-line reason.
  [[nodiscard]] static std::string Open(std::shared_ptr<const Piece> piece,
                                        const SessionOptions& options,
                                        std::unique_ptr<Session>& session);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sinks take frames of channels() values (1 or 2, left before right);
  // they stay the caller's and must outlive the session's use of them.
  void AddSampleSink(host::SampleSink* sink) { sample_sinks_.push_back(sink); }
  void AddWriteSink(WriteSink* sink) { write_sinks_.push_back(sink); }
  // The voices of every frame from now on, at the chips' own rate, but not
  // while seeking (host::OplRenderer::SetVoiceSink: not on a split board
  // nor a dual OPL2, nor without sound); false where there are none.
  bool SetVoiceSink(host::VoiceSink* sink);
  int channels() const;

  // Plays up to machine time `t` (at most length()): every write before it
  // goes to the board and the write sinks, and the sound up to it (the
  // samples before the one `t` falls in) to the sample sinks. A time
  // already passed does nothing. Returns "" or why the piece could not be
  // read on (the session then stays where it stopped).
  [[nodiscard]] std::string AdvanceTo(pc::Nanos t);
  // Plays `frames` more frames of sound (fewer at the end): the pull of an
  // audio output.
  [[nodiscard]] std::string Render(std::size_t frames);
  // Moves to machine time `t` (0 to length()) as if played up to there:
  // the piece is replayed from its start (where `t` is behind) in machine
  // time, every sample of the chip computed but none handed on and no write
  // passed to the write sinks, so the chip stands exactly as playing would
  // have left it and the sound after the seek is the sound played through.
  // Meant for players; a session with write sinks is played straight
  // through.
  [[nodiscard]] std::string SeekTo(pc::Nanos t);
  // Ends the write sinks at the position reached (their Finish). Returns ""
  // or the first sink's reason.
  [[nodiscard]] std::string Finish();

  // Machine time played up to, and where the session ends.
  pc::Nanos position() const { return position_; }
  pc::Nanos length() const { return length_; }
  bool ended() const { return position_ >= length_; }
  // Frames (at 49,716 Hz) made since the start, those a seek passed over
  // included.
  std::int64_t frames() const;

  const Piece& piece() const { return *piece_; }
  const PieceInfo& info() const { return piece_->info(); }
  // The board as the writes have left it: its chips' registers and
  // operators (opl::Chip::inspect_operator) for a screen of channels, its
  // description for the status line.
  const opl::Board& board() const;
  // A module's player and patterns where the sound is; null for a capture.
  const ModuleView* module() const { return source_->module(); }
  // The status line: "NAME: position P  pattern N  row R  m:ss.t / m:ss.t
  // CHIP" (PlayStatusText).
  std::string StatusText(std::string_view name) const;

 private:
  // The renderer's one sink: hands the frames on, but not while seeking.
  class Fanout final : public host::SampleSink {
   public:
    explicit Fanout(const Session& session) : session_(session) {}
    void Samples(std::span<const std::int16_t> samples) override;

   private:
    const Session& session_;
  };

  Session(std::shared_ptr<const Piece> piece, const SessionOptions& options);
  void MakeBoard();
  void Apply(const Write& write);
  std::string Play(pc::Nanos t);
  // At the end: the resampled sound's last frames, and the writes that come
  // with the end.
  void End();

  std::shared_ptr<const Piece> piece_;
  SessionOptions options_;
  pc::Nanos length_ = 0;
  pc::Nanos position_ = 0;
  std::unique_ptr<WriteSource> source_;
  Fanout fanout_;
  std::optional<host::OplRenderer> renderer_;  // with sound
  // Between the renderer and the sinks where the chips run at another rate
  // or a dual OPL2 is centred.
  std::optional<host::ChipOutput> output_;
  std::optional<opl::Board> board_;  // without
  std::vector<host::SampleSink*> sample_sinks_;
  std::vector<WriteSink*> write_sinks_;
  bool seeking_ = false;
  // The renderer's voice sink: hands the voices on, but not while seeking.
  class VoiceFanout final : public host::VoiceSink {
   public:
    explicit VoiceFanout(const Session& session) : session_(session) {}
    void Voices(std::span<const opl::VoiceFrame> frames) override;
    host::VoiceSink* sink = nullptr;

   private:
    const Session& session_;
  };
  VoiceFanout voice_fanout_{*this};
  bool finished_ = false;
  bool end_written_ = false;  // the writes at the end (PieceInfo::writes_at_end) are passed on
};

}  // namespace play
