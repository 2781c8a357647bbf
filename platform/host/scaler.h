// Where the picture goes in the window and how it is scaled there: the 4:3 rectangle, the
// black bars around it, the whole factors of the enlargement, and the scaling on the
// processor. Functions of their arguments only, with no SDL call, so that the display's
// geometry and its pixels can be checked without a window.
#ifndef PLATFORM_HOST_SCALER_H
#define PLATFORM_HOST_SCALER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace scaler {

struct Rect {
  int x, y, w, h;
};

// How the picture is scaled (VGA_SCALE):
//   Sharp    as two steps, below: sharp blocks at any size (the default)
//   Integer  the largest whole multiple of the picture's shape that fits, nearest pixels
//            only, nothing blended; with the 4:3 shape the rows are then of two heights
//   Smooth   linear filtering from the 320 x 200 picture itself
enum class Scaling { Sharp, Integer, Smooth };

struct Presentation {
  Scaling scaling = Scaling::Sharp;
  bool aspect = true;  // the 4:3 shape of a VGA monitor (VGA_ASPECT), else 320:200
};

// The shape of the 320 x 200 picture on a VGA monitor.
constexpr int AspectWidth = 320;
constexpr int AspectHeight = 240;

// The picture's shape: 320 x 240 with aspect, else 320 x 200.
int ShapeHeight(const Presentation& p);

// The largest rectangle of the picture's shape in an output of outWidth x outHeight
// (with Integer: of a whole multiple of it, when one fits), centred.
Rect PictureRect(int outWidth, int outHeight, const Presentation& p = Presentation());

// The black bars around place in an output of width x height: how many there are (0-4),
// written to bars.
int Bars(int width, int height, const Rect& place, Rect bars[4]);

// The whole factors of the nearest enlargement of a source picture towards a place of
// placeWidth x placeHeight: per axis the smallest factor that reaches the place, lowered
// while the enlargement would exceed maxWidth or maxHeight (0: no limit), at least 1.
struct Factors {
  int x, y;
};
Factors WholeFactors(int placeWidth, int placeHeight, int sourceWidth, int sourceHeight,
                     int maxWidth, int maxHeight);

// Sharp: the picture is scaled as in two steps, per axis: enlarged by the whole factor
// f = ceil(out / in) with nearest-pixel sampling, then that enlargement sampled linearly
// at the output size, output pixel x at (x + 1/2) * f * in / out - 1/2. So each output
// pixel is one source pixel or, where the sample falls between two enlarged pixels of
// different source pixels, a blend of the two by a weight in 1/256: every pixel stays a
// sharp block, and an uneven stretch (1.2 vertically for 4:3) costs at most one softened
// line at the edge of a block instead of blocks of uneven size. When f * in equals out,
// every sample is a whole pixel. Integer samples the nearest source pixel; Smooth samples
// the source linearly (f = 1).
//
// A Scaler keeps the tables for the last sizes it scaled to and two scaled source rows;
// what it writes depends only on the arguments.
class Scaler {
 public:
  // Scales source (sourceWidth x sourceHeight 32-bit pixels, rows top first, each byte a
  // channel) to w x h 32-bit pixels at out, pitch bytes a row. With changed (one flag per
  // source row), only the output rows drawn from a changed source row are written. The
  // first and last output rows written go to *first and *last (*first > *last when none).
  void Scale(const uint32_t* source, int sourceWidth, int sourceHeight, uint8_t* out, int pitch,
             int w, int h, const bool* changed, int* first, int* last,
             Scaling scaling = Scaling::Sharp);

 private:
  struct Tap {
    uint16_t first;   // source pixel
    uint16_t second;  // the next source pixel when weight is not 0, else first
    uint16_t weight;  // of second, 0-255
  };
  // The columns as runs: count output pixels of one source pixel, or (count 1) a blend.
  struct Span {
    Tap tap;
    uint16_t count;
  };

  static void MakeTaps(std::vector<Tap>* taps, int out, int in, Scaling scaling);
  void Prepare(int sourceWidth, int sourceHeight, int w, int h, Scaling scaling);
  const uint32_t* ScaledRow(const uint32_t* source, int sourceWidth, int row);

  int sourceWidth_ = 0, sourceHeight_ = 0, width_ = 0, height_ = 0;  // of the tables
  Scaling scaling_ = Scaling::Sharp;
  std::vector<Tap> rowTaps_;
  std::vector<Span> columnSpans_;
  size_t scaledRowPixels_ = 0;
  std::vector<uint32_t> rowCache_[2];  // scaled source rows, by the row number's parity
  int rowCached_[2] = {-1, -1};
};

}  // namespace scaler

#endif
