// flicmake: the rate-distortion choice for one row of a frame of the file.
//
// Every pixel of the row is kept as the screen shows it (skipped), written by a literal
// (its target, or its own value where that is closer), or covered by a run of one colour
// (begun at a pixel's target, and going on over pixels whatever their error). Of all the
// ways, the one of least cost, error x weight + multiplier x bytes, is found left to right
// (a shortest path over three states: no packet open, in a literal, in a run; a run keeps
// the colour it began with). The multiplier is the fit's Lagrange multiplier: the squared
// error a byte is worth. The bytes are those of the line form: a packet opens with a skip
// and a count byte, then its pixels, or one pixel for a run.
#ifndef LIB_FLICMAKE_ROW_CHOICE_H
#define LIB_FLICMAKE_ROW_CHOICE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/flicmake/common.h"

namespace flicmake {

// What the choice for one row decides and what it costs.
struct RowChoice {
  double keptError = 0;    // weighted error of the row as it stands
  double targetError = 0;  // weighted error of the row's target
  double cost = 0;         // weighted error plus multiplier x bytes of the row chosen
  size_t bytes = 0;        // the row's estimated bytes (0: unchanged)
};

class RowChooser {
 public:
  // The choice for a row of width pixels: screen is the row as it stands, target the row
  // of the frame's picture, rgb the input's colours (3 bytes a pixel), weight the frames
  // each pixel's error counts for, palette the colours of the indices. The row's new
  // pixels go to out. A row whose change is not worth its bytes (and the packet count
  // every changed row has) is kept.
  RowChoice Choose(int width, const uint8_t* screen, const uint8_t* target, const uint8_t* rgb,
                   const uint8_t* weight, const ShownPalette& palette, double multiplier,
                   uint8_t* out);

 private:
  // For each pixel: the state the best path to it came from, whether a literal or a run
  // opens there, the colour of the run there and the value of a literal there.
  std::vector<uint8_t> closeFrom_, literalOpens_, runOpens_, runColour_, literalValue_;
};

}  // namespace flicmake

#endif
