#include "lib/flicmake/video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "lib/flicmake/progress.h"

namespace flicmake {

namespace {

// The most threads a decoder takes.
constexpr unsigned MostDecoderThreads = 8;

std::string Message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Everything FFmpeg hands out, released in one place.
struct Handles {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* current = nullptr;  // the frame shown at the next time taken
  SwsContext* convert = nullptr;
  ~Handles() {
    sws_freeContext(convert);
    av_frame_free(&current);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

}  // namespace

Error ReadVideo(const Work& work, const std::string& path, const VideoOptions& options,
                Video* video, const VideoFrameSink& sink) {
  auto fail = [&](const std::string& reason) { return Failed(path + ": " + reason); };
  av_log_set_level(AV_LOG_QUIET);  // the reasons come back as results, one line each
  Handles h;
  int r = avformat_open_input(&h.format, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    return fail(Message(r));
  }
  // Frames too large to read are refused before a decoder allocates for them: by the size
  // the file gives (a GIF's canvas), and by the decoders' own limit, here while the
  // streams are probed and later while the frames are decoded.
  auto tooLarge = [&](const AVCodecParameters* p) {
    return uint64_t(std::max(p->width, 0)) * uint64_t(std::max(p->height, 0)) > MaxSourcePixels;
  };
  auto refuse = [&](const AVCodecParameters* p) {
    return fail("frames of " + Grouped(static_cast<uint64_t>(p->width)) + " x " +
                Grouped(static_cast<uint64_t>(p->height)) + " pixels, too large to read");
  };
  const std::string maxPixels = std::to_string(MaxSourcePixels);
  std::vector<AVDictionary*> probe(h.format->nb_streams, nullptr);
  for (unsigned i = 0; i < h.format->nb_streams; ++i) {
    const AVCodecParameters* p = h.format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && tooLarge(p)) return refuse(p);
    av_dict_set(&probe[i], "max_pixels", maxPixels.c_str(), 0);
  }
  r = avformat_find_stream_info(h.format, probe.empty() ? nullptr : probe.data());
  for (AVDictionary*& d : probe) av_dict_free(&d);
  if (r < 0) {
    return fail(Message(r));
  }
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(h.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index == AVERROR_STREAM_NOT_FOUND) {
    return fail("no video in this file");
  }
  if (index < 0 || codec == nullptr) {
    return fail("a video of a kind this program's FFmpeg cannot decode");
  }
  AVStream* stream = h.format->streams[index];
  if (tooLarge(stream->codecpar)) return refuse(stream->codecpar);
  h.codec = avcodec_alloc_context3(codec);
  h.packet = av_packet_alloc();
  h.frame = av_frame_alloc();
  h.current = av_frame_alloc();
  if (h.codec == nullptr || h.packet == nullptr || h.frame == nullptr || h.current == nullptr) {
    return fail("out of memory");
  }
  if ((r = avcodec_parameters_to_context(h.codec, stream->codecpar)) < 0) return fail(Message(r));
  h.codec->max_pixels = static_cast<int64_t>(MaxSourcePixels);
  // Frames decoded on several threads at once where the codec can (each thread's stack
  // and buffers count against an address-space limit: no more than the work's).
  h.codec->thread_count = static_cast<int>(std::clamp(work.threads, 1u, MostDecoderThreads));
  if ((r = avcodec_open2(h.codec, codec, nullptr)) < 0) return fail(Message(r));
  AVRational rate = av_guess_frame_rate(h.format, stream, nullptr);
  const double ownFps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 10.0;
  const bool slots = options.fps > 0;  // else the video's own frames
  const double fps = slots ? options.fps : ownFps;
  video->fps = fps;
  const AVCodecID id = h.codec->codec_id;
  video->animation = id == AV_CODEC_ID_GIF || id == AV_CODEC_ID_APNG || id == AV_CODEC_ID_WEBP;
  const double base = av_q2d(stream->time_base);
  const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  if (options.start > 0) {
    const int64_t target = origin + static_cast<int64_t>(options.start / base);
    if (av_seek_frame(h.format, index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
      avcodec_flush_buffers(h.codec);
    }
  }
  const double end = options.duration > 0 ? options.start + options.duration : INFINITY;
  double length = h.format->duration > 0 ? h.format->duration / double{AV_TIME_BASE} : 0;
  if (length > 0) length = std::min(length, end) - options.start;
  Phase progress(work, "reading " + path, length > 0 ? static_cast<size_t>(length * fps + 0.5) : 0);

  std::unique_ptr<Scaler> scaler;
  Bytes rgba, rgb;
  Bytes scaledCurrent;  // current, converted and scaled, once it has been taken
  bool haveCurrent = false;
  double currentTime = 0, currentLasts = 0;
  size_t taken = 0;  // frames taken so far: with slots, the next is due at start + taken / fps
  double last = -INFINITY;

  auto due = [&](size_t k) { return options.start + k / fps; };
  // A frame that begins less than this after a slot's time (seconds) is taken for it.
  constexpr double Late = 0.005;
  // The current frame, beginning at the time given (seconds from the start).
  auto take = [&](double at) -> Error {
    if (video->frames >= options.maxFrames) {
      return fail("more than " + Grouped(options.maxFrames) +
                  " frames: take fewer with --duration or --fps");
    }
    if (scaledCurrent.empty()) {
      AVFrame* f = h.current;
      if (!scaler) {
        AVRational sar =
            f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : stream->sample_aspect_ratio;
        const double aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        video->geometry =
            PlanGeometry(static_cast<uint32_t>(f->width), static_cast<uint32_t>(f->height),
                         aspect * 6 / 5, options.scale);
        if (uint64_t{video->geometry.width} * video->geometry.height > options.maxFramePixels) {
          return fail("frames of " + Grouped(video->geometry.width) + " x " +
                      Grouped(video->geometry.height) + " pixels: the player holds at most " +
                      Grouped(options.maxFramePixels) + " (use --scale fit)");
        }
        if (Error e = Scaler::Make(video->geometry, options.background, &scaler)) {
          return fail(e.message);
        }
        const char* name = avcodec_get_name(h.codec->codec_id);
        char text[160];
        std::snprintf(text, sizeof text, "%s, %d x %d, %.4g frames a second", name, f->width,
                      f->height, ownFps);
        video->description = text;
      }
      if (f->width != static_cast<int>(video->geometry.sourceWidth) ||
          f->height != static_cast<int>(video->geometry.sourceHeight)) {
        return fail("the frames change size at " + std::to_string(currentTime) + " s");
      }
      h.convert = sws_getCachedContext(h.convert, f->width, f->height,
                                       static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                       AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
      if (h.convert == nullptr) {
        return fail("frames of a pixel format that cannot be converted");
      }
      rgba.resize(size_t{static_cast<size_t>(f->width)} * f->height * 4);
      uint8_t* target[4] = {rgba.data(), nullptr, nullptr, nullptr};
      const int stride[4] = {f->width * 4, 0, 0, 0};
      sws_scale(h.convert, f->data, f->linesize, 0, f->height, target, stride);
      rgb.resize(size_t{static_cast<size_t>(f->width)} * f->height * 3);
      Flatten(rgba.data(), rgb.size() / 3, options.background, rgb.data());
      scaledCurrent = scaler->Apply(rgb.data(), f->width * 3);
    }
    if (Error e = sink(scaledCurrent)) return e;
    ++video->frames;
    video->starts.push_back(taken == 0 ? 0.0 : at);
    ++taken;
    progress.Step();
    return Error{};
  };
  // A decoded frame at time t (seconds from the video's start). With slots, those due
  // before it show the current one; else the current one is taken when it shows after the
  // start. (The first frame after the start stands in for the time before it: it is current
  // when the next one comes.)
  auto arrive = [&](AVFrame* f) -> Error {
    const int64_t stamp = f->best_effort_timestamp;
    double t = stamp != AV_NOPTS_VALUE ? (stamp - origin) * base : last + 1 / ownFps;
    if (t <= last) t = last + 1e-6;
    last = t;
    if (haveCurrent && slots) {
      while (due(taken) < t - Late && due(taken) < end - 1e-6) {
        if (Error e = take(due(taken) - options.start)) return e;
      }
    } else if (haveCurrent && t > options.start + 1e-6 && currentTime < end - 1e-6) {
      if (Error e = take(std::max(0.0, currentTime - options.start))) return e;
    }
    av_frame_unref(h.current);
    av_frame_move_ref(h.current, f);
    haveCurrent = true;
    currentTime = t;
    currentLasts = h.current->pkt_duration > 0 ? h.current->pkt_duration * base : 1 / ownFps;
    scaledCurrent.clear();
    return Error{};
  };
  auto receive = [&]() -> Error {
    for (;;) {
      r = avcodec_receive_frame(h.codec, h.frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return fail(Message(r));
      if (Error e = arrive(h.frame)) return e;
    }
  };
  bool finished = false;
  while (!finished) {
    r = av_read_frame(h.format, h.packet);
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      return fail(Message(r));
    }
    if (h.packet->stream_index == index) {
      r = avcodec_send_packet(h.codec, h.packet);
      av_packet_unref(h.packet);
      if (r < 0 && r != AVERROR(EAGAIN)) {
        return fail(Message(r) + " (frame " + Grouped(video->frames + 1) + ")");
      }
      if (Error e = receive()) return e;
      finished = haveCurrent && last >= end;
    } else {
      av_packet_unref(h.packet);
    }
  }
  if (!finished) {
    avcodec_send_packet(h.codec, nullptr);
    if (Error e = receive()) return e;
  }
  // The last frame shows until its own time is over.
  if (haveCurrent) {
    const double over = std::min(currentTime + currentLasts, end);
    if (slots) {
      while (due(taken) < over - 1e-6) {
        if (Error e = take(due(taken) - options.start)) return e;
      }
      video->end = taken / fps;
    } else {
      // (a current frame at the end or after it: the one before lasts to the end)
      const bool before = currentTime < end - 1e-6;
      if (before && over > options.start + 1e-6) {
        if (Error e = take(std::max(0.0, currentTime - options.start))) return e;
      }
      video->end = (before ? over : end) - options.start;
    }
  }
  if (video->frames == 0) {
    return fail(options.start > 0 || options.duration > 0 ? "no frames in the time asked for"
                                                          : "no video frames in this file");
  }
  return {};
}

}  // namespace flicmake
