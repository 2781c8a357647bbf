// flicdump --export: an animation as a GIF, an animated PNG or a video, for showing where
// FLI/FLC files do not play, through FFmpeg's libraries.
//
// The frames are the player's: decoded by its reader, from the first that holds a picture
// (the frames before it are decoded unseen, as the player primes its first picture) to the
// last it reads, each shown at the player's pacing: the first for two periods (the player
// shows it twice before it decodes the next), every other one for one period
// (HeaderShowingPeriod, player/pacing.cpp), so the whole lasts frames + 1 periods. Each
// picture keeps the 4:3 shape the VGA gives the screen's pixels: it is made twice as wide
// and 2.4 times as high by taking the nearest pixel (320 x 200 becomes 640 x 480; a row is
// repeated two or three times), and a video doubles that again (1280 x 960), as its 4:2:0
// pictures keep one colour for each 2 x 2 pixels; the colours are the 6-bit VGA values
// shown as 8-bit levels, (v << 2) | (v >> 4), as flicdump --png shows them.
#ifndef TOOLS_FLICDUMP_EXPORT_H
#define TOOLS_FLICDUMP_EXPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "lib/error/error.h"

class AnimationFile;

namespace flicexport {

enum class Format {
  Gif,   // .gif: each frame's own palette, exact; loops for ever
  Apng,  // .apng or .png: 24-bit colour, exact; loops for ever
  Mp4,   // .mp4: H.264 (libx264), 4:2:0, near the picture (constant quality)
  Webm,  // .webm: VP9 (libvpx-vp9), 4:2:0, near the picture (constant quality)
};

// The format an output's name ends in (letters in any case); false for any other name.
bool FormatOf(const std::string& path, Format* format);

// The width or height of the exported pictures for a picture of width x height: twice
// the width and 12/5 of the height, rounded to the nearest; twice that again in a video.
uint32_t ExportedWidth(uint32_t width, Format format);
uint32_t ExportedHeight(uint32_t height, Format format);

// What was written.
struct Written {
  size_t frames = 0;   // exported pictures
  uint32_t width = 0;  // of each
  uint32_t height = 0;
  uint32_t period = 0;  // hundredths of a second each picture is shown (the first: twice)
  size_t bytes = 0;     // of the file
  std::string encoder;  // FFmpeg's name of it ("gif", "libx264", ...)
};

// Decodes the open file from its first frame and writes it to path in the format, through
// safe_write (nothing half-written is left under path). file must be fresh (just opened,
// or restarted). An error when the file holds no picture, when FFmpeg has no encoder for
// the format, or when encoding or writing fails. program names the temporary file.
lib::Error Export(AnimationFile& file, const std::string& path, Format format, const char* program,
                  Written* written);

}  // namespace flicexport

#endif
