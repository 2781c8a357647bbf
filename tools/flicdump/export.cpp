#include "tools/flicdump/export.h"

#include <algorithm>
#include <cctype>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "flic/flic_animation.h"
#include "lib/animation_file/animation_file.h"
#include "lib/flicpng/flicpng.h"
#include "lib/safe_write/safe_write.h"
#include "platform/far.h"
#include "player/player.h"

namespace flicexport {

namespace {

using lib::Error;
using lib::Failed;

std::string Message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// How each format is made: FFmpeg's muxer and encoder, the pixels the encoder takes, and
// their settings.
struct Recipe {
  const char* kind;  // in messages
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
};

Recipe RecipeOf(Format format) {
  switch (format) {
    case Format::Gif:
      return {"GIF", "gif", "gif", AV_PIX_FMT_PAL8};
    case Format::Apng:
      return {"animated PNG", "apng", "apng", AV_PIX_FMT_RGB24};
    case Format::Mp4:
      return {"H.264", "mp4", "libx264", AV_PIX_FMT_YUV420P};
    case Format::Webm:
      return {"VP9", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
  }
  return {};
}

bool IsVideo(Format format) { return format == Format::Mp4 || format == Format::Webm; }

// The file FFmpeg writes, held in memory, with the seeks its muxers make to finish their
// boxes and cues; it goes to its place through safe_write once complete.
struct Memory {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const uint8_t*;
#else
using WriteBuffer = uint8_t*;
#endif

int WriteToMemory(void* opaque, WriteBuffer data, int n) {
  Memory& m = *static_cast<Memory*>(opaque);
  const size_t end = m.at + static_cast<size_t>(n);
  if (end > m.bytes.size()) m.bytes.resize(end);
  std::memcpy(m.bytes.data() + m.at, data, static_cast<size_t>(n));
  m.at = end;
  return n;
}

int64_t SeekInMemory(void* opaque, int64_t offset, int whence) {
  Memory& m = *static_cast<Memory*>(opaque);
  const int64_t size = static_cast<int64_t>(m.bytes.size());
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += static_cast<int64_t>(m.at);
      break;
    case SEEK_END:
      offset += size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  m.at = static_cast<size_t>(offset);
  return offset;
}

// Everything FFmpeg hands out, released in one place.
struct Handles {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* rgb = nullptr;  // the picture in 24-bit colour, before it becomes 4:2:0
  AVPacket* packet = nullptr;
  SwsContext* convert = nullptr;
  ~Handles() {
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&rgb);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
    avformat_free_context(format);
  }
};

// The exporter of one file: the pictures in, the encoded file in memory out.
class Encoder {
 public:
  Encoder(Format format, uint32_t width, uint32_t height, uint32_t period)
      : format_(format),
        recipe_(RecipeOf(format)),
        width_(width),
        height_(height),
        period_(period) {}

  Error Open();
  // The picture (pictureWidth x pictureHeight indices) with its 6-bit palette, shown from
  // the given showing on (counted in periods from the first picture's).
  Error Add(const uint8_t* picture, uint32_t pictureWidth, uint32_t pictureHeight,
            const uint8_t* dac, int64_t showing);
  Error Finish();

  const std::vector<uint8_t>& bytes() const { return memory_.bytes; }
  const char* encoderName() const { return recipe_.encoder; }

 private:
  Error Failure(const std::string& what, int code) const {
    return Failed(std::string(what) + ": " + Message(code));
  }
  Error Drain();

  Format format_;
  Recipe recipe_;
  uint32_t width_, height_, period_;
  Memory memory_;
  Handles h_;
  AVStream* stream_ = nullptr;
  std::vector<uint32_t> rows_;     // the picture's row shown in each exported row
  std::vector<uint32_t> columns_;  // and its column in each exported column
};

Error Encoder::Open() {
  av_log_set_level(AV_LOG_QUIET);  // the reasons come back as results, one line each
  const AVCodec* codec = avcodec_find_encoder_by_name(recipe_.encoder);
  if (codec == nullptr) {
    return Failed(std::string("this FFmpeg has no ") + recipe_.kind + " encoder (" +
                  recipe_.encoder + ")");
  }
  int r = avformat_alloc_output_context2(&h_.format, nullptr, recipe_.muxer, nullptr);
  if (r < 0) return Failure(std::string("no ") + recipe_.muxer + " muxer", r);
  constexpr int IoBuffer = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(IoBuffer));
  h_.io = avio_alloc_context(buffer, IoBuffer, 1, &memory_, nullptr, WriteToMemory, SeekInMemory);
  if (h_.io == nullptr) {
    av_free(buffer);
    return Failed("out of memory");
  }
  h_.io->seekable = AVIO_SEEKABLE_NORMAL;
  h_.format->pb = h_.io;
  h_.format->flags |= AVFMT_FLAG_CUSTOM_IO;

  h_.codec = avcodec_alloc_context3(codec);
  h_.frame = av_frame_alloc();
  h_.packet = av_packet_alloc();
  stream_ = avformat_new_stream(h_.format, nullptr);
  if (h_.codec == nullptr || h_.frame == nullptr || h_.packet == nullptr || stream_ == nullptr) {
    return Failed("out of memory");
  }
  AVCodecContext& c = *h_.codec;
  c.width = static_cast<int>(width_);
  c.height = static_cast<int>(height_);
  c.pix_fmt = recipe_.pixels;
  c.time_base = AVRational{1, 100};  // the player's clock counts hundredths
  c.framerate = AVRational{100, static_cast<int>(period_)};
  c.sample_aspect_ratio = AVRational{1, 1};  // the 4:3 shape is in the pixels
  c.thread_count = 0;
  if (IsVideo(format_)) {
    // The conversion below is BT.601's, in the limited range.
    c.colorspace = AVCOL_SPC_SMPTE170M;
    c.color_primaries = AVCOL_PRI_SMPTE170M;
    c.color_trc = AVCOL_TRC_SMPTE170M;
    c.color_range = AVCOL_RANGE_MPEG;
  }
  if (h_.format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* settings = nullptr;
  if (format_ == Format::Mp4) {
    av_dict_set(&settings, "crf", "18", 0);
    av_dict_set(&settings, "preset", "medium", 0);
  } else if (format_ == Format::Webm) {
    av_dict_set(&settings, "crf", "24", 0);
    av_dict_set(&settings, "b", "0", 0);
    av_dict_set(&settings, "deadline", "good", 0);
    av_dict_set(&settings, "cpu-used", "4", 0);
    av_dict_set(&settings, "row-mt", "1", 0);
  }
  r = avcodec_open2(h_.codec, codec, &settings);
  av_dict_free(&settings);
  if (r < 0) return Failure(std::string("cannot start the ") + recipe_.encoder + " encoder", r);
  r = avcodec_parameters_from_context(stream_->codecpar, h_.codec);
  if (r < 0) return Failure("cannot describe the stream", r);
  stream_->time_base = c.time_base;
  stream_->avg_frame_rate = c.framerate;

  h_.frame->format = c.pix_fmt;
  h_.frame->width = c.width;
  h_.frame->height = c.height;
  r = av_frame_get_buffer(h_.frame, 0);
  if (r < 0) return Failure("no memory for a picture", r);
  if (IsVideo(format_)) {
    h_.rgb = av_frame_alloc();
    if (h_.rgb == nullptr) return Failed("out of memory");
    h_.rgb->format = AV_PIX_FMT_RGB24;
    h_.rgb->width = c.width;
    h_.rgb->height = c.height;
    r = av_frame_get_buffer(h_.rgb, 0);
    if (r < 0) return Failure("no memory for a picture", r);
    h_.convert = sws_getContext(c.width, c.height, AV_PIX_FMT_RGB24, c.width, c.height, c.pix_fmt,
                                SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                nullptr, nullptr);
    if (h_.convert == nullptr) return Failed("cannot convert the pictures to 4:2:0");
  }

  // The GIF and the animated PNG loop for ever, and hold their last picture one period.
  AVDictionary* muxing = nullptr;
  const std::string last = std::to_string(period_);
  if (format_ == Format::Gif) {
    av_dict_set(&muxing, "loop", "0", 0);
    av_dict_set(&muxing, "final_delay", last.c_str(), 0);
  } else if (format_ == Format::Apng) {
    av_dict_set(&muxing, "plays", "0", 0);
    av_dict_set(&muxing, "final_delay", (last + "/100").c_str(), 0);
  }
  r = avformat_write_header(h_.format, &muxing);
  av_dict_free(&muxing);
  if (r < 0) return Failure(std::string("cannot begin the ") + recipe_.muxer + " file", r);
  return {};
}

Error Encoder::Add(const uint8_t* picture, uint32_t pictureWidth, uint32_t pictureHeight,
                   const uint8_t* dac, int64_t showing) {
  if (rows_.empty()) {
    // The nearest pixel of the picture for each pixel of the 4:3 picture, by its centre;
    // a video doubles that picture's every pixel, so that each 2 x 2 block that shares a
    // colour sample in 4:2:0 lies inside one pixel of the picture.
    const uint32_t zoom = IsVideo(format_) ? 2 : 1;
    const uint32_t rows = height_ / zoom, columns = width_ / zoom;
    for (uint32_t y = 0; y < height_; ++y) {
      rows_.push_back(
          static_cast<uint32_t>((uint64_t{2} * (y / zoom) + 1) * pictureHeight / (2 * rows)));
    }
    for (uint32_t x = 0; x < width_; ++x) {
      columns_.push_back(
          static_cast<uint32_t>((uint64_t{2} * (x / zoom) + 1) * pictureWidth / (2 * columns)));
    }
  }
  uint8_t palette[PaletteBytes];
  flicpng::VgaPalette(dac, palette);
  int r = av_frame_make_writable(h_.frame);
  if (r < 0) return Failure("no memory for a picture", r);
  AVFrame* target = IsVideo(format_) ? h_.rgb : h_.frame;
  if (IsVideo(format_) && (r = av_frame_make_writable(h_.rgb)) < 0) {
    return Failure("no memory for a picture", r);
  }
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* from = picture + size_t{rows_[y]} * pictureWidth;
    uint8_t* to = target->data[0] + static_cast<ptrdiff_t>(y) * target->linesize[0];
    for (uint32_t x = 0; x < width_; ++x) {
      const uint8_t index = from[columns_[x]];
      if (format_ == Format::Gif) {
        to[x] = index;
      } else {
        std::memcpy(to + 3 * x, palette + 3 * index, 3);
      }
    }
  }
  if (format_ == Format::Gif) {
    // Each colour once: the GIF encoder's own shrinking of a palette to the colours a
    // picture uses mixes up entries of the same colour.
    uint32_t colours[256];
    for (unsigned i = 0; i < 256; ++i) {
      colours[i] = 0xFF000000u | uint32_t{palette[3 * i]} << 16 |
                   uint32_t{palette[3 * i + 1]} << 8 | palette[3 * i + 2];
    }
    uint8_t into[256];  // the entry each index becomes
    auto* entries = reinterpret_cast<uint32_t*>(h_.frame->data[1]);
    unsigned used = 0;
    for (unsigned i = 0; i < 256; ++i) {
      unsigned same = 0;
      while (same < i && colours[same] != colours[i]) ++same;
      if (same == i) {
        into[i] = static_cast<uint8_t>(used);
        entries[used++] = colours[i];
      } else {
        into[i] = into[same];
      }
    }
    for (unsigned i = used; i < 256; ++i) entries[i] = 0xFF000000u;
    for (uint32_t y = 0; y < height_; ++y) {
      uint8_t* row = h_.frame->data[0] + static_cast<ptrdiff_t>(y) * h_.frame->linesize[0];
      for (uint32_t x = 0; x < width_; ++x) row[x] = into[row[x]];
    }
  }
  if (IsVideo(format_)) {
    sws_scale(h_.convert, h_.rgb->data, h_.rgb->linesize, 0, static_cast<int>(height_),
              h_.frame->data, h_.frame->linesize);
  }
  h_.frame->pts = showing * period_;
  r = avcodec_send_frame(h_.codec, h_.frame);
  if (r < 0)
    return Failure(std::string("the ") + recipe_.encoder + " encoder refused a picture", r);
  return Drain();
}

// Writes the packets the encoder has ready. Each picture lasts one period, the first two.
Error Encoder::Drain() {
  for (;;) {
    int r = avcodec_receive_packet(h_.codec, h_.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
    if (r < 0) return Failure(std::string("the ") + recipe_.encoder + " encoder failed", r);
    h_.packet->duration = h_.packet->pts == 0 ? 2 * period_ : period_;
    av_packet_rescale_ts(h_.packet, h_.codec->time_base, stream_->time_base);
    h_.packet->stream_index = stream_->index;
    r = av_interleaved_write_frame(h_.format, h_.packet);
    if (r < 0) return Failure("cannot write a picture", r);
  }
}

Error Encoder::Finish() {
  int r = avcodec_send_frame(h_.codec, nullptr);
  if (r < 0) return Failure(std::string("the ") + recipe_.encoder + " encoder failed", r);
  if (Error e = Drain()) return e;
  r = av_write_trailer(h_.format);
  if (r < 0) return Failure("cannot end the file", r);
  avio_flush(h_.io);
  return {};
}

bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

bool FormatOf(const std::string& path, Format* format) {
  const struct {
    const char* end;
    Format format;
  } ends[] = {{".gif", Format::Gif},
              {".apng", Format::Apng},
              {".png", Format::Apng},
              {".mp4", Format::Mp4},
              {".webm", Format::Webm}};
  for (const auto& e : ends) {
    if (EndsWith(path, e.end) && path.size() > std::strlen(e.end)) {
      *format = e.format;
      return true;
    }
  }
  return false;
}

uint32_t ExportedWidth(uint32_t width, Format format) {
  return (IsVideo(format) ? 2 : 1) * 2 * width;
}

uint32_t ExportedHeight(uint32_t height, Format format) {
  return (IsVideo(format) ? 2 : 1) * ((24 * height + 5) / 10);  // 2.4 times, the nearest
}

Error Export(AnimationFile& file, const std::string& path, Format format, const char* program,
             Written* written) {
  FlicAnimation& animation = file.Animation();
  // The player's priming: frames are decoded until one holds a picture.
  while (!animation.pictureReady) {
    if (animation.NextFrame() == 0) break;
  }
  if (!animation.pictureReady) {
    return Failed(
        "no frame it reads holds a picture (a byte-run, copy or delta chunk): there "
        "is nothing to show");
  }
  const uint32_t width = animation.width, height = animation.height;
  Written w;
  w.width = ExportedWidth(width, format);
  w.height = ExportedHeight(height, format);
  w.period = HeaderShowingPeriod(file.Header());
  Encoder encoder(format, w.width, w.height, w.period);
  if (Error e = encoder.Open()) return e;
  std::vector<uint8_t> picture(animation.PictureBytes());
  // The first picture is shown at 0 and again one period later; the next, two periods on.
  for (int64_t showing = 0;; showing = showing == 0 ? 2 : showing + 1) {
    FarCopyToNear(picture.data(), animation.frameBuffer, static_cast<uint16_t>(picture.size()));
    if (Error e = encoder.Add(picture.data(), width, height, animation.palette, showing)) return e;
    ++w.frames;
    if (animation.NextFrame() == 0) break;
  }
  if (Error e = encoder.Finish()) return e;
  w.bytes = encoder.bytes().size();
  w.encoder = encoder.encoderName();
  if (Error e = safe_write::WriteFile(path, encoder.bytes(), program)) return e;
  *written = w;
  return {};
}

}  // namespace flicexport
