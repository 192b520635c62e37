// The player's playlist over sessions (play/session.h): the loaded files,
// one session at a time, the sound of each going to the same sample sinks
// one after another, and what the player's screen shows of the one playing
// (its channels from the board's registers and operators, a module's place
// and pattern).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "play/channels.h"
#include "play/module_view.h"
#include "play/piece.h"
#include "play/screen_program.h"
#include "play/session.h"

namespace play {

struct PlaylistEntry {
  std::string name;  // as given on the command line or dropped on the page
  std::shared_ptr<const Piece> piece;
};

struct PlaylistOptions {
  // For every file: --seconds (SessionOptions::duration), --stereo. The
  // OPL3's banks are rendered on one thread, as the screen reads the
  // operators of both from one chip.
  SessionOptions session;
  // A module plays this many times through its order list (where no
  // duration is asked for).
  int loops = 1;
  // The last `fade` of each file fades out, its level falling in a straight
  // line to silence at the file's end.
  pc::Nanos fade = 0;
  // The channels' levels from their own outputs (the board's voices, which
  // cost a fifth more to render), for a screen someone looks at; else from
  // their operators' envelopes.
  bool voice_levels = true;
};

class SessionPlaylist final : public Playlist {
 public:
  SessionPlaylist(std::vector<PlaylistEntry> entries, const PlaylistOptions& options);
  ~SessionPlaylist() override;

  // Every file's sound goes here, one after another; the sinks stay the
  // caller's.
  void AddSampleSink(host::SampleSink* sink) { sinks_.push_back(sink); }
  // Every file's writes with their times from the file's start (a capture
  // of one file; the caller finishes it).
  void AddWriteSink(WriteSink* sink) { write_sinks_.push_back(sink); }
  // Every file's voices (host::VoiceSink), where its board renders them.
  void AddVoiceSink(host::VoiceSink* sink) { voice_sinks_.push_back(sink); }
  // Frames of every file: 2 when any of them is stereo (then every file
  // plays in stereo), else 1.
  int channels() const { return stereo_ ? 2 : 1; }
  // The length file `index` plays for, and the board it plays on.
  pc::Nanos LengthOf(int index) const;
  opl::BoardType BoardOf(int index) const { return InfoOf(index).board; }
  const PieceInfo& InfoOf(int index) const {
    return entries_[static_cast<std::size_t>(index)].piece->info();
  }
  // The session playing, null before the first Open.
  const Session* session() const { return session_.get(); }

  int size() const override { return static_cast<int>(entries_.size()); }
  std::string name(int index) const override;
  [[nodiscard]] std::string Open(int index) override;
  pc::Nanos length() const override { return session_ ? session_->length() : 0; }
  [[nodiscard]] std::string AdvanceTo(pc::Nanos position) override;
  [[nodiscard]] std::string SeekTo(pc::Nanos position) override;
  void Describe(ScreenView& view) override;

 private:
  // The writes as they play, into the channels' registers.
  class Watcher final : public WriteSink {
   public:
    explicit Watcher(ChannelWatch& watch) : watch_(watch) {}
    void Write(pc::Nanos, std::uint16_t reg, std::uint8_t value) override {
      watch_.Write(reg, value);
    }
    std::string Finish(pc::Nanos) override { return {}; }

   private:
    ChannelWatch& watch_;
  };

  // The sinks' one feed: each frame at its gain, at the fade's place.
  class Fade final : public host::SampleSink {
   public:
    explicit Fade(SessionPlaylist& playlist) : playlist_(playlist) {}
    // The file's frames: its end, the fade's length, and the first frame
    // that comes next.
    void Start(std::int64_t end, std::int64_t length, std::int64_t next) {
      end_ = end;
      length_ = length;
      frame_ = next;
    }
    void Samples(std::span<const std::int16_t> samples) override;

   private:
    SessionPlaylist& playlist_;
    std::int64_t end_ = 0;
    std::int64_t length_ = 0;
    std::int64_t frame_ = 0;
    std::vector<std::int16_t> faded_;
  };

  // The voices into the channels' levels and the voice sinks.
  class VoiceFanout final : public host::VoiceSink {
   public:
    explicit VoiceFanout(SessionPlaylist& playlist) : playlist_(playlist) {}
    void Voices(std::span<const opl::VoiceFrame> frames) override;

   private:
    SessionPlaylist& playlist_;
  };

  SessionOptions OptionsFor(const PieceInfo& info) const;
  void StartFade();

  std::vector<PlaylistEntry> entries_;
  PlaylistOptions options_;
  bool stereo_ = false;
  std::vector<host::SampleSink*> sinks_;
  std::vector<WriteSink*> write_sinks_;
  std::vector<host::VoiceSink*> voice_sinks_;
  VoiceFanout voices_{*this};
  Fade fade_{*this};
  int open_ = -1;
  std::unique_ptr<Session> session_;
  std::optional<ChannelWatch> watch_;
  std::optional<Watcher> watcher_;
  PlayingRow row_;
  bool opened_ = false;  // a file was opened since the last Describe
  std::vector<int> instruments_;
};

}  // namespace play
