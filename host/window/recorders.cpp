#include "host/window/recorders.h"

#include <cstdio>

#include "host/capture/numbered_file.h"

namespace host {
namespace {

// The key-on registers (B0-B8: key-on and block, BD: the rhythm keys)
// come last when a capture starts from the chip's registers, so every
// note starts with its sound already set.
bool KeysNotes(int reg) {
  return (reg >= 0xB0 && reg <= 0xB8) || reg == 0xBD;
}

double Seconds(pc::Nanos t) {
  return static_cast<double>(t) / static_cast<double>(pc::kNanosPerSecond);
}

}  // namespace

bool Matches(const CaptureChord& chord, const KeyChord& pressed) {
  if (!pressed.ctrl || chord.function_key != pressed.function_key) return false;
  return chord.alt ? pressed.alt || pressed.shift : !pressed.alt;
}

Recorder* CaptureKeyFor(std::span<const CaptureKey> keys, const KeyChord& pressed) {
  for (const CaptureKey& key : keys) {
    if (Matches(key.chord, pressed)) return key.recorder;
  }
  return nullptr;
}

// ---- Sound ------------------------------------------------------------------

SoundRecorder::SoundRecorder(OplRenderer& sound, std::string directory)
    : sound_(sound), directory_(std::move(directory)) {}

SoundRecorder::~SoundRecorder() {
  if (file_) std::fclose(file_);
}

void SoundRecorder::Toggle(pc::Nanos now) {
  if (Recording()) {
    Stop(now);
    return;
  }
  // What was sounding before the key is not in the recording.
  sound_.RenderTo(now);
  if (const std::string error = CreateNumberedFile(directory_, ".wav", file_, path_);
      !error.empty()) {
    std::fprintf(stderr, "hitakey: no sound recording: %s\n", error.c_str());
    return;
  }
  wav_.emplace(file_, kChipRateHz);
  std::fprintf(stderr, "hitakey: recording the sound to %s\n", path_.c_str());
}

void SoundRecorder::Stop(pc::Nanos now) {
  if (!Recording()) return;
  sound_.RenderTo(now);
  std::string error = wav_->Finish();
  const double seconds =
      static_cast<double>(wav_->SamplesWritten()) / static_cast<double>(kChipRateHz);
  wav_.reset();
  if (std::fclose(file_) != 0 && error.empty()) error = "could not write the file";
  file_ = nullptr;
  if (error.empty()) {
    std::fprintf(stderr, "hitakey: sound recording saved: %s (%.1f s)\n", path_.c_str(), seconds);
  } else {
    std::fprintf(stderr, "hitakey: sound recording %s is not complete: %s\n", path_.c_str(),
                 error.c_str());
  }
}

void SoundRecorder::Samples(std::span<const std::int16_t> samples) {
  if (wav_) wav_->Samples(samples);
}

// ---- OPL --------------------------------------------------------------------

OplRecorder::OplRecorder(std::string directory) : directory_(std::move(directory)) {}

OplRecorder::~OplRecorder() {
  if (file_) std::fclose(file_);
}

void OplRecorder::Toggle(pc::Nanos now) {
  if (Recording()) {
    Stop(now);
    return;
  }
  if (const std::string error = CreateNumberedFile(directory_, ".dro", file_, path_);
      !error.empty()) {
    std::fprintf(stderr, "hitakey: no OPL capture: %s\n", error.c_str());
    return;
  }
  capture_ = std::make_unique<hsc::DroFileSink>(file_);
  started_ = now;
  for (const bool keys_pass : {false, true}) {
    for (int reg = 0; reg < 256; ++reg) {
      if (written_[reg] && KeysNotes(reg) == keys_pass) {
        capture_->Write(0, static_cast<std::uint8_t>(reg), registers_[reg]);
      }
    }
  }
  std::fprintf(stderr, "hitakey: capturing the OPL to %s\n", path_.c_str());
}

void OplRecorder::Stop(pc::Nanos now) {
  if (!Recording()) return;
  std::string error = capture_->Finish(now - started_);
  capture_.reset();
  if (std::fclose(file_) != 0 && error.empty()) error = "could not write the file";
  file_ = nullptr;
  if (error.empty()) {
    std::fprintf(stderr, "hitakey: OPL capture saved: %s (%.1f s)\n", path_.c_str(),
                 Seconds(now - started_));
  } else {
    std::fprintf(stderr, "hitakey: OPL capture %s is not complete: %s\n", path_.c_str(),
                 error.c_str());
  }
}

void OplRecorder::OnOplWrite(pc::Nanos t, std::uint8_t reg, std::uint8_t value) {
  registers_[reg] = value;
  written_[reg] = true;
  if (capture_) capture_->Write(t - started_, reg, value);
}

std::vector<CaptureKey> RecordingKeys(SoundRecorder& sound, OplRecorder& opl) {
  return {{{6, false}, &sound}, {{7, true}, &opl}};
}

}  // namespace host
