// make_sample [OUT]: writes the program's sample animation (default gameres/vkr.lib); the
// command line follows the tools' conventions (lib/cli/cli.h).
//
// A 320 x 200 FLC of about 27 seconds, drawn entirely by this program with integer
// arithmetic, so that every machine writes the same bytes:
//   1. a plasma that flows by colour cycling alone (palette-only frames), fading in;
//   2. an iris opening onto a neon horizon: a grid floor that scrolls by colour cycling,
//      a striped sun and shaded balls bouncing over it;
//   3. a burst of static (whole pictures of noise), a cut to black and a short pause;
//   4. a sunrise over the sea: sky and water brighten while the sun climbs;
//   5. a spirograph drawing itself in flowing colours, mirrored top and bottom.
#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "lib/cli/cli.h"
#include "lib/flicenc/flicenc.h"
#include "lib/safe_write/safe_write.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr uint32_t SpeedMs = 70;
// The length the player accepts; the film is made to have it exactly.
constexpr size_t PlayerLength = 611310;

using flicenc::Bytes;

// ---------------------------------------------------------------------------------------
// Integer mathematics

// Angles in 1/1024 of a turn; results scaled by 16384. Quarter-wave values come from a
// Taylor series in 2.30 fixed point.
int Sin(int angle) {
  static int table[257];
  static bool ready = false;
  if (!ready) {
    const int64_t pi = 3373259426;  // pi in 2.30
    for (int a = 0; a <= 256; ++a) {
      const int64_t x = pi * a / 512;  // radians in 2.30
      const int64_t x2 = (x * x) >> 30;
      // Terms x^(2n+1) / (2n+1)! as magnitudes, added with alternating signs.
      int64_t term = x;
      int64_t sum = x;
      for (int n = 1; n <= 8; ++n) {
        term = ((term * x2) >> 30) / ((2 * n) * (2 * n + 1));
        sum += n % 2 == 1 ? -term : term;
      }
      const int64_t value = (sum * 16384 + (int64_t{1} << 29)) >> 30;
      table[a] = static_cast<int>(value < 0 ? 0 : value > 16384 ? 16384 : value);
    }
    ready = true;
  }
  const int a = angle & 1023;
  if (a <= 256) return table[a];
  if (a <= 512) return table[512 - a];
  if (a <= 768) return -table[a - 512];
  return -table[1024 - a];
}
int Cos(int angle) { return Sin(angle + 256); }

int Isqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = 0;
  int64_t bit = int64_t{1} << 40;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<int>(r);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Floor division and its remainder for negative numerators.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int Mod(int a, int b) { return a - FloorDiv(a, b) * b; }

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

const int Bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// ---------------------------------------------------------------------------------------
// Colours

struct Rgb {
  int r, g, b;  // 0-63
};

Rgb Mix(Rgb a, Rgb b, int t, int scale) {
  return Rgb{a.r + (b.r - a.r) * t / scale, a.g + (b.g - a.g) * t / scale,
             a.b + (b.b - a.b) * t / scale};
}
Rgb Scale(Rgb c, int t, int scale) { return Mix(Rgb{0, 0, 0}, c, t, scale); }

// A colour at position t of scale along a path through the given stops.
Rgb Along(const std::vector<Rgb>& stops, int t, int scale, bool cyclic) {
  const int segments = static_cast<int>(stops.size()) - (cyclic ? 0 : 1);
  const int at = t * segments;
  const int i = Clamp(at / scale, 0, segments - 1);
  const int within = at - i * scale;
  return Mix(stops[i], stops[(i + 1) % stops.size()], Clamp(within, 0, scale), scale);
}

// ---------------------------------------------------------------------------------------
// The picture being drawn and the file being written

class Film {
 public:
  Film()
      : encoder_(flicenc::FileKind::Flc, Width, Height, SpeedMs),
        pixels(Width * Height, 0),
        palette(768, 0) {}

  void Set(int index, Rgb c) {
    palette[3 * index + 0] = static_cast<uint8_t>(Clamp(c.r, 0, 63));
    palette[3 * index + 1] = static_cast<uint8_t>(Clamp(c.g, 0, 63));
    palette[3 * index + 2] = static_cast<uint8_t>(Clamp(c.b, 0, 63));
  }
  void Plot(int x, int y, int index) {
    if (x >= 0 && x < Width && y >= 0 && y < Height) {
      pixels[y * Width + x] = static_cast<uint8_t>(index);
    }
  }
  uint8_t At(int x, int y) const { return pixels[y * Width + x]; }

  void Emit() {
    const flicenc::FrameInfo& info = encoder_.AddFrame(pixels, palette);
    ++counts_[static_cast<int>(info.picture)];
    if (info.palette) ++paletteFrames_;
  }

  Bytes Finish() const { return encoder_.Finish(); }
  size_t Frames() const { return encoder_.Frames().size(); }
  void Report(size_t bytes) const {
    std::printf("%zu frames, %zu bytes, %zu with a palette chunk\n", Frames(), bytes,
                paletteFrames_);
    for (int p = 1; p < 7; ++p) {
      std::printf("  %-10s %d\n", flicenc::PictureName(static_cast<flicenc::Picture>(p)),
                  counts_[p]);
    }
  }

 private:
  flicenc::Encoder encoder_;
  int counts_[7] = {};
  size_t paletteFrames_ = 0;

 public:
  Bytes pixels;
  Bytes palette;
};

// ---------------------------------------------------------------------------------------
// 1. Plasma: a still picture of 128 cyclic colour indices; the palette turns.

constexpr int PlasmaBase = 128;
constexpr int PlasmaColours = 128;

int PlasmaIndex(int x, int y) {
  const int dx = x - 200;
  const int dy = y - 70;
  const int d = Isqrt(dx * dx + dy * dy);
  const int dx2 = x - 60;
  const int dy2 = y - 160;
  const int d2 = Isqrt(dx2 * dx2 + dy2 * dy2);
  const int sum = Sin(x * 5) + Sin(y * 7 + 300) + Sin((x + y) * 3 + Sin(y * 2) / 64) + Sin(d * 9) +
                  Sin(d2 * 6 + 100);
  // sum spans +-81920: the ring of colours is passed about two and a half times.
  return PlasmaBase + (((sum + 81920) >> 9) & (PlasmaColours - 1));
}

const std::vector<Rgb>& PlasmaStops() {
  static const std::vector<Rgb> stops = {
      {2, 2, 18}, {22, 4, 38}, {52, 8, 40}, {63, 30, 12}, {63, 56, 20}, {14, 46, 44},
  };
  return stops;
}

void SetPlasmaPalette(Film& film, int turn, int brightness) {
  for (int i = 0; i < PlasmaColours; ++i) {
    const Rgb c = Along(PlasmaStops(), (i + turn) & (PlasmaColours - 1), PlasmaColours, true);
    film.Set(PlasmaBase + i, Scale(c, brightness, 16));
  }
}

// ---------------------------------------------------------------------------------------
// 2. Neon horizon

constexpr int Horizon = 112;
constexpr int SkyBase = 1;  // 32 colours from the top of the sky to the horizon
constexpr int SkyColours = 32;
constexpr int HazeBase = 33;  // 4 colours of haze on the horizon
constexpr int ShadowIndex = 37;
constexpr int GridLineIndex = 38;
constexpr int FloorBase = 40;  // 32 phases of depth; the palette moves the lines
constexpr int FloorPhases = 32;
constexpr int SunBase = 72;   // 16 colours from the sun's top to its bottom
constexpr int BallBase = 88;  // 3 balls of 12 shades each
constexpr int BallShades = 12;
constexpr int StarBase = 124;  // 4 star colours

constexpr int FloorDepth = 1600 * 16;  // depth of floor row y: FloorDepth / (y - Horizon)
constexpr int GridSpacing = 40 * 16;

void SetHorizonPalette(Film& film, int turn) {
  const std::vector<Rgb> sky = {{1, 0, 8}, {8, 1, 22}, {26, 4, 34}, {50, 14, 36}, {62, 34, 30}};
  for (int i = 0; i < SkyColours; ++i) film.Set(SkyBase + i, Along(sky, i, SkyColours - 1, false));
  film.Set(HazeBase + 0, {63, 44, 40});
  film.Set(HazeBase + 1, {50, 24, 44});
  film.Set(HazeBase + 2, {30, 10, 36});
  film.Set(HazeBase + 3, {16, 4, 24});
  film.Set(ShadowIndex, {3, 0, 6});
  film.Set(GridLineIndex, {54, 16, 58});
  for (int p = 0; p < FloorPhases; ++p) {
    const int phase = (p + turn) % FloorPhases;
    Rgb c{8, 1, 16};
    if (phase == 0) c = {63, 30, 63};
    if (phase == 1 || phase == FloorPhases - 1) c = {36, 8, 44};
    if (phase == 2 || phase == FloorPhases - 2) c = {16, 3, 26};
    film.Set(FloorBase + p, c);
  }
  const std::vector<Rgb> sun = {{63, 62, 30}, {63, 44, 16}, {63, 20, 30}, {56, 6, 42}};
  for (int i = 0; i < 16; ++i) film.Set(SunBase + i, Along(sun, i, 15, false));
  const Rgb balls[3][2] = {
      {{24, 2, 4}, {63, 24, 12}}, {{0, 12, 22}, {12, 52, 63}}, {{10, 18, 0}, {44, 63, 12}}};
  for (int b = 0; b < 3; ++b) {
    for (int s = 0; s < BallShades; ++s) {
      Rgb c =
          s < 9 ? Mix(balls[b][0], balls[b][1], s, 8) : Mix(balls[b][1], Rgb{63, 63, 63}, s - 8, 3);
      film.Set(BallBase + b * BallShades + s, c);
    }
  }
  for (int i = 0; i < 4; ++i) {
    const int glow = 24 + 13 * ((i + turn / 3) % 4);
    film.Set(StarBase + i, {glow, glow, Clamp(glow + 8, 0, 63)});
  }
}

int FloorIndex(int x, int y) {
  const int dy = y - Horizon;
  // Haze on the horizon, where the grid would be finer than the pixels.
  if (dy < 4) return HazeBase + dy / 2;
  const int z = FloorDepth / dy;
  // Lines across the screen: rows at whole multiples of the spacing in depth.
  const int phase = (z % GridSpacing) * FloorPhases / GridSpacing;
  // Lines into the distance: world x at multiples of the spacing, at least a pixel wide.
  const int u = (x - 160) * z / 64;
  const int width = z / 64 + 24;
  if (dy >= 8 && Mod(u + width / 2, GridSpacing) < width) return GridLineIndex;
  if (dy < 16) return HazeBase + 2 + (dy >= 8);
  return FloorBase + phase;
}

int SkyIndex(int x, int y) {
  // Sun: a disc above the horizon with gaps that widen towards its bottom.
  const int dx = x - 160;
  const int dy = y - 70;
  if (dx * dx + dy * dy <= 44 * 44 && y < Horizon) {
    const bool gap = dy > 4 && ((dy + 40) % 12) < (dy - 4) / 6;
    if (!gap) return SunBase + Clamp((dy + 44) * 16 / 88, 0, 15);
  }
  const int level = y * (SkyColours - 1) * 16 / Horizon + Bayer4[y & 3][x & 3];
  return SkyBase + Clamp(level / 16, 0, SkyColours - 1);
}

struct Star {
  int x, y, index;
};

std::vector<Star> MakeStars() {
  Random random(0x5eed1234);
  std::vector<Star> stars;
  while (stars.size() < 60) {
    const int x = random.Below(Width);
    const int y = random.Below(Horizon - 20);
    const int dx = x - 160;
    const int dy = y - 70;
    if (dx * dx + dy * dy < 52 * 52) continue;
    stars.push_back({x, y, StarBase + random.Below(4)});
  }
  return stars;
}

void DrawHorizon(Film& film, const std::vector<Star>& stars) {
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      film.Plot(x, y, y < Horizon ? SkyIndex(x, y) : FloorIndex(x, y));
    }
  }
  for (const Star& s : stars) film.Plot(s.x, s.y, s.index);
}

struct Ball {
  int x, vx;   // position and speed across, in 1/16 pixel
  int ground;  // floor row under the ball
  int radius;
  int height, vy;  // height above the floor and upward speed, in 1/16 pixel
  int colour;
};

void DrawBall(Film& film, const Ball& b) {
  const int cx = b.x / 16;
  const int ground = b.ground;
  // Shadow: a flat ellipse on the floor that narrows as the ball rises.
  const int sw = b.radius * (640 - Clamp(b.height / 16, 0, 320)) / 640;
  const int sh = Clamp(sw / 4, 1, 8);
  for (int y = -sh; y <= sh; ++y) {
    for (int x = -sw; x <= sw; ++x) {
      if (x * x * sh * sh + y * y * sw * sw <= sw * sw * sh * sh) {
        film.Plot(cx + x, ground + y, ShadowIndex);
      }
    }
  }
  const int r = b.radius;
  const int cy = ground - r - b.height / 16;
  for (int y = -r; y <= r; ++y) {
    for (int x = -r; x <= r; ++x) {
      const int d2 = x * x + y * y;
      if (d2 > r * r) continue;
      const int nz = Isqrt((r * r - d2) * 256);  // 16 x the surface height
      // Light from the upper left, towards the viewer.
      const int light = (-40 * x * 16 - 52 * y * 16 + 76 * nz) / r;  // about 100 x 16 at most
      // Shades in 1/16 steps, spread over neighbouring shades by ordered dithering.
      const int fine = Clamp(light, 0, 1600) * (BallShades - 1) * 16 / 1600;
      const int dither = Bayer4[(cy + y) & 3][(cx + x) & 3];
      const int shade = Clamp((fine >> 4) + ((fine & 15) > dither ? 1 : 0), 0, BallShades - 1);
      film.Plot(cx + x, cy + y, BallBase + b.colour * BallShades + shade);
    }
  }
}

void StepBall(Ball& b) {
  b.x += b.vx;
  if (b.x < b.radius * 16 || b.x > (Width - b.radius) * 16) {
    b.vx = -b.vx;
    b.x += 2 * b.vx;
  }
  b.vy -= 10;  // gravity
  b.height += b.vy;
  if (b.height < 0) {
    b.height = -b.height;
    b.vy = -b.vy;
  }
}

// ---------------------------------------------------------------------------------------
// 3. Static

constexpr int StaticBase = 1;
constexpr int StaticColours = 24;

void DrawStatic(Film& film, Random& random, int band) {
  for (int y = 0; y < Height; ++y) {
    const int lift = Clamp(10 - (y - band) * (y - band) / 40, 0, 10);
    for (int x = 0; x < Width; ++x) {
      const int v = Clamp(random.Below(StaticColours - 6) + lift / 2, 0, StaticColours - 1);
      film.Plot(x, y, StaticBase + v);
    }
  }
}

// ---------------------------------------------------------------------------------------
// 4. Sunrise over the sea

constexpr int SeaLine = 128;
constexpr int DawnSkyBase = 1;  // 64 colours by row
constexpr int DawnSkyColours = 64;
constexpr int DawnSeaBase = 65;  // 32 colours by row
constexpr int DawnSeaColours = 32;
constexpr int DawnSunBase = 97;  // 4 colours
constexpr int GlintBase = 101;   // 16 colours that shimmer
constexpr int GlintColours = 16;
constexpr int HillBase = 117;  // 2 ridges

// light: 0 (night) to 64 (morning)
void SetDawnPalette(Film& film, int light, int shimmer, int fade) {
  const std::vector<Rgb> night = {{0, 0, 6}, {2, 2, 14}, {8, 6, 22}, {18, 10, 26}};
  const std::vector<Rgb> day = {{6, 18, 44}, {22, 34, 54}, {52, 40, 46}, {63, 44, 24}};
  for (int i = 0; i < DawnSkyColours; ++i) {
    const Rgb c = Mix(Along(night, i, DawnSkyColours - 1, false),
                      Along(day, i, DawnSkyColours - 1, false), light, 64);
    film.Set(DawnSkyBase + i, Scale(c, fade, 16));
  }
  const std::vector<Rgb> seaNight = {{6, 6, 18}, {2, 2, 10}, {0, 0, 4}};
  const std::vector<Rgb> seaDay = {{40, 30, 34}, {10, 20, 36}, {2, 8, 22}};
  for (int i = 0; i < DawnSeaColours; ++i) {
    const Rgb c = Mix(Along(seaNight, i, DawnSeaColours - 1, false),
                      Along(seaDay, i, DawnSeaColours - 1, false), light, 64);
    film.Set(DawnSeaBase + i, Scale(c, fade, 16));
  }
  const Rgb sun[4] = {{63, 63, 48}, {63, 58, 36}, {63, 50, 26}, {63, 40, 20}};
  for (int i = 0; i < 4; ++i) {
    film.Set(DawnSunBase + i, Scale(Mix(Rgb{63, 20, 8}, sun[i], 24 + light, 88), fade, 16));
  }
  for (int i = 0; i < GlintColours; ++i) {
    const int wave = Sin((i * 64 + shimmer * 40) & 1023);  // +-16384
    const int strength = Clamp(8 + light / 2 + wave / 1100, 0, 63);
    const Rgb glint = Mix(Rgb{10, 8, 20}, Rgb{63, 54, 34}, strength, 63);
    film.Set(GlintBase + i, Scale(glint, fade, 16));
  }
  film.Set(HillBase + 0, Scale(Mix(Rgb{4, 2, 10}, Rgb{18, 14, 34}, light, 64), fade, 16));
  film.Set(HillBase + 1, Scale(Mix(Rgb{1, 0, 4}, Rgb{6, 6, 18}, light, 64), fade, 16));
}

struct Landscape {
  int far[Width];
  int near[Width];
  std::vector<uint8_t> glint;  // per sea pixel: 0 or a glint colour
};

// A ridge line by midpoint displacement.
void Ridge(int* out, int left, int right, int rough, Random& random) {
  std::vector<int> h(Width + 1);
  h[0] = left;
  h[256] = right;
  for (int step = 128; step >= 1; step /= 2) {
    for (int x = step; x < 256; x += 2 * step) {
      h[x] = (h[x - step] + h[x + step]) / 2 + (random.Below(2 * rough + 1) - rough) * step / 128;
    }
  }
  for (int x = 0; x < Width; ++x) out[x] = h[x * 256 / Width];
}

Landscape MakeLandscape() {
  Landscape land;
  Random random(0xda17);
  Ridge(land.far, 96, 104, 40, random);
  Ridge(land.near, 112, 120, 28, random);
  for (int x = 0; x < Width; ++x) {
    // Open water in the middle: the ridges keep to the sides.
    const int open = Clamp(80 - (x - 160 < 0 ? 160 - x : x - 160), 0, 80);
    land.far[x] = Clamp(land.far[x] + open * open / 80, 0, SeaLine);
    land.near[x] = Clamp(land.near[x] + open * open / 50, 0, SeaLine);
  }
  land.glint.assign(Width * (Height - SeaLine), 0);
  for (int y = SeaLine + 1; y < Height; ++y) {
    const int depth = y - SeaLine;
    const int half = 8 + depth * 3 / 4;  // the path of light widens towards the viewer
    for (int x = 160 - half; x <= 160 + half;) {
      const int length = 2 + random.Below(3 + depth / 8);
      if (random.Below(100) < 55) {
        const int colour = GlintBase + random.Below(GlintColours);
        for (int i = 0; i < length && x + i < Width; ++i) {
          land.glint[(y - SeaLine) * Width + x + i] = static_cast<uint8_t>(colour);
        }
      }
      x += length + random.Below(4);
    }
  }
  return land;
}

// sunY: centre row of the sun in 1/16 pixel
void DrawDawn(Film& film, const Landscape& land, int sunY) {
  constexpr int SunRadius = 17;
  const int cy = sunY / 16;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      int index;
      if (y < SeaLine) {
        index = DawnSkyBase + y * DawnSkyColours / SeaLine;
        const int dx = x - 160;
        const int dy = y - cy;
        const int d2 = dx * dx + dy * dy;
        if (d2 <= SunRadius * SunRadius) index = DawnSunBase + Clamp(d2 * 4 / 300, 0, 3);
        if (y >= land.far[x]) index = HillBase + 0;
        if (y >= land.near[x]) index = HillBase + 1;
      } else {
        index = DawnSeaBase + (y - SeaLine) * DawnSeaColours / (Height - SeaLine);
        const int g = land.glint[(y - SeaLine) * Width + x];
        // The light on the water reaches as far down as the sun has climbed.
        if (g != 0 && (y - SeaLine) * 3 < (SeaLine + 24 - cy) * 2) index = g;
      }
      film.Plot(x, y, index);
    }
  }
}

// ---------------------------------------------------------------------------------------
// 5. Spirograph

constexpr int TraceBase = 1;  // 96 colours along the curve
constexpr int TraceColours = 96;
constexpr int SparkBase = 97;  // 4 twinkling colours
constexpr int GlowBase = 101;  // 2 colours of glow around the curve

const std::vector<Rgb>& TraceStops() {
  static const std::vector<Rgb> stops = {
      {63, 16, 20}, {63, 50, 10}, {20, 60, 20}, {8, 40, 63}, {40, 12, 63}};
  return stops;
}

void SetSpiroPalette(Film& film, int turn, int fade) {
  film.Set(0, {0, 0, 0});
  for (int i = 0; i < TraceColours; ++i) {
    const Rgb c = Along(TraceStops(), (i + turn) % TraceColours, TraceColours, true);
    film.Set(TraceBase + i, Scale(c, fade, 16));
  }
  for (int i = 0; i < 4; ++i) {
    const int glow = 10 + 12 * ((i + turn / 2) % 4);
    film.Set(SparkBase + i, Scale(Rgb{glow, glow, glow + 4}, fade, 16));
  }
  film.Set(GlowBase + 0, Scale(Rgb{8, 3, 16}, fade, 16));
  film.Set(GlowBase + 1, Scale(Rgb{17, 8, 30}, fade, 16));
}

// A hypotrochoid: a wheel of radius 4 rolling inside one of radius 11, the pen at 5
// from the wheel's centre. It closes after four turns (4 x 1024 angle units) and is
// symmetric about the horizontal axis: point 4096 - t is point t mirrored. Returns the
// point in 1/16 pixel around the screen's centre.
constexpr int TraceSteps = 4 * 1024;

void Trace(int t, int* x, int* y) {
  const int scale = 127;  // 7.9 pixels per unit, in 1/16 pixel
  const int inner = t * 7 / 4;
  *x = (7 * Cos(t) + 5 * Cos(inner)) * scale / 16384;
  *y = (7 * Sin(t) - 5 * Sin(inner)) * scale / 16384;
}

// A point of the curve: a small cross in its colour, in a glow that only darkens what
// is still background.
void Pen(Film& film, int x, int y, int index) {
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      const int d2 = dx * dx + dy * dy;
      if (d2 > 10 || x + dx < 0 || x + dx >= Width || y + dy < 0 || y + dy >= Height) continue;
      const int here = film.At(x + dx, y + dy);
      if (d2 <= 1) {
        film.Plot(x + dx, y + dy, index);
      } else if (here == 0 || here >= SparkBase) {
        const int glow = d2 <= 4 ? GlowBase + 1 : GlowBase;
        if (here != GlowBase + 1) film.Plot(x + dx, y + dy, glow);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------

void MakeFilm(Film& film) {
  // 1. Plasma, 76 frames: fade in, then flow.
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) film.Plot(x, y, PlasmaIndex(x, y));
  }
  int turn = 0;
  for (int f = 0; f < 76; ++f, turn += 2) {
    SetPlasmaPalette(film, turn, Clamp(f + 1, 1, 16));
    film.Emit();
  }

  // 2. Neon horizon: an iris opens from the centre while the plasma flows on outside it.
  const std::vector<Star> stars = MakeStars();
  Film horizon;
  SetHorizonPalette(film, 0);
  DrawHorizon(horizon, stars);
  int floorTurn = 0;
  for (int f = 1; f <= 12; ++f, turn += 2) {
    const int radius = f * 16;
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const int dx = x - 160;
        const int dy = y - 100;
        if (dx * dx + dy * dy <= radius * radius) film.pixels[y * Width + x] = horizon.At(x, y);
      }
    }
    SetPlasmaPalette(film, turn, 16);
    film.Emit();
  }
  Ball balls[3] = {
      {60 * 16, 29, 150, 14, 900, 0, 0},
      {250 * 16, -22, 176, 19, 200, 70, 1},
      {150 * 16, 17, 132, 10, 1400, -30, 2},
  };
  for (int f = 0; f < 80; ++f) {
    floorTurn = (floorTurn + 1) % FloorPhases;
    SetHorizonPalette(film, floorTurn);
    film.pixels = horizon.pixels;
    // Far balls first, so nearer ones pass in front.
    for (int b : {2, 0, 1}) DrawBall(film, balls[b]);
    for (Ball& b : balls) StepBall(b);
    film.Emit();
  }

  // 3. Static, a cut to black, and a pause.
  Random random(0x7a71c);
  film.Set(0, {0, 0, 0});
  for (int i = 0; i < StaticColours; ++i) {
    const int v = 6 + i * 57 / (StaticColours - 1);
    film.Set(StaticBase + i, {v, v, Clamp(v + 3, 0, 63)});
  }
  for (int f = 0; f < 3; ++f) {
    DrawStatic(film, random, 30 + f * 60);
    film.Emit();
  }
  film.pixels.assign(film.pixels.size(), 0);
  film.Emit();
  for (int f = 0; f < 3; ++f) film.Emit();

  // 4. Sunrise, 72 frames: fades in from black while the sun climbs out of the sea.
  const Landscape land = MakeLandscape();
  for (int f = 0; f < 72; ++f) {
    const int sunY = (SeaLine + 20) * 16 - f * 22;
    const int light = Clamp(f * 64 / 70, 0, 64);
    SetDawnPalette(film, light, f, Clamp(f, 0, 16));
    DrawDawn(film, land, sunY);
    film.Emit();
  }
  // Fade out.
  for (int f = 15; f >= 0; f -= 2) {
    SetDawnPalette(film, 64, 72 + (15 - f), f);
    film.Emit();
  }

  // 5. Spirograph: two pens draw its two mirrored halves in 72 frames, then its colours
  // flow.
  film.pixels.assign(film.pixels.size(), 0);
  Random sparks(0x59a4c);
  // 55 sparks make the whole film exactly the length the player accepts.
  for (int i = 0; i < 55; ++i) {
    film.Plot(sparks.Below(Width), sparks.Below(Height), SparkBase + sparks.Below(4));
  }
  int spiroTurn = 0;
  const int steps = TraceSteps / 2;
  int drawn = 0;
  for (int f = 0; f < 88; ++f, spiroTurn = (spiroTurn + 1) % TraceColours) {
    const int target = Clamp((f + 1) * steps / 72, 0, steps);
    for (; drawn < target; drawn += 1) {
      int x, y;
      Trace(drawn, &x, &y);
      const int index = TraceBase + (drawn * TraceColours / 256) % TraceColours;
      Pen(film, 160 + x / 16, 100 + y / 16, index);
      Pen(film, 160 + x / 16, 100 - y / 16, index);
    }
    SetSpiroPalette(film, spiroTurn, Clamp(f + 4, 0, 16));
    film.Emit();
  }
}

const char Usage[] = "Usage: make_sample [OUT]\n";

void PrintHelp() {
  std::fputs(Usage, stdout);
  std::fputs(
      "Writes the program's sample animation to OUT (by default gameres/vkr.lib,\n"
      "whose folder must exist): a 320 x 200 FLC of about 27 seconds, drawn with\n"
      "integer arithmetic alone, so that every machine writes the same 611,310 bytes,\n"
      "the length the player takes.\n"
      "\n"
      "Options:\n"
      "  -h, --help       this text\n"
      "      --version    the version\n"
      "\n"
      "Exit status:\n"
      "  0  written\n"
      "  1  OUT cannot be written, the film is not of the player's length, or\n"
      "     standard output cannot be written\n"
      "  2  a wrong command line\n",
      stdout);
}

const cli::Program Program{"make_sample", Usage, PrintHelp, nullptr};

[[noreturn]] void UsageError(const std::string& message) { cli::UsageError(Program, message); }

int Run(const std::string& out) {
  try {
    Film film;
    MakeFilm(film);
    const Bytes bytes = film.Finish();
    if (bytes.size() != PlayerLength) {
      std::fprintf(stderr, "make_sample: the film takes %zu bytes, not the player's %zu\n",
                   bytes.size(), PlayerLength);
      return 1;
    }
    if (lib::Error e = safe_write::WriteFile(out, bytes, "make_sample")) {
      std::fprintf(stderr, "make_sample: %s\n", e.message.c_str());
      return e.status;
    }
    std::printf("%s: ", out.c_str());
    film.Report(bytes.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const option longOptions[] = {cli::HelpEntry, cli::VersionEntry, cli::EndEntry};
  while (cli::NextOption(Program, argc, argv, "", longOptions) != -1) {
  }
  if (argc - optind > 1) UsageError("one OUT only, not also " + std::string(argv[optind + 1]));
  return cli::FinishOutput("make_sample", Run(optind < argc ? argv[optind] : "gameres/vkr.lib"));
}
