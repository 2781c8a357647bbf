// The FLI/FLC decoder of FFmpeg's libavcodec, timed as a peer of the player's decoder:
// the file's packets are read once with libavformat, then each pass decodes them from
// memory with a new decoder context (one thread), as the player's decoder decodes from
// extended memory with a new animation object.
//
// Built only where libavcodec and libavformat are found (HAVE_LIBAV); elsewhere
// Available() is false and nothing is timed.
#ifndef BENCH_FLIC_PEER_H
#define BENCH_FLIC_PEER_H

#include <string>
#include <vector>

namespace bench {

class FlicPeer {
 public:
  static bool Available();
  // libavcodec's version, or an empty string.
  static std::string Version();

  FlicPeer() = default;
  ~FlicPeer();
  FlicPeer(const FlicPeer&) = delete;
  FlicPeer& operator=(const FlicPeer&) = delete;

  // Reads the first frames packets of path; false with *error set when that fails.
  bool Load(const std::string& path, unsigned frames, std::string* error);
  // One pass over the packets: seconds, and the pictures the decoder delivered.
  double Decode(unsigned* pictures);

 private:
  void* parameters_ = nullptr;  // AVCodecParameters*
  std::vector<void*> packets_;  // AVPacket*
};

}  // namespace bench

#endif
