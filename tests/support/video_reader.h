// Test support: reads a video file back through FFmpeg's libraries: its
// streams, every picture as 8-bit RGB with its time, and the sound.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test {

// ReadVideo returns this by value. `ok` turns true only when a video stream with a decoder was
// found, and `error` says why it stayed false. A file that holds only sound still comes back with
// its audio fields filled, so check `ok` before relying on the picture fields.
struct VideoInfo {
  bool ok = false;
  std::string error;
  std::string video_codec;
  std::string audio_codec;
  int width = 0;
  int height = 0;
  // 0/1 is FFmpeg's way of saying that the aspect is unknown.
  AVRational sample_aspect{0, 1};
  AVRational display_aspect{0, 1};
  int sample_rate = 0;
  int channels = 0;
  double duration_s = 0;        // the file's
  double video_duration_s = 0;  // the last picture's time plus its duration
  int frames = 0;
  // One entry for each picture, so its size equals `frames`.
  std::vector<double> frame_times_s;
  // The channels are interleaved: left, right, left, right for stereo.
  std::vector<std::int16_t> samples;  // FLAC
  // Only the first channel, because the decoder gives each channel a plane of its own.
  std::vector<float> float_samples;   // AAC
};

// Calls `on_frame(index, rgb)` for each picture in order, rgb being
// width x height x 3 bytes.
inline VideoInfo ReadVideo(
    const std::string& path,
    const std::function<void(int, const std::vector<std::uint8_t>&)>& on_frame = {}) {
  VideoInfo info;
  AVFormatContext* format = nullptr;
  // A failed avformat_open_input leaves the pointer null, which avformat_close_input accepts, so
  // one cleanup serves both failures.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    info.error = "cannot open " + path;
    avformat_close_input(&format);
    return info;
  }
  info.duration_s = static_cast<double>(format->duration) / AV_TIME_BASE;
  // Slot 0 is the picture's decoder, slot 1 the sound's. A slot stays null when the file has no
  // such stream.
  AVCodecContext* decoders[2] = {nullptr, nullptr};
  int video_index = -1;
  int audio_index = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    const bool video = par->codec_type == AVMEDIA_TYPE_VIDEO;
    // The first video stream with a decoder is kept; a later one finds video_index already set and
    // is passed over.
    if (!codec || (video ? video_index : audio_index) >= 0) continue;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, par);
    c->pkt_timebase = format->streams[i]->time_base;
    avcodec_open2(c, codec, nullptr);
    if (video) {
      video_index = static_cast<int>(i);
      decoders[0] = c;
      info.video_codec = codec->name;
      info.width = par->width;
      info.height = par->height;
      info.sample_aspect = av_guess_sample_aspect_ratio(format, format->streams[i], nullptr);
      // The shape of the whole picture is its size in pixels times the shape of one pixel: 720 x
      // 400 with pixels of 20:27 gives 14400:10800, reduced to 4:3. The products are taken in 64
      // bits so that large sizes do not overflow an int.
      av_reduce(&info.display_aspect.num, &info.display_aspect.den,
                static_cast<std::int64_t>(par->width) * info.sample_aspect.num,
                static_cast<std::int64_t>(par->height) * info.sample_aspect.den, 1 << 20);
    } else {
      audio_index = static_cast<int>(i);
      decoders[1] = c;
      info.audio_codec = codec->name;
      info.sample_rate = par->sample_rate;
      info.channels = par->ch_layout.nb_channels;
    }
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* to_rgb = nullptr;
  std::vector<std::uint8_t> rgb;
  // Takes every frame the decoder has ready. One packet may give none or several, and the loop
  // ends both when the decoder wants more input and when it is finished. The frame, the scaler and
  // the RGB buffer are shared between calls.
  auto drain = [&](AVCodecContext* c, bool video, AVRational time_base) {
    while (avcodec_receive_frame(c, frame) >= 0) {
      if (video) {
        // Timestamps count in units of the stream's time base: 512 at 1/12800 is 0.04 s.
        const double t = static_cast<double>(frame->best_effort_timestamp) * av_q2d(time_base);
        info.frame_times_s.push_back(t);
        // Overwritten by each picture, so the last one's end remains.
        info.video_duration_s = t + static_cast<double>(frame->pkt_duration) * av_q2d(time_base);
        if (on_frame) {
          const auto format_in = static_cast<AVPixelFormat>(frame->format);
          // The scaler is reused while size and pixel format stay the same and replaced when they
          // change, so the returned pointer must be kept in place of the old one.
          to_rgb = sws_getCachedContext(to_rgb, frame->width, frame->height, format_in,
                                        frame->width, frame->height, AV_PIX_FMT_RGB24,
                                        SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                        nullptr, nullptr);
          // swscale converts with BT.601 coefficients unless told otherwise, which would shift the
          // colours of a BT.709 picture. The 1 asks for full-range output, and 1 << 16 is 1.0 in
          // fixed point for contrast and saturation.
          if (frame->colorspace == AVCOL_SPC_BT709) {
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(to_rgb, bt709, frame->color_range == AVCOL_RANGE_JPEG, bt709,
                                     1, 0, 1 << 16, 1 << 16);
          }
          // Rows are packed without padding, so pixel (x, y) starts at (y * width + x) * 3. The
          // next picture overwrites the buffer, so a callback that wants to keep one must copy it.
          rgb.resize(static_cast<std::size_t>(frame->width) * frame->height * 3);
          std::uint8_t* out[1] = {rgb.data()};
          const int stride[1] = {frame->width * 3};
          sws_scale(to_rgb, frame->data, frame->linesize, 0, frame->height, out, stride);
          on_frame(info.frames, rgb);
        }
        ++info.frames;
      } else if (frame->format == AV_SAMPLE_FMT_S16) {
        // Interleaved samples all lie in plane 0, and nb_samples counts per channel: 1024 stereo
        // samples are 2048 values.
        const auto* s = reinterpret_cast<const std::int16_t*>(frame->data[0]);
        info.samples.insert(info.samples.end(), s,
                            s + frame->nb_samples * frame->ch_layout.nb_channels);
      } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
        const auto* s = reinterpret_cast<const float*>(frame->data[0]);
        info.float_samples.insert(info.float_samples.end(), s, s + frame->nb_samples);
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    const int which = packet->stream_index == video_index   ? 0
                      : packet->stream_index == audio_index ? 1
                                                            : -1;
    if (which >= 0) {
      avcodec_send_packet(decoders[which], packet);
      drain(decoders[which], which == 0, format->streams[packet->stream_index]->time_base);
    }
    // The packet's data must be released even when its stream was skipped, before the next read
    // reuses the packet.
    av_packet_unref(packet);
  }
  // A null packet tells a decoder that the input is over, so it hands out the frames it still
  // holds back. Without this step the last pictures or samples could be missing.
  for (int which = 0; which < 2; ++which) {
    if (!decoders[which]) continue;
    avcodec_send_packet(decoders[which], nullptr);
    drain(decoders[which], which == 0,
          format->streams[which == 0 ? video_index : audio_index]->time_base);
  }
  sws_freeContext(to_rgb);
  av_frame_free(&frame);
  av_packet_free(&packet);
  // Taken by reference so that the array's own pointers are cleared; an empty slot is accepted.
  for (AVCodecContext*& c : decoders) avcodec_free_context(&c);
  avformat_close_input(&format);
  info.ok = video_index >= 0;
  if (!info.ok) info.error = "no picture in " + path;
  return info;
}

// Peak signal-to-noise ratio of `a` against `b`, 8-bit samples, in dB.
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Buffers that cannot be compared score 0, the bad end of the scale, so a test asking for a
  // minimum fails on them.
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  // Identical pictures have no noise, and the division below would be by zero.
  if (sum == 0) return INFINITY;
  // This is 255 squared over the mean squared error. If every sample is off by 1, sum equals the
  // sample count and the result is about 48.1 dB.
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

}  // namespace test
