// flicmake: what it reads. One video or animated GIF (video.h), PNG pictures (picture.h)
// and folders of them, or raw frames; and a palette given with --palette.
//
// Indexed pictures and raw frames are held as they are. RGB frames are held as read while
// they take at most the settings' heldRgbBytes (the fit then measures its error against
// them); a longer clip's are not: the first reading keeps what the colours and the cut detector
// need of each (its signature, and how often each colour occurs), and the frames are read again
// where they are needed (Input::rgb), so that the memory such a clip takes is that of its
// indexed frames.
#ifndef LIB_FLICMAKE_INPUTS_H
#define LIB_FLICMAKE_INPUTS_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/flicmake.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/scale.h"
#include "lib/flicmake/scene_cuts.h"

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
  IndexedFrames frames;  // when indexed
  // When not: the frames, read again for each use, and what their first reading found:
  // each frame's signature, and how often each colour occurs in all of them (when a
  // palette is to be made of all frames: ColourCounter::Counts).
  std::shared_ptr<const RgbFrames> rgb;
  std::vector<Bytes> heldRgb;  // the frames themselves, when they take at most heldRgbBytes
  std::vector<FrameSignature> signatures;
  std::vector<uint64_t> colourCounts;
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

// The memory this process may still take (bytes): what the system has free
// (MemAvailable), or less under an address-space limit (ulimit -v): the limit less what
// the process has mapped and the stacks of the work's threads; none when neither is known.
std::optional<uint64_t> FreeMemory(const Work& work);

}  // namespace flicmake

#endif
