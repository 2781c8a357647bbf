// flicmake: video files and animated GIFs, read with FFmpeg's libraries (libavformat,
// libavcodec, libswscale), as frames of 8-bit RGB at a steady rate.
#ifndef LIB_FLICMAKE_VIDEO_H
#define LIB_FLICMAKE_VIDEO_H

#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/scale.h"

namespace flicmake {

struct VideoOptions {
  double fps = 0;       // frames a second taken; 0: the video's own frames at their times
  double start = 0;     // seconds from the start of the video
  double duration = 0;  // seconds taken; 0: to the end
  ScaleMode scale = ScaleMode::Fit;
  uint8_t background[3] = {0, 0, 0};  // under transparent pixels and around fitted frames
  size_t maxFrames = 65535;
  // Frames (as scaled) of more pixels than this are refused at the first.
  uint64_t maxFramePixels = flicenc::MaxPictureBytes;
  // The memory free for frames (bytes; 0: no limit), and what each frame of the video
  // takes of it in the whole run for each of its pixels: more frames are refused.
  uint64_t memory = 0;
  unsigned bytesPerPixel = 0;
};

struct Video {
  Geometry geometry;
  double fps = 0;              // the video's own rate, or the rate of the frames taken
  std::string description;     // "h264, 640 x 360, 25 frames a second"
  std::vector<Bytes> rgb;      // geometry.width x height x 3 per frame
  std::vector<double> starts;  // seconds from the start taken at which each frame begins
  double end = 0;              // seconds from it at which the last one's time is over
  bool animation = false;      // an animation of pictures, each meant to be seen (a GIF)
};

// Reads the frames of path from the start to the end taken: each frame the video shows
// then, at its own time (the first at 0, standing for the time before it), and the last
// for as long as it lasts; with fps, at times 0, 1 / fps, ... the picture the video shows
// then (a frame that begins less than half a hundredth of a second after such a time, as
// a GIF's delays of whole hundredths make them, is taken for it). An error names the path
// and the reason (FFmpeg's own message where it gives one).
Error ReadVideo(const Work& work, const std::string& path, const VideoOptions& options,
                Video* video);

}  // namespace flicmake

#endif
