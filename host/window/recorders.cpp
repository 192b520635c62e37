/*
 * Starts and stops recordings from key chords. A chord is looked up among the CaptureKeys, and
 * Toggle on the recorder found either starts a capture or finishes the running one. Start claims a
 * file name, opens the output, makes the capture and then joins it to the feed; Stop leaves the
 * feed, finishes the capture and commits the file. Any failure after the name is claimed ends in
 * Abandon, which undoes whatever was set up.
 */
#include "host/window/recorders.h"

#include <unistd.h>

#include <cstdio>

#include "host/capture/numbered_file.h"

namespace host {
namespace {

double Seconds(pc::Nanos t) {
  return static_cast<double>(t) / static_cast<double>(pc::kNanosPerSecond);
}

}  // namespace

bool Matches(const CaptureChord& chord, const KeyChord& pressed) {
  if (!pressed.ctrl || chord.function_key != pressed.function_key) return false;
  return chord.alt ? pressed.alt || pressed.shift : !pressed.alt;
}

std::string ChordName(const CaptureChord& chord) {
  const std::string key = "F" + std::to_string(chord.function_key);
  return chord.alt ? "Ctrl+Alt+" + key + " or Ctrl+Shift+" + key : "Ctrl+" + key;
}

// The first match in list order wins; nullptr means the chord belongs to no recorder.
Recorder* CaptureKeyFor(std::span<const CaptureKey> keys, const KeyChord& pressed) {
  for (const CaptureKey& key : keys) {
    if (Matches(key.chord, pressed)) return key.recorder;
  }
  return nullptr;
}

CaptureRecorder::CaptureRecorder(const CaptureFormat& format, std::string directory,
                                 RecordingSources sources)
    : format_(format), directory_(std::move(directory)), sources_(sources) {}

// A recording still running here is dropped, not finished, and its claimed file is deleted.
CaptureRecorder::~CaptureRecorder() {
  if (Recording()) Abandon();
}

void CaptureRecorder::Toggle(const pc::VideoState& video, pc::Nanos now) {
  if (Recording()) {
    Stop({.now = now, .video = &video, .phase = BlinkPhaseAt(now)});
    return;
  }
  if (std::string error = Start(now); !error.empty()) {
    std::fprintf(stderr, "hitakey: no recording: %s\n", error.c_str());
    return;
  }
  std::fprintf(stderr, "hitakey: recording %s (%s stops)\n", claimed_.c_str(),
               ChordName(Chord()).c_str());
}

std::string CaptureRecorder::Start(pc::Nanos now) {
  // The name is claimed by creating it empty; the whole recording takes it
  // at its end.
  std::FILE* claimed = nullptr;
  if (std::string error = CreateNumberedFile(directory_, format_.extension, claimed, claimed_);
      !error.empty()) {
    // Without a claimed file the name must be empty, or a later Abandon could unlink a file this
    // recorder did not create.
    claimed_.clear();
    return error;
  }
  std::fclose(claimed);
  std::string error = file_.Open({ChordName(Chord()), claimed_});
  CaptureContext context;
  context.glyphs = sources_.glyphs;
  context.name = claimed_;
  context.write_path = file_.WritePath();
  // Each step runs only if those before it succeeded, so one check below handles every failure.
  if (error.empty()) error = format_.make(file_.get(), context, capture_);
  if (error.empty()) {
    error = capture_->Begin({.now = now,
                             .opl = sources_.feed ? &sources_.feed->Registers() : nullptr,
                             .sound = sources_.sound,
                             .video = sources_.video});
  }
  if (!error.empty()) {
    // Built before Abandon, which clears claimed_.
    error = claimed_ + ": " + error;
    Abandon();
    return error;
  }
  started_ = now;
  // Joined only after Begin has succeeded with the current registers. The feed is given a plain
  // pointer, so the capture must be removed from it before it is destroyed.
  if (sources_.feed) sources_.feed->Add(capture_.get());
  return {};
}

void CaptureRecorder::Stop(const CaptureEnd& end) {
  if (!Recording()) return;
  // Sound is rendered up to the end time while the capture is still in the feed and not yet
  // finished.
  if (capture_->TakesSound() && sources_.sound) sources_.sound->RenderTo(end.now);
  if (sources_.feed) sources_.feed->Remove(capture_.get());
  std::string error = capture_->Finish(end);
  capture_.reset();
  if (error.empty()) error = file_.Commit();
  if (!error.empty()) {
    std::fprintf(stderr, "hitakey: no recording: %s: %s\n", claimed_.c_str(), error.c_str());
    // The capture is already gone, so this discards the output and deletes the claimed name.
    Abandon();
    return;
  }
  std::fprintf(stderr, "hitakey: recorded %s (%.1f s)\n", claimed_.c_str(),
               Seconds(end.now - started_));
  claimed_.clear();
}

// Works from any stage of Start or Stop: a missing capture or an empty name is skipped. After a
// failed Begin, Remove is called for a capture that was never added.
void CaptureRecorder::Abandon() {
  if (capture_ && sources_.feed) sources_.feed->Remove(capture_.get());
  capture_.reset();
  file_.Discard();
  // A recording that failed leaves no file behind, not even its name.
  if (!claimed_.empty()) ::unlink(claimed_.c_str());
  claimed_.clear();
}

std::vector<std::unique_ptr<CaptureRecorder>> MakeRecorders(std::span<const CaptureFormat> table,
                                                            const std::string& directory,
                                                            RecordingSources sources) {
  std::vector<std::unique_ptr<CaptureRecorder>> recorders;
  for (const CaptureFormat& format : table) {
    // A format with chord key 0 has no key to start it and gets no recorder.
    if (format.chord_key != 0) {
      recorders.push_back(std::make_unique<CaptureRecorder>(format, directory, sources));
    }
  }
  return recorders;
}

// The keys point into `recorders`, which must outlive them, and keep its order.
std::vector<CaptureKey> RecordingKeys(std::span<const std::unique_ptr<CaptureRecorder>> recorders) {
  std::vector<CaptureKey> keys;
  for (const auto& recorder : recorders) keys.push_back({recorder->Chord(), recorder.get()});
  return keys;
}

}  // namespace host
