/*
 * Times libavcodec's FLIC decoder on packets held in memory. Load must succeed before Decode: it
 * keeps the stream's parameters and packets after the file is closed, and Decode only reads them,
 * so passes can be repeated. The destructor frees both. Without HAVE_LIBAV, stubs keep callers
 * linking and Load fails with a message.
 */
#include "flic_peer.h"

#include <chrono>

#ifdef HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif

namespace bench {

#ifdef HAVE_LIBAV

bool FlicPeer::Available() { return avcodec_find_decoder(AV_CODEC_ID_FLIC) != nullptr; }

// Taken from the headers at compile time, not asked of the library at run time.
std::string FlicPeer::Version() { return AV_STRINGIFY(LIBAVCODEC_VERSION); }

FlicPeer::~FlicPeer() {
  for (void* p : packets_) {
    AVPacket* packet = static_cast<AVPacket*>(p);
    av_packet_free(&packet);
  }
  AVCodecParameters* parameters = static_cast<AVCodecParameters*>(parameters_);
  avcodec_parameters_free(&parameters);
}

bool FlicPeer::Load(const std::string& path, unsigned frames, std::string* error) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    *error = "libavformat cannot open it";
    return false;
  }
  // The stream count is tested before streams[0] is touched.
  bool ok = avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams >= 1 &&
            format->streams[0]->codecpar->codec_id == AV_CODEC_ID_FLIC;
  if (ok) {
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    // A copy, because closing the format context frees the stream's own parameters.
    avcodec_parameters_copy(parameters, format->streams[0]->codecpar);
    parameters_ = parameters;
    while (packets_.size() < frames) {
      AVPacket* packet = av_packet_alloc();
      if (av_read_frame(format, packet) < 0) {
        av_packet_free(&packet);
        break;
      }
      // Packets of other streams are dropped and do not count towards frames.
      if (packet->stream_index != 0) {
        av_packet_free(&packet);
        continue;
      }
      packets_.push_back(packet);
    }
    // A short file is accepted: 10 packets where 300 were asked for still succeed, none at all
    // fails.
    ok = !packets_.empty();
  }
  avformat_close_input(&format);
  if (!ok) *error = "libavformat finds no FLIC stream in it";
  return ok;
}

double FlicPeer::Decode(unsigned* pictures) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, static_cast<AVCodecParameters*>(parameters_));
  // Has to be set before avcodec_open2, which sets up the threading.
  context->thread_count = 1;
  AVFrame* frame = av_frame_alloc();
  unsigned n = 0;
  double seconds = 0;
  if (avcodec_open2(context, codec, nullptr) == 0) {
    // The clock starts after the decoder is open, so setup stays out of the result.
    const auto start = std::chrono::steady_clock::now();
    for (void* p : packets_) {
      // A packet the decoder rejects adds no picture, but its time counts.
      if (avcodec_send_packet(context, static_cast<AVPacket*>(p)) < 0) continue;
      while (avcodec_receive_frame(context, frame) == 0) {
        ++n;
        av_frame_unref(frame);
      }
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  av_frame_free(&frame);
  avcodec_free_context(&context);
  *pictures = n;
  return seconds;
}

#else

bool FlicPeer::Available() { return false; }
std::string FlicPeer::Version() { return ""; }
FlicPeer::~FlicPeer() = default;
bool FlicPeer::Load(const std::string&, unsigned, std::string* error) {
  *error = "built without libavcodec";
  return false;
}
double FlicPeer::Decode(unsigned* pictures) {
  *pictures = 0;
  return 0;
}

#endif

}  // namespace bench
