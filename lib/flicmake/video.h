// flicmake: video files and animated GIFs, read with FFmpeg's libraries (libavformat,
// libavcodec, libswscale), as frames of 8-bit RGB at a steady rate.
#ifndef LIB_FLICMAKE_VIDEO_H
#define LIB_FLICMAKE_VIDEO_H

#include <functional>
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
};

struct Video {
  Geometry geometry;
  double fps = 0;              // the video's own rate, or the rate of the frames taken
  std::string description;     // "h264, 640 x 360, 25 frames a second"
  size_t frames = 0;           // taken
  std::vector<double> starts;  // seconds from the start taken at which each frame begins
  double end = 0;              // seconds from it at which the last one's time is over
  bool animation = false;      // an animation of pictures, each meant to be seen (a GIF)
};

// Each frame taken, as 8-bit RGB of geometry.width x height x 3 (valid during the call);
// an error ends the reading with it.
using VideoFrameSink = std::function<Error(const Bytes& rgb)>;

// Reads the frames of path from the start to the end taken, handing each to take in turn:
// each frame the video shows then, at its own time (the first at 0, standing for the time
// before it), and the last for as long as it lasts; with fps, at times 0, 1 / fps, ... the
// picture the video shows then (a frame that begins less than half a hundredth of a second
// after such a time, as a GIF's delays of whole hundredths make them, is taken for it). An
// error names the path and the reason (FFmpeg's own message where it gives one). The
// decoder uses up to work's threads, and the reading is a phase of work's progress (none
// when it has no callback).
Error ReadVideo(const Work& work, const std::string& path, const VideoOptions& options,
                Video* video, const VideoFrameSink& take);

}  // namespace flicmake

#endif
