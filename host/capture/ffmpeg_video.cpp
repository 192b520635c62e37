#include "host/capture/ffmpeg_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <functional>

#include "host/sound/resampler.h"

namespace host {
namespace {

constexpr AVRational kNanosecond{1, static_cast<int>(pc::kNanosPerSecond)};
// Matroska counts in milliseconds; MP4 tracks in the 90 kHz clock of
// MPEG, in which 60 frames a second are 1,500 ticks each.
constexpr AVRational kMatroskaTimeBase{1, 1000};
constexpr AVRational kMp4TimeBase{1, 90000};
constexpr int kAacBitRate = 128'000;
// Slices of an FFV1 frame, each coded on its own (and on its own thread).
constexpr int kFfv1Slices = 4;
// H.264 at 1440 x 1080 of the show's 7.75 s on one thread: "veryfast" 2.8 s
// of CPU and 165 MB; the default "medium" 4.1 s and 320 MB for the same
// look (text on still pages leaves little to search for).
constexpr const char* kX264Preset = "veryfast";
// Four threads: FFV1's four slices at once (the show's .mkv in 0.55 s
// instead of 1.3 s, the same bytes), H.264 frames four at a time (1.1 s
// instead of 3 s, 243 MB); more threads add memory, not speed.
constexpr int kEncoderThreads = 4;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct WidenFactors {
  int x = 1;
  int y = 1;
};

// The smallest whole multiples of the frame at least `size` on each side.
WidenFactors WidenFor(VideoSize size) {
  return {std::max(1, (size.width + kFrameWidthPixels - 1) / kFrameWidthPixels),
          std::max(1, (size.height + kFrameHeightPixels - 1) / kFrameHeightPixels)};
}

// Each pixel of `frame` as a block of factors.x x factors.y in `out`.
void Widen(const VgaFrame& frame, WidenFactors factors, std::vector<std::uint8_t>& out) {
  const std::size_t row_bytes = kFrameRowBytes * static_cast<std::size_t>(factors.x);
  out.resize(row_bytes * static_cast<std::size_t>(kFrameHeightPixels * factors.y));
  std::uint8_t* to = out.data();
  for (int y = 0; y < kFrameHeightPixels; ++y) {
    std::uint8_t* row = to;
    const std::uint8_t* from = frame.Pixel(0, y);
    for (int x = 0; x < kFrameWidthPixels; ++x, from += 3) {
      for (int i = 0; i < factors.x; ++i, to += 3) std::memcpy(to, from, 3);
    }
    for (int i = 1; i < factors.y; ++i, to += row_bytes) std::memcpy(to, row, row_bytes);
  }
}

// The encoder FFmpeg has under `name`, ready to be set up; null with `why`.
AVCodecContext* NewEncoder(const char* name, std::string& why) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) {
    why = std::string("FFmpeg has no ") + name + " encoder";
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) why = "out of memory";
  return context;
}

// Starts the encoder set up in `codec` and gives it a stream of `format`.
AVStream* StartEncoder(AVFormatContext* format, AVCodecContext* codec, AVDictionary** options,
                       std::string& why) {
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int code = avcodec_open2(codec, nullptr, options); code < 0) {
    why = std::string("cannot start the ") + codec->codec->name + " encoder: " + AvError(code);
    return nullptr;
  }
  AVStream* stream = avformat_new_stream(format, nullptr);
  if (!stream) {
    why = "out of memory";
    return nullptr;
  }
  stream->time_base = codec->time_base;
  avcodec_parameters_from_context(stream->codecpar, codec);
  return stream;
}

// A frame shaped by `shape` (its format and size) with buffers for it; null
// with `why`.
template <typename Shape>
AVFrame* NewFrame(const Shape& shape, std::string& why) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) {
    why = "out of memory";
    return nullptr;
  }
  shape(*frame);
  if (const int code = av_frame_get_buffer(frame, 0); code < 0) {
    why = AvError(code);
    av_frame_free(&frame);
  }
  return frame;
}

SwsContext* AreaScaler(WidenFactors factors, VideoSize size, AVPixelFormat to) {
  return sws_getContext(
      kFrameWidthPixels * factors.x, kFrameHeightPixels * factors.y, AV_PIX_FMT_RGB24, size.width,
      size.height, to, SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
}

// What a sound stream is written with: the encoder, the samples it takes,
// their rate and the bit rate (0: lossless), and the container of a file of
// the sound alone.
struct AudioCoding {
  const char* encoder = nullptr;
  AVSampleFormat sample_format = AV_SAMPLE_FMT_S16;
  int rate_hz = kChipRateHz;
  std::int64_t bit_rate = 0;
  const char* muxer = nullptr;
};

// A file's encoders' packets, written into it as they come.
struct PacketWriter {
  PacketWriter() = default;
  ~PacketWriter() {
    av_packet_free(&packet);
    if (format) {
      avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;

  void Fail(const std::string& what, int code) {
    if (error.empty()) error = what + ": " + AvError(code);
  }
  // Sends `frame` (null: the end) to `codec` and writes what comes out, each
  // packet first given to `adjust` where there is one.
  void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame,
              const std::function<void(AVPacket&)>& adjust = {});
  void Write(AVCodecContext* codec, AVStream* stream, AVPacket* packet);
  // The trailer, then the file closed: the first failure in `error`.
  void Close();

  AVFormatContext* format = nullptr;
  AVPacket* packet = nullptr;
  std::string error;
  const char* write_failure = "cannot write";
};

void PacketWriter::Write(AVCodecContext* codec, AVStream* stream, AVPacket* out) {
  av_packet_rescale_ts(out, codec->time_base, stream->time_base);
  out->stream_index = stream->index;
  const int code = av_interleaved_write_frame(format, out);
  if (code < 0) Fail(write_failure, code);
}

void PacketWriter::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame,
                          const std::function<void(AVPacket&)>& adjust) {
  int code = avcodec_send_frame(codec, frame);
  if (code < 0) {
    Fail("cannot encode", code);
    return;
  }
  while ((code = avcodec_receive_packet(codec, packet)) >= 0) {
    if (adjust) adjust(*packet);
    Write(codec, stream, packet);
  }
  if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) Fail("cannot encode", code);
}

void PacketWriter::Close() {
  if (error.empty()) {
    if (const int code = av_write_trailer(format); code < 0) Fail("cannot finish", code);
  }
  if (format->pb && format->pb->error < 0) Fail("cannot write", format->pb->error);
  if (const int code = avio_closep(&format->pb); code < 0) Fail("cannot write", code);
}

// A file's sound: its encoder and stream, and a frame filled with the
// chip's sound as it comes (converted to the encoder's rate first where it
// takes another), sent to the encoder whenever it is full.
class SoundStream {
 public:
  SoundStream() = default;
  ~SoundStream() {
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
  }
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // Starts the encoder and gives it a stream of the writer's file.
  bool Open(PacketWriter& writer, const AudioCoding& coding, int channels, std::string& why);
  void Samples(std::span<const std::int16_t> samples);
  // What the converter holds, the last frame and the encoder's end.
  void Finish();
  AVStream* Stream() const { return stream_; }

 private:
  // Frames (interleaved) into the frame, in the encoder's own layout.
  template <typename Sample>
  void Put(const Sample* frames, std::size_t count);
  void Send();

  PacketWriter* writer_ = nullptr;
  int channels_ = 1;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  int buffered_ = 0;  // frames in `frame_`
  std::int64_t pts_ = 0;
  std::unique_ptr<Resampler> resampler_;
  std::vector<float> resample_in_;
  std::vector<float> resample_out_;
};

bool SoundStream::Open(PacketWriter& writer, const AudioCoding& coding, int channels,
                       std::string& why) {
  writer_ = &writer;
  channels_ = channels == 2 ? 2 : 1;
  codec_ = NewEncoder(coding.encoder, why);
  if (!codec_) return false;
  AVCodecContext& c = *codec_;
  c.sample_rate = coding.rate_hz;
  c.time_base = {1, c.sample_rate};
  c.sample_fmt = coding.sample_format;
  av_channel_layout_default(&c.ch_layout, channels_);
  if (coding.bit_rate > 0) c.bit_rate = coding.bit_rate;
  c.flags |= AV_CODEC_FLAG_BITEXACT;
  stream_ = StartEncoder(writer.format, codec_, nullptr, why);
  if (!stream_) return false;
  const bool any_size = (c.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  frame_ = NewFrame(
      [&](AVFrame& f) {
        f.format = c.sample_fmt;
        f.sample_rate = c.sample_rate;
        f.nb_samples = c.frame_size > 0 && !any_size ? c.frame_size : 4096;
        av_channel_layout_copy(&f.ch_layout, &c.ch_layout);
      },
      why);
  if (!frame_) return false;
  if (coding.rate_hz != kChipRateHz) {
    why = Resampler::Create(kChipRateHz, coding.rate_hz, resampler_, channels_);
    if (!why.empty()) return false;
  }
  return true;
}

void SoundStream::Send() {
  frame_->pts = pts_;
  pts_ += frame_->nb_samples;
  writer_->Encode(codec_, stream_, frame_);
  buffered_ = 0;
}

template <typename Sample>
void SoundStream::Put(const Sample* frames, std::size_t count) {
  const bool planar = av_sample_fmt_is_planar(codec_->sample_fmt) != 0;
  const auto channels = static_cast<std::size_t>(channels_);
  while (count > 0 && writer_->error.empty()) {
    if (buffered_ == 0 && av_frame_make_writable(frame_) < 0) {
      writer_->error = "out of memory";
      return;
    }
    const auto n = std::min<std::size_t>(count, frame_->nb_samples - buffered_);
    const auto at = static_cast<std::size_t>(buffered_);
    if (planar) {
      for (std::size_t ch = 0; ch < channels; ++ch) {
        Sample* plane = reinterpret_cast<Sample*>(frame_->data[ch]) + at;
        for (std::size_t i = 0; i < n; ++i) plane[i] = frames[i * channels + ch];
      }
    } else {
      std::memcpy(reinterpret_cast<Sample*>(frame_->data[0]) + at * channels, frames,
                  n * channels * sizeof *frames);
    }
    buffered_ += static_cast<int>(n);
    frames += n * channels;
    count -= n;
    if (buffered_ == frame_->nb_samples) Send();
  }
}

void SoundStream::Samples(std::span<const std::int16_t> samples) {
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels_);
  if (!resampler_) {
    Put(samples.data(), frames);
    return;
  }
  resample_in_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) resample_in_[i] = samples[i] / 32768.0f;
  resample_out_.resize(samples.size() + 64 * static_cast<std::size_t>(channels_));
  std::span<const float> in(resample_in_);
  while (!in.empty() && writer_->error.empty()) {
    const Resampler::Result r = resampler_->Process(in, resample_out_);
    Put(resample_out_.data(), r.generated);
    if (r.used == 0 && r.generated == 0) break;
    in = in.subspan(r.used * static_cast<std::size_t>(channels_));
  }
}

void SoundStream::Finish() {
  if (resampler_) {
    // What the converter still holds.
    resample_out_.resize(4096 * static_cast<std::size_t>(channels_));
    while (writer_->error.empty()) {
      const Resampler::Result r = resampler_->Process({}, resample_out_, 1.0, true);
      if (r.generated == 0) break;
      Put(resample_out_.data(), r.generated);
    }
  }
  if (writer_->error.empty() && buffered_ > 0) {
    if (codec_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) {
      frame_->nb_samples = buffered_;
    } else {
      // An encoder that takes only whole frames ends on silence.
      av_samples_set_silence(frame_->data, buffered_, frame_->nb_samples - buffered_, channels_,
                             codec_->sample_fmt);
    }
    Send();
  }
  if (writer_->error.empty()) writer_->Encode(codec_, stream_, nullptr);
}

}  // namespace

class FfmpegVideoFile final : public VideoFile {
 public:
  struct State;
  explicit FfmpegVideoFile(std::unique_ptr<State> state);
  ~FfmpegVideoFile() override;
  FfmpegVideoFile(const FfmpegVideoFile&) = delete;
  FfmpegVideoFile& operator=(const FfmpegVideoFile&) = delete;

  void Frame(const VgaFrame& frame, pc::Nanos t, bool repeat) override;
  void Samples(std::span<const std::int16_t> samples) override;
  // Flushes the encoders, writes the index and closes the file.
  std::string Finish(pc::Nanos end) override;
  FrameRate Rate() const override;

 private:
  std::unique_ptr<State> state_;
};

struct FfmpegVideoFile::State : PacketWriter {
  State() { write_failure = "cannot write the video"; }
  ~State() {
    sws_freeContext(scaler);
    av_packet_free(&last_picture_packet);
    av_frame_free(&picture);
    avcodec_free_context(&video_codec);
  }

  bool Open(std::string& why);
  bool OpenVideo(std::string& why);
  void PutPicture(const VgaFrame& frame);
  // The video's packets: their duration, and FFV1's last one kept.
  void EncodePicture(AVFrame* frame);

  std::string path;
  VideoSettings settings;
  bool lossless = true;
  AVCodecContext* video_codec = nullptr;
  AVStream* video_stream = nullptr;
  AVFrame* picture = nullptr;
  // FLAC at the chip's rate, 16-bit; or AAC, floats at 48 kHz; mono or
  // stereo as the settings say.
  SoundStream sound;
  // The packet of the last picture FFV1 coded: every FFV1 frame stands
  // alone, so a repeated picture is that packet again.
  AVPacket* last_picture_packet = nullptr;
  std::int64_t last_picture_pts = -1;
  std::int64_t frame_duration = 0;  // in the video codec's time base
  // MP4: the frame widened by whole pixels, then scaled and converted.
  WidenFactors widen{};
  std::vector<std::uint8_t> widened;
  SwsContext* scaler = nullptr;
  bool finished = false;
};

bool FfmpegVideoFile::State::Open(std::string& why) {
  lossless = settings.format == VideoFormat::kMatroska;
  const std::string url = "file:" + path;
  int code =
      avformat_alloc_output_context2(&format, nullptr, lossless ? "matroska" : "mp4", url.c_str());
  if (code < 0 || !format) {
    why = "no " + std::string(lossless ? "Matroska" : "MP4") + " writer: " + AvError(code);
    return false;
  }
  // The same show makes the same file, byte for byte.
  format->flags |= AVFMT_FLAG_BITEXACT;
  if (!OpenVideo(why)) return false;
  const AudioCoding coding =
      lossless ? AudioCoding{"flac"}
               : AudioCoding{"aac", AV_SAMPLE_FMT_FLTP, kMp4AudioRateHz, kAacBitRate};
  if (!sound.Open(*this, coding, settings.channels, why)) return false;
  AVDictionary* io_options = nullptr;
  av_dict_set(&io_options, "protocol_whitelist", "file", 0);
  code = avio_open2(&format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io_options);
  av_dict_free(&io_options);
  if (code < 0) {
    why = AvError(code);
    return false;
  }
  AVDictionary* options = nullptr;
  // An MP4 with its index first plays while it downloads.
  if (!lossless) av_dict_set(&options, "movflags", "+faststart", 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  code = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (code < 0) {
    why = "cannot write the header: " + AvError(code);
    return false;
  }
  packet = av_packet_alloc();
  last_picture_packet = av_packet_alloc();
  if (!packet || !last_picture_packet) {
    why = "out of memory";
    return false;
  }
  return true;
}

bool FfmpegVideoFile::State::OpenVideo(std::string& why) {
  video_codec = NewEncoder(lossless ? "ffv1" : "libx264", why);
  if (!video_codec) return false;
  AVCodecContext& c = *video_codec;
  c.width = settings.size.width;
  c.height = settings.size.height;
  c.framerate = {static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)};
  c.time_base = lossless ? kMatroskaTimeBase : kMp4TimeBase;
  c.thread_count = kEncoderThreads;
  AVDictionary* options = nullptr;
  if (lossless) {
    c.pix_fmt = AV_PIX_FMT_BGR0;
    c.sample_aspect_ratio = {kPixelAspectWidth, kPixelAspectHeight};
    c.gop_size = 1;  // every frame stands alone
    c.flags |= AV_CODEC_FLAG_BITEXACT;
    // Version 3: slices with their own checksums; Golomb-Rice coding, the
    // fastest of FFV1's coders.
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "coder", "rice", 0);
    av_dict_set(&options, "context", "0", 0);
    av_dict_set_int(&options, "slices", kFfv1Slices, 0);
  } else {
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    // Square pixels at 4:3 whatever the size: a size of another shape gets
    // pixels that still show 4:3.
    av_reduce(&c.sample_aspect_ratio.num, &c.sample_aspect_ratio.den, 4ll * c.height, 3ll * c.width,
              1 << 20);
    c.color_range = AVCOL_RANGE_MPEG;
    c.colorspace = AVCOL_SPC_BT709;
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
    av_dict_set_int(&options, "crf", settings.crf, 0);
    av_dict_set(&options, "preset", kX264Preset, 0);
  }
  video_stream = StartEncoder(format, video_codec, &options, why);
  av_dict_free(&options);
  if (!video_stream) return false;
  video_stream->avg_frame_rate = c.framerate;
  video_stream->sample_aspect_ratio = c.sample_aspect_ratio;
  frame_duration = av_rescale_q(1, av_inv_q(c.framerate), c.time_base);

  picture = NewFrame(
      [&](AVFrame& f) {
        f.format = c.pix_fmt;
        f.width = c.width;
        f.height = c.height;
      },
      why);
  if (!picture) return false;
  if (!lossless) {
    widen = WidenFor(settings.size);
    scaler = AreaScaler(widen, settings.size, AV_PIX_FMT_YUV420P);
    if (!scaler) {
      why = "cannot scale to " + std::to_string(c.width) + " x " + std::to_string(c.height);
      return false;
    }
    // RGB in full range to BT.709 in video range, as the stream says.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  return true;
}

void FfmpegVideoFile::State::EncodePicture(AVFrame* frame) {
  Encode(video_codec, video_stream, frame, [this](AVPacket& out) {
    out.duration = frame_duration;
    if (lossless) {
      av_packet_unref(last_picture_packet);
      av_packet_ref(last_picture_packet, &out);
    }
  });
}

void FfmpegVideoFile::State::PutPicture(const VgaFrame& frame) {
  if (lossless) {
    // Blue, green, red and a byte left over, as FFV1 takes RGB.
    for (int y = 0; y < kFrameHeightPixels; ++y) {
      const std::uint8_t* from = frame.Pixel(0, y);
      std::uint8_t* to = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
      for (int x = 0; x < kFrameWidthPixels; ++x, from += 3, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = 0;
      }
    }
    return;
  }
  Widen(frame, widen, widened);
  const std::uint8_t* planes[1] = {widened.data()};
  const int strides[1] = {kFrameWidthPixels * widen.x * 3};
  sws_scale(scaler, planes, strides, 0, kFrameHeightPixels * widen.y, picture->data,
            picture->linesize);
}

std::string CreateFfmpegVideoFile(const std::string& path, const VideoSettings& settings,
                                  std::unique_ptr<VideoFile>& file) {
  // The reasons for failures are ours to give, in one line.
  av_log_set_level(AV_LOG_QUIET);
  if (!settings.rate.num || !settings.rate.den) return "no frame rate";
  auto state = std::make_unique<FfmpegVideoFile::State>();
  state->path = path;
  state->settings = settings;
  if (std::string error; !state->Open(error)) return error;
  file.reset(new FfmpegVideoFile(std::move(state)));
  return {};
}

FfmpegVideoFile::FfmpegVideoFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

FfmpegVideoFile::~FfmpegVideoFile() = default;

FrameRate FfmpegVideoFile::Rate() const {
  return state_->settings.rate;
}

void FfmpegVideoFile::Frame(const VgaFrame& frame, pc::Nanos t, bool repeat) {
  State& s = *state_;
  if (!s.error.empty() || s.finished) return;
  const std::int64_t pts =
      std::max(av_rescale_q(t, kNanosecond, s.video_codec->time_base), s.last_picture_pts + 1);
  s.last_picture_pts = pts;
  if (repeat && s.lossless && s.last_picture_packet->size > 0) {
    av_packet_ref(s.packet, s.last_picture_packet);
    s.packet->pts = s.packet->dts = pts;
    s.packet->duration = s.frame_duration;
    s.Write(s.video_codec, s.video_stream, s.packet);
    return;
  }
  // The encoder may still hold the picture before: a fresh buffer then (a
  // repeated picture keeps its pixels in the copy).
  if (av_frame_make_writable(s.picture) < 0) {
    s.error = "out of memory";
    return;
  }
  if (!repeat || s.lossless) s.PutPicture(frame);
  s.picture->pts = pts;
  s.EncodePicture(s.picture);
}

void FfmpegVideoFile::Samples(std::span<const std::int16_t> samples) {
  State& s = *state_;
  if (!s.error.empty() || s.finished) return;
  s.sound.Samples(samples);
}

std::string FfmpegVideoFile::Finish(pc::Nanos) {
  State& s = *state_;
  if (s.finished) return s.error;
  s.sound.Finish();
  if (s.error.empty()) s.EncodePicture(nullptr);
  s.Close();
  s.finished = true;
  return s.error;
}

namespace {

// Opus at 128 kbit/s, Vorbis at 160 and MP3 at 192 (for two channels as
// for one): above what listeners tell from the source for chip music.
AudioCoding CodingOf(AudioFormat format) {
  switch (format) {
    case AudioFormat::kOpus:
      return {"libopus", AV_SAMPLE_FMT_FLT, kMp4AudioRateHz, 128'000, "opus"};
    case AudioFormat::kVorbis:
      return {"libvorbis", AV_SAMPLE_FMT_FLTP, kMp4AudioRateHz, 160'000, "ogg"};
    case AudioFormat::kMp3:
      return {"libmp3lame", AV_SAMPLE_FMT_FLTP, kMp4AudioRateHz, 192'000, "mp3"};
    case AudioFormat::kWav:
      return {"pcm_s16le", AV_SAMPLE_FMT_S16, kChipRateHz, 0, "wav"};
    case AudioFormat::kFlac:
      break;
  }
  return {"flac", AV_SAMPLE_FMT_S16, kChipRateHz, 0, "flac"};
}

class FfmpegAudioFile final : public AudioFile {
 public:
  bool Open(const std::string& path, const AudioSettings& settings, std::string& why);
  void Samples(std::span<const std::int16_t> samples) override {
    if (writer_.error.empty() && !finished_) sound_.Samples(samples);
  }
  std::string Finish() override;

 private:
  PacketWriter writer_;
  SoundStream sound_;
  bool finished_ = false;
};

bool FfmpegAudioFile::Open(const std::string& path, const AudioSettings& settings,
                           std::string& why) {
  const AudioCoding coding = CodingOf(settings.format);
  const std::string url = "file:" + path;
  int code = avformat_alloc_output_context2(&writer_.format, nullptr, coding.muxer, url.c_str());
  if (code < 0 || !writer_.format) {
    why = std::string("FFmpeg has no ") + coding.muxer + " writer: " + AvError(code);
    return false;
  }
  AVFormatContext* format = writer_.format;
  // The same music makes the same file, byte for byte.
  format->flags |= AVFMT_FLAG_BITEXACT;
  if (!sound_.Open(writer_, coding, settings.channels, why)) return false;
  // The tags: FLAC's and Ogg's comments are the stream's, MP3's ID3v2 tag
  // the file's.
  for (AVDictionary** tags : {&format->metadata, &sound_.Stream()->metadata}) {
    if (!settings.title.empty()) av_dict_set(tags, "title", settings.title.c_str(), 0);
    if (!settings.author.empty()) av_dict_set(tags, "artist", settings.author.c_str(), 0);
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  code = avio_open2(&format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
  av_dict_free(&options);
  if (code < 0) {
    why = AvError(code);
    return false;
  }
  if (code = avformat_write_header(format, nullptr); code < 0) {
    why = "cannot write the header: " + AvError(code);
    return false;
  }
  writer_.packet = av_packet_alloc();
  if (!writer_.packet) {
    why = "out of memory";
    return false;
  }
  return true;
}

std::string FfmpegAudioFile::Finish() {
  if (finished_) return writer_.error;
  finished_ = true;
  sound_.Finish();
  writer_.Close();
  return writer_.error;
}

}  // namespace

std::string CreateFfmpegAudioFile(const std::string& path, const AudioSettings& settings,
                                  std::unique_ptr<AudioFile>& file) {
  av_log_set_level(AV_LOG_QUIET);
  auto made = std::make_unique<FfmpegAudioFile>();
  if (std::string error; !made->Open(path, settings, error)) return error;
  file = std::move(made);
  return {};
}

void ScaleForMp4(const VgaFrame& frame, VideoSize size, std::vector<std::uint8_t>& rgb) {
  const WidenFactors factors = WidenFor(size);
  std::vector<std::uint8_t> widened;
  Widen(frame, factors, widened);
  rgb.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3);
  SwsContext* scaler = AreaScaler(factors, size, AV_PIX_FMT_RGB24);
  if (!scaler) return;
  const std::uint8_t* planes[1] = {widened.data()};
  const int strides[1] = {kFrameWidthPixels * factors.x * 3};
  std::uint8_t* out[1] = {rgb.data()};
  const int out_strides[1] = {size.width * 3};
  sws_scale(scaler, planes, strides, 0, kFrameHeightPixels * factors.y, out, out_strides);
  sws_freeContext(scaler);
}

}  // namespace host
