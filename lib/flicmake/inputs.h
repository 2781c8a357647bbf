// flicmake: what it reads. One video or animated GIF (video.h), PNG pictures (picture.h)
// and folders of them, or raw frames; and a palette given with --palette.
#ifndef LIB_FLICMAKE_INPUTS_H
#define LIB_FLICMAKE_INPUTS_H

#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/scale.h"

namespace flicmake {

// A palette given with --palette: 6-bit values, and how many entries it has.
struct SharedPalette {
  Bytes colours;  // 768 components 0-63
  unsigned entries = 256;
  std::string path;
};

Error ReadSharedPalette(const std::string& path, SharedPalette* palette);

// What was read: indexed frames, or RGB ones.
struct Input {
  uint16_t width = 0, height = 0;
  bool indexed = true;
  IndexedFrames frames;    // when indexed
  std::vector<Bytes> rgb;  // when not: width x height x 3 per frame
  std::vector<std::string> names;
  std::string description;  // of a video, or of the pictures' kinds
  Geometry geometry;
  double fps = 0;  // of a video
  bool video = false;
  // Of a video: when each frame begins and when the last one ends (seconds from the
  // first), and whether it is an animation of pictures each meant to be seen (a GIF).
  std::vector<double> starts;
  double end = 0;
  bool animation = false;

  size_t size() const { return names.size(); }
};

// Reads the inputs of the settings (shared: their palette, or null). An output that
// is one of the inputs is refused.
Error ReadInputs(const Work& work, const Settings& settings, const SharedPalette* shared,
                 Input* input);

}  // namespace flicmake

#endif
