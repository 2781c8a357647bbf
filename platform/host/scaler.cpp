// The picture's place in the window and its scaling on the processor (see scaler.h).
#include "scaler.h"

#include <algorithm>
#include <cstring>

namespace scaler {
namespace {

// Rounds up for a of zero or more and b above zero: 1000 over 320 gives 1319 / 320 = 4, and 0
// gives 0.
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// p and q mixed, q by weight / 256, channel by channel (alpha stays 255).
inline uint32_t Blend(uint32_t p, uint32_t q, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  // Two channels share one multiplication, 16 bits apart. The weights add up to 256, so a
  // channel's sum is at most 255 * 256 = 65,280 and never carries into its neighbour.
  const uint32_t rb = ((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * weight) >> 8;
  // These two channels were shifted down first, so their products already end in the bytes they
  // belong to and need only the mask.
  const uint32_t ag = ((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * weight;
  return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

// A row that lies between two scaled rows: the same blend byte by byte (the channels of
// a pixel are its four bytes), in blocks of 16 bytes that the compiler turns into vector
// instructions.
void BlendRow(uint8_t* __restrict to, const uint8_t* __restrict a, const uint8_t* __restrict b,
              size_t bytes, uint32_t weight) {
  // 16-bit weights and sums are enough, as a byte's sum is at most 65,280. With weight 64, bytes
  // 100 and 200 give (100 * 192 + 200 * 64) >> 8 = 125.
  const uint16_t second = static_cast<uint16_t>(weight);
  const uint16_t first = static_cast<uint16_t>(256 - weight);
  const size_t blocks = bytes / 16 * 16;
  for (size_t i = 0; i < blocks; i += 16) {
    for (size_t k = 0; k < 16; ++k) {
      to[i + k] =
          static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(a[i + k] * first) +
                                                     static_cast<uint16_t>(b[i + k] * second)) >>
                               8);
    }
  }
  // The bytes left over when the row is not a multiple of 16 long.
  for (size_t i = blocks; i < bytes; ++i) {
    to[i] = static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(a[i] * first) +
                                                       static_cast<uint16_t>(b[i] * second)) >>
                                 8);
  }
}

}  // namespace

int ShapeHeight(const Presentation& p) { return p.aspect ? AspectHeight : 200; }

// For a 320:200 shape in a 1000 x 700 window, Integer gives 3 times the shape, 960 x 600 at (20,
// 50); the other scalings give 1000 x 625 at (0, 37).
Rect PictureRect(int outWidth, int outHeight, const Presentation& p) {
  const int shapeHeight = ShapeHeight(p);
  Rect r;
  const int whole = std::min(outWidth / AspectWidth, outHeight / shapeHeight);
  if (p.scaling == Scaling::Integer && whole >= 1) {
    r.w = whole * AspectWidth;
    r.h = whole * shapeHeight;
  } else {
    // Also taken by Integer when not even one whole shape fits. The width is tried first and cut
    // if its height would be too great; both divisions round down, so the picture never exceeds
    // the window.
    r.w = outWidth;
    if (r.w * shapeHeight > outHeight * AspectWidth) r.w = outHeight * AspectWidth / shapeHeight;
    r.h = r.w * shapeHeight / AspectWidth;
  }
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  return r;
}

// The top and bottom bars take the full width and the side bars only the picture's height, so none
// overlap. Empty bars are left out; the result is how many entries were filled.
int Bars(int width, int height, const Rect& place, Rect bars[4]) {
  int n = 0;
  if (place.y > 0) bars[n++] = Rect{0, 0, width, place.y};
  if (place.y + place.h < height)
    bars[n++] = Rect{0, place.y + place.h, width, height - place.y - place.h};
  if (place.x > 0) bars[n++] = Rect{0, place.y, place.x, place.h};
  if (place.x + place.w < width)
    bars[n++] = Rect{place.x + place.w, place.y, width - place.x - place.w, place.h};
  return n;
}

// Rounded up so that the enlarged source covers the place, then lowered to the maximum, where 0 or
// less means no limit. A width of 1000 from 320 gives 4, but 3 with a maximum of 1024.
Factors WholeFactors(int placeWidth, int placeHeight, int sourceWidth, int sourceHeight,
                     int maxWidth, int maxHeight) {
  Factors f{CeilDiv(placeWidth, sourceWidth), CeilDiv(placeHeight, sourceHeight)};
  if (maxWidth > 0)
    while (f.x > 1 && f.x * sourceWidth > maxWidth) --f.x;
  if (maxHeight > 0)
    while (f.y > 1 && f.y * sourceHeight > maxHeight) --f.y;
  // A place of size 0 gives factor 0 above; the result is at least 1 even so.
  if (f.x < 1) f.x = 1;
  if (f.y < 1) f.y = 1;
  return f;
}

// Gives each output pixel two source pixels and the weight of the second. Except in Smooth, the
// source is enlarged in thought by the whole factor f that reaches out, then filtered down to it,
// so only output pixels across a source edge are mixed. From 320 to 1000, f is 4: pixel 2 is
// source pixel 0 alone, pixel 3 mixes 0 and 1 with weight 250.
void Scaler::MakeTaps(std::vector<Tap>* taps, int out, int in, Scaling scaling) {
  taps->resize(static_cast<size_t>(out));
  const int64_t f = scaling == Scaling::Smooth ? 1 : (out + in - 1) / in;
  const int64_t enlarged = f * in;
  for (int x = 0; x < out; ++x) {
    Tap& t = (*taps)[static_cast<size_t>(x)];
    // An exact multiple needs no mixing: each source pixel is repeated f times.
    if (enlarged == out) {
      t = Tap{static_cast<uint16_t>(x / f), static_cast<uint16_t>(x / f), 0};
      continue;
    }
    if (scaling == Scaling::Integer) {  // the source pixel under the output pixel's centre
      const uint16_t nearest = static_cast<uint16_t>((2 * int64_t{x} + 1) * in / (2 * out));
      t = Tap{nearest, nearest, 0};
      continue;
    }
    // The sample position in 1/256 of an enlarged pixel.
    int64_t u = ((2 * int64_t{x} + 1) * enlarged * 256) / (2 * int64_t{out}) - 128;
    // Happens when Smooth enlarges: the first centres lie before the centre of source pixel 0.
    if (u < 0) u = 0;
    const int64_t whole = u >> 8;
    const int64_t next = whole + 1 < enlarged ? whole + 1 : enlarged - 1;
    const uint16_t a = static_cast<uint16_t>(whole / f);
    const uint16_t b = static_cast<uint16_t>(next / f);
    // Both neighbours may be parts of one source pixel; weight 0 then lets Prepare merge columns
    // and Scale copy rows.
    t = Tap{a, b, static_cast<uint16_t>(a == b ? 0 : u & 255)};
  }
}

void Scaler::Prepare(int sourceWidth, int sourceHeight, int w, int h, Scaling scaling) {
  // The tables depend on these five values alone, so repeated calls with the same sizes reuse
  // them.
  if (sourceWidth_ == sourceWidth && sourceHeight_ == sourceHeight && width_ == w && height_ == h &&
      scaling_ == scaling)
    return;
  std::vector<Tap> columnTaps;
  MakeTaps(&columnTaps, w, sourceWidth, scaling);
  columnSpans_.clear();
  for (const Tap& t : columnTaps) {
    // Only unmixed columns of the same source pixel are joined; a mixed column is a run of its
    // own, which ScaledRow relies on when it writes one pixel for it.
    if (t.weight == 0 && !columnSpans_.empty() && columnSpans_.back().tap.weight == 0 &&
        columnSpans_.back().tap.first == t.first) {
      ++columnSpans_.back().count;
    } else {
      columnSpans_.push_back(Span{t, 1});
    }
  }
  scaledRowPixels_ = columnTaps.size();
  MakeTaps(&rowTaps_, h, sourceHeight, scaling);
  scaling_ = scaling;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  width_ = w;
  height_ = h;
}

// A source row through the column runs: computed once a call however many output rows
// repeat it.
const uint32_t* Scaler::ScaledRow(const uint32_t* source, int sourceWidth, int row) {
  // The two rows of a tap are equal or adjacent, so adjacent ones fall in different slots by
  // parity, and fetching the lower row leaves the pointer to the upper one valid.
  std::vector<uint32_t>& line = rowCache_[row & 1];
  if (rowCached_[row & 1] == row) return line.data();
  const uint32_t* from = source + static_cast<ptrdiff_t>(row) * sourceWidth;
  line.resize(scaledRowPixels_);
  uint32_t* to = line.data();
  for (const Span& span : columnSpans_) {
    const uint32_t p = from[span.tap.first];
    if (span.tap.weight != 0) {
      *to++ = Blend(p, from[span.tap.second], span.tap.weight);
      continue;
    }
    for (uint16_t k = 0; k < span.count; ++k) *to++ = p;
  }
  rowCached_[row & 1] = row;
  return line.data();
}

// Redraws only the rows that depend on a changed source row, or all rows when changed is null;
// skipped rows keep what out held. first and last enclose the rows written, and stay h and -1 when
// there are none. pitch is in bytes.
void Scaler::Scale(const uint32_t* source, int sourceWidth, int sourceHeight, uint8_t* out,
                   int pitch, int w, int h, const bool* changed, int* first, int* last,
                   Scaling scaling) {
  *first = h;
  *last = -1;
  if (w <= 0 || h <= 0) return;
  Prepare(sourceWidth, sourceHeight, w, h, scaling);
  // The cache knows rows by number only, so it must be emptied for each call: the pixels or the
  // width may differ.
  rowCached_[0] = rowCached_[1] = -1;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const Tap& t = rowTaps_[static_cast<size_t>(y)];
    // With weight 0 the second row adds nothing, so its change does not matter.
    if (changed != nullptr && !changed[t.first] && (t.weight == 0 || !changed[t.second])) continue;
    if (*first > y) *first = y;
    *last = y;
    uint8_t* to = out + static_cast<ptrdiff_t>(y) * pitch;
    const uint32_t* upper = ScaledRow(source, sourceWidth, t.first);
    if (t.weight == 0) {
      std::memcpy(to, upper, rowBytes);
      continue;
    }
    const uint32_t* lower = ScaledRow(source, sourceWidth, t.second);
    BlendRow(to, reinterpret_cast<const uint8_t*>(upper), reinterpret_cast<const uint8_t*>(lower),
             rowBytes, t.weight);
  }
}

}  // namespace scaler
