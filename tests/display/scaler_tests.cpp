// The display's geometry and its scaling on the processor, without SDL: where the picture
// goes in windows of many sizes, the bars around it, the whole factors of the enlargement,
// and the pixels the scaler writes, against a model of its two steps in floating point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/scaler.h"

namespace {

using scaler::Presentation;
using scaler::Rect;
using scaler::Scaling;

std::string Size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

TEST(Scaler, PictureIsTheLargestCentredRectangleOfItsShapeAndBarsFillTheRest) {
  const Presentation flat{Scaling::Sharp, false}, integer{Scaling::Integer, true},
      integerFlat{Scaling::Integer, false}, smooth{Scaling::Smooth, true};
  const struct {
    int width, height;
    Rect picture;
    Presentation presentation = Presentation();
  } cases[] = {
      {960, 720, {0, 0, 960, 720}},        // the window's first size: no bars
      {320, 240, {0, 0, 320, 240}},        // its smallest
      {960, 600, {80, 0, 800, 600}},       // wide: bars left and right
      {900, 720, {0, 22, 900, 675}},       // tall: bars above and below, odd leftover split
      {1920, 1080, {240, 0, 1440, 1080}},  // a full-screen monitor
      {641, 480, {0, 0, 640, 480}},        // one column over: no bar of its own width on the left
      {643, 480, {1, 0, 640, 480}},
      {1, 1, {0, 0, 1, 0}},                   // too small for a row: nothing to draw
      {900, 720, {0, 22, 900, 675}, smooth},  // smooth: the same place as sharp
      {960, 720, {0, 60, 960, 600}, flat},    // the picture's own shape
      {1920, 1080, {96, 0, 1728, 1080}, flat},
      {960, 720, {0, 0, 960, 720}, integer},  // whole multiples of 320 x 240 ...
      {1000, 800, {20, 40, 960, 720}, integer},
      {900, 720, {130, 120, 640, 480}, integer},
      {1000, 700, {20, 50, 960, 600}, integerFlat},  // ... or of 320 x 200
      {1920, 1080, {160, 40, 1600, 1000}, integerFlat},
      {300, 200, {17, 0, 266, 199}, integer},  // none fits: as large as the output allows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Size(c.width, c.height));
    const Rect p = scaler::PictureRect(c.width, c.height, c.presentation);
    EXPECT_EQ(p.x, c.picture.x);
    EXPECT_EQ(p.y, c.picture.y);
    EXPECT_EQ(p.w, c.picture.w);
    EXPECT_EQ(p.h, c.picture.h);

    // The picture and its bars cover the output once each pixel.
    std::vector<int> cover(static_cast<size_t>(c.width) * c.height, 0);
    Rect bars[4];
    const int n = scaler::Bars(c.width, c.height, p, bars);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(bars[i].w > 0 && bars[i].h > 0) << "bar " << i;
    std::vector<Rect> all(bars, bars + n);
    all.push_back(p);
    for (const Rect& r : all) {
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) ++cover[static_cast<size_t>(y) * c.width + x];
    }
    for (size_t i = 0; i < cover.size(); ++i) ASSERT_EQ(cover[i], 1) << "pixel " << i;
  }
}

TEST(Scaler, WholeFactorsReachThePlaceWithinTheTextureLimit) {
  const struct {
    int w, h, maxW, maxH, fx, fy;
  } cases[] = {
      {960, 720, 0, 0, 3, 4},  // 4:3 at three times: the rows need a fourth
      {640, 400, 0, 0, 2, 2},  // a whole multiple
      {800, 600, 0, 0, 3, 3},
      {1440, 1080, 0, 0, 5, 6},
      {1440, 1080, 1024, 1024, 3, 5},  // lowered to the largest texture
      {100, 50, 0, 0, 1, 1},           // smaller than the source
      {0, 0, 0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Size(c.w, c.h) + " limit " + Size(c.maxW, c.maxH));
    const scaler::Factors f = scaler::WholeFactors(c.w, c.h, 320, 200, c.maxW, c.maxH);
    EXPECT_EQ(f.x, c.fx);
    EXPECT_EQ(f.y, c.fy);
  }
}

// A source whose every pixel differs from its neighbours in every channel.
std::vector<uint32_t> Source(int w, int h, unsigned seed) {
  std::vector<uint32_t> s(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned v = static_cast<unsigned>(i) * 2654435761u + seed * 40503u;
    s[i] = 0xFF000000u | (v & 0x00FFFFFFu);
  }
  return s;
}

int Channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

// The scalings as they are described. Sharp, per axis: nearest enlargement by the whole
// factor that reaches the output, then linear sampling at pixel centres; smooth: linear
// sampling of the source; integer: the source pixel under the centre.
double Model(const std::vector<uint32_t>& s, int sw, int sh, int w, int h, int x, int y, int c,
             Scaling scaling) {
  auto axis = [scaling](int out, int in, int at, int* a, int* b, double* t) {
    if (scaling == Scaling::Integer) {
      *a = *b = static_cast<int>(std::floor((at + 0.5) * in / out));
      *t = 0;
      return;
    }
    const int f = scaling == Scaling::Smooth ? 1 : (out + in - 1) / in;
    const int enlarged = f * in;
    double u = (at + 0.5) * enlarged / out - 0.5;
    if (u < 0) u = 0;
    const int whole = static_cast<int>(std::floor(u));
    const int next = whole + 1 < enlarged ? whole + 1 : enlarged - 1;
    *a = whole / f;
    *b = next / f;
    *t = u - whole;
  };
  int x0, x1, y0, y1;
  double tx, ty;
  axis(w, sw, x, &x0, &x1, &tx);
  axis(h, sh, y, &y0, &y1, &ty);
  auto at = [&](int px, int py) { return Channel(s[static_cast<size_t>(py) * sw + px], c); };
  const double top = at(x0, y0) * (1 - tx) + at(x1, y0) * tx;
  const double bottom = at(x0, y1) * (1 - tx) + at(x1, y1) * tx;
  return top * (1 - ty) + bottom * ty;
}

std::vector<uint32_t> Scaled(scaler::Scaler& sc, const std::vector<uint32_t>& s, int sw, int sh,
                             int w, int h, Scaling scaling) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  int first = 0, last = 0;
  sc.Scale(s.data(), sw, sh, reinterpret_cast<uint8_t*>(out.data()), w * 4, w, h, nullptr, &first,
           &last, scaling);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, h - 1);
  return out;
}

TEST(Scaler, PixelsFollowEachScaling) {
  const struct {
    int sw, sh, w, h;
    Scaling scaling;
    bool whole;  // every output pixel is one source pixel
  } cases[] = {
      {320, 200, 960, 720, Scaling::Sharp, false},
      {320, 200, 640, 400, Scaling::Sharp, true},
      {320, 200, 1440, 1080, Scaling::Sharp, false},
      {320, 200, 333, 250, Scaling::Sharp, false},
      {320, 200, 320, 200, Scaling::Sharp, true},
      {320, 200, 160, 120, Scaling::Sharp, false},
      {4, 3, 8, 9, Scaling::Sharp, true},
      {4, 3, 10, 7, Scaling::Sharp, false},
      {320, 200, 960, 720, Scaling::Integer, true},
      {320, 200, 960, 600, Scaling::Integer, true},
      {4, 3, 10, 7, Scaling::Integer, true},
      {320, 200, 960, 720, Scaling::Smooth, false},
      {320, 200, 640, 400, Scaling::Smooth, false},
      {4, 3, 10, 7, Scaling::Smooth, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Size(c.sw, c.sh) + " to " + Size(c.w, c.h) + " scaling " +
                 std::to_string(static_cast<int>(c.scaling)));
    const std::vector<uint32_t> s = Source(c.sw, c.sh, 1);
    scaler::Scaler sc;
    const std::vector<uint32_t> out = Scaled(sc, s, c.sw, c.sh, c.w, c.h, c.scaling);
    int worst = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const uint32_t p = out[static_cast<size_t>(y) * c.w + x];
        ASSERT_EQ(p >> 24, 0xFFu);
        if (c.whole) {
          const int sx = (2 * x + 1) * c.sw / (2 * c.w), sy = (2 * y + 1) * c.sh / (2 * c.h);
          ASSERT_EQ(p, s[static_cast<size_t>(sy) * c.sw + sx]) << x << ", " << y;
        }
        for (int ch = 0; ch < 3; ++ch) {
          const double want = Model(s, c.sw, c.sh, c.w, c.h, x, y, ch, c.scaling);
          worst = std::max(worst, static_cast<int>(std::ceil(std::abs(Channel(p, ch) - want))));
        }
      }
    }
    // Below one level each: the weights in 1/256, and the fraction each of the two blends
    // drops.
    EXPECT_LE(worst, 3);
  }
}

TEST(Scaler, ChangedRowsRewriteOnlyTheirBandAndGiveTheWholeResult) {
  const int sw = 320, sh = 200, w = 960, h = 720, pitch = w * 4 + 12;
  std::vector<uint32_t> before = Source(sw, sh, 1), after = before;
  for (int x = 0; x < sw; ++x) after[static_cast<size_t>(57) * sw + x] ^= 0x00FFFFFFu;
  scaler::Scaler sc;
  std::vector<uint8_t> out(static_cast<size_t>(pitch) * h, 0xEE);
  int first = 0, last = 0;
  sc.Scale(before.data(), sw, sh, out.data(), pitch, w, h, nullptr, &first, &last);
  const std::vector<uint8_t> drawnBefore = out;

  std::vector<bool> flags(sh, false);
  flags[57] = true;
  bool changed[sh];
  for (int r = 0; r < sh; ++r) changed[r] = flags[static_cast<size_t>(r)];
  sc.Scale(after.data(), sw, sh, out.data(), pitch, w, h, changed, &first, &last);
  // Row 57 covers output rows 205.2 to 208.8: 205 blends it with row 56, 208 with 58.
  EXPECT_EQ(first, 205);
  EXPECT_EQ(last, 208);
  for (int y = 0; y < h; ++y) {
    const bool inBand = y >= first && y <= last;
    const bool same = std::equal(out.begin() + static_cast<ptrdiff_t>(y) * pitch,
                                 out.begin() + static_cast<ptrdiff_t>(y + 1) * pitch,
                                 drawnBefore.begin() + static_cast<ptrdiff_t>(y) * pitch);
    EXPECT_EQ(same, !inBand) << "row " << y;
    // The bytes past the row's pixels are never written.
    for (int b = w * 4; b < pitch; ++b)
      ASSERT_EQ(out[static_cast<size_t>(y) * pitch + b], 0xEE) << "row " << y;
  }
  // The partial redraw gives what a whole scaling of the new picture gives.
  std::vector<uint8_t> whole(static_cast<size_t>(pitch) * h, 0xEE);
  scaler::Scaler fresh;
  fresh.Scale(after.data(), sw, sh, whole.data(), pitch, w, h, nullptr, &first, &last);
  EXPECT_TRUE(out == whole);

  // Nothing changed: nothing written.
  for (int r = 0; r < sh; ++r) changed[r] = false;
  sc.Scale(after.data(), sw, sh, out.data(), pitch, w, h, changed, &first, &last);
  EXPECT_GT(first, last);
}

}  // namespace
