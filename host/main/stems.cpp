/*
 * Splits the chip's voices into separate WAV files. The constructor settles which voices the board
 * has and what their files are called, so Paths and MakeFolder work before anything is opened.
 * Open must succeed before Voices runs, since Voices uses each stem's writer without checking for
 * one. Voices takes blocks of frames and writes them on, or only counts them while a stem is still
 * silent; Finish then commits or discards each file.
 */
#include "host/main/stems.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/process/scratch.h"
#include "play/channels.h"

namespace host {
namespace {

// "bass drum" as a file's name: "bass-drum".
std::string FileWord(std::string name) {
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

std::string StemName(int voice) {
  char name[64];
  if (voice < opl::kVoiceBassDrum) {
    std::snprintf(name, sizeof name, "%02d-ch%d.wav", voice + 1, voice + 1);
  } else {
    const play::RhythmVoice& rhythm =
        play::kRhythmVoices[static_cast<std::size_t>(voice - opl::kVoiceBassDrum)];
    std::snprintf(name, sizeof name, "%02d-%s.wav", rhythm.channel + 1,
                  FileWord(rhythm.name).c_str());
  }
  return name;
}

// Each voice is clipped on its own: 40000 becomes 32767 and -40000 becomes -32768. Zero stays
// zero, so the test for sound can use the clipped value.
std::int16_t Saturated(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

}  // namespace

Stems::Stems(std::string dir, opl::BoardType board, int channels)
    : dir_(std::move(dir)), channels_(channels) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  const int channel_voices = board == opl::BoardType::kOpl3 ? 2 * opl::kChannels : opl::kChannels;
  for (int voice = 0; voice < opl::kVoices; ++voice) {
    // Voice numbers leave room for two banks of channels; a board other than the OPL3 skips the
    // second bank but still gets the rhythm voices.
    if (voice >= channel_voices && voice < opl::kVoiceBassDrum) continue;
    auto stem = std::make_unique<Stem>();
    stem->voice = voice;
    stem->path = dir_ + "/" + StemName(voice);
    stems_.push_back(std::move(stem));
  }
}

std::vector<CapturePath> Stems::Paths() const {
  std::vector<CapturePath> paths;
  for (const auto& stem : stems_) paths.push_back({"--stems", stem->path});
  return paths;
}

std::string Stems::MakeFolder() const {
  if (mkdir(dir_.c_str(), 0777) != 0 && errno != EEXIST) {
    return "--stems: " + dir_ + ": cannot make the folder: " + std::strerror(errno);
  }
  return {};
}

std::string Stems::Open() {
  for (const auto& stem : stems_) {
    if (std::string error = stem->file.Open({"--stems", stem->path}); !error.empty()) return error;
    if (!stem->file.TemporaryPath().empty() && !AddScratchFile(stem->file.TemporaryPath())) {
      return "--stems: too many outputs at once";
    }
    stem->wav.emplace(stem->file.get(), kChipRateHz, channels_);
  }
  return {};
}

void Stems::Voices(std::span<const opl::VoiceFrame> frames) {
  const auto channels = static_cast<std::size_t>(channels_);
  run_.resize(frames.size() * channels);
  for (const auto& stem : stems_) {
    const auto v = static_cast<std::size_t>(stem->voice);
    bool sounds = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const std::int16_t left = Saturated(frames[i].left[v]);
      run_[i * channels] = left;
      sounds = sounds || left != 0;
      if (channels == 2) {
        const std::int16_t right = Saturated(frames[i].right[v]);
        run_[i * channels + 1] = right;
        sounds = sounds || right != 0;
      }
    }
    if (!stem->sounded) {
      if (!sounds) {
        stem->silent_frames += static_cast<std::int64_t>(frames.size());
        continue;
      }
      stem->sounded = true;
      // The held-back silence goes out first, in pieces, so that the stem stays in step with the
      // others: 10000 silent frames become 4096, 4096 and 1808. The current block is not in that
      // count, as run_ holds its own leading zeros.
      const std::vector<std::int16_t> silence(4096 * channels, 0);
      for (std::int64_t left = stem->silent_frames; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, 4096));
        stem->wav->Samples(std::span<const std::int16_t>(silence.data(), n * channels));
        left -= static_cast<std::int64_t>(n);
      }
    }
    stem->wav->Samples(run_);
  }
}

std::string Stems::Finish(bool keep) {
  std::string reason;
  for (const auto& stem : stems_) {
    if (!stem->wav) continue;
    if (!keep || !stem->sounded) {
      stem->file.Discard();
      continue;
    }
    // The writer finishes before its file is committed. A failure does not end the loop: the other
    // stems are still completed, and the first reason is the one returned.
    if (std::string error = stem->wav->Finish(); !error.empty() && reason.empty()) {
      reason = "--stems: " + error;
    }
    if (std::string error = stem->file.Commit(); !error.empty() && reason.empty()) reason = error;
  }
  return reason;
}

}  // namespace host
