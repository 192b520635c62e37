// --stems DIR: one WAV file for each voice of the chip (each channel, each
// rhythm voice), the voice's own terms of the mix before the sides
// saturate (opl::VoiceFrame), so that the stems add up to the mix sample for
// sample wherever the mix does not clip. Each file is named by its channel
// and its voice, 01-ch1.wav to 18-ch18.wav and, in rhythm mode,
// 07-bass-drum.wav, 08-snare.wav, 08-hi-hat.wav, 09-tom-tom.wav and
// 09-cymbal.wav; a four-operator voice is in its second channel's file. A
// voice that never sounds gets no file. The files are mono where the board
// is, left and right (the OPL3's sides A and B) where it is stereo, and are
// written whole or not at all, as every capture is.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/capture_file.h"
#include "host/capture/wav.h"
#include "opl/board.h"
#include "sound/opl_render.h"

namespace host {

class Stems final : public VoiceSink {
 public:
  // The files of `board`'s voices in `dir`, which is made if it is not
  // there; `channels`: 1 or 2 values a frame.
  Stems(std::string dir, opl::BoardType board, int channels);
  // Every file's name, for the checks before anything is written.
  std::vector<CapturePath> Paths() const;
  // Makes the folder where there is none. Returns "" or a one-line reason.
  [[nodiscard]] std::string MakeFolder() const;
  // Opens every file. Returns "" or a one-line reason.
  [[nodiscard]] std::string Open();
  void Voices(std::span<const opl::VoiceFrame> frames) override;
  // Completes the files of the voices that sounded and drops the others;
  // without `keep` (the play or another output failed) drops them all.
  // Returns "" or a one-line reason.
  [[nodiscard]] std::string Finish(bool keep = true);

 private:
  struct Stem {
    int voice = 0;
    std::string path;
    CaptureFile file;
    std::optional<WavWriter> wav;
    bool sounded = false;
    // Frames of silence before it first sounds, written only once it does:
    // a voice that never sounds costs nothing.
    std::int64_t silent_frames = 0;
  };

  std::string dir_;
  int channels_ = 1;
  std::vector<std::unique_ptr<Stem>> stems_;
  std::vector<std::int16_t> run_;
};

}  // namespace host
