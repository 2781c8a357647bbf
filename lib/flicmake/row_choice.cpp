#include "lib/flicmake/row_choice.h"

#include <algorithm>
#include <limits>

namespace flicmake {

namespace {

// The bytes of the line form, as the choice counts them: a packet's skip and count bytes
// where it opens; a literal's pixel, with its share of the packets a literal of more than
// 127 pixels takes; a run's skip, count and colour bytes; a run's pixel, with its share of
// the packets a run of more than 128 pixels takes.
constexpr double PacketBytes = 2;
constexpr double LiteralPixelBytes = 1 + 2.0 / 127;
constexpr double RunBytes = 3;
constexpr double RunPixelBytes = 3.0 / 128;
// The states of a pixel on a way through the row.
enum State : uint8_t { Kept = 0, InLiteral = 1, InRun = 2 };

}  // namespace

RowChoice RowChooser::Choose(int width, const uint8_t* screen, const uint8_t* target,
                             const uint8_t* rgb, const uint8_t* weight, const ShownPalette& palette,
                             double multiplier, uint8_t* out) {
  closeFrom_.resize(width);
  literalOpens_.resize(width);
  runOpens_.resize(width);
  runColour_.resize(width);
  literalValue_.resize(width);
  auto error = [&](uint8_t v, int x) {
    const uint8_t* want = rgb + 3 * x;
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (palette.rgb[v][c] - want[c]) * (palette.rgb[v][c] - want[c]);
    return static_cast<double>(d);
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double open = PacketBytes * multiplier, literalPixel = multiplier * LiteralPixelBytes,
               runOpen = RunBytes * multiplier, runPixel = multiplier * RunPixelBytes;
  // The least cost of the row up to the pixel before, ending kept, in a literal, in a run.
  double kept = 0, literal = inf, run = inf;
  uint8_t colour = 0;
  RowChoice result;
  for (int x = 0; x < width; ++x) {
    const double w = weight[x];
    const bool same = screen[x] == target[x];
    const double keep = error(screen[x], x) * w;
    result.keptError += keep;
    const double targetError = same ? keep : error(target[x], x) * w;
    result.targetError += targetError;
    // The least cost of the row before x, whatever packet ends there.
    double f = kept;
    uint8_t from = Kept;
    if (literal < f) f = literal, from = InLiteral;
    if (run < f) f = run, from = InRun;
    closeFrom_[x] = from;
    // Kept.
    const double nextKept = f + keep;
    // In a literal, its value the nearer of the target and the pixel as it is.
    const bool writeTarget = targetError < keep;
    literalValue_[x] = writeTarget ? target[x] : screen[x];
    const double literalError = writeTarget ? targetError : keep;
    const double fromOpen = f + open;
    literalOpens_[x] = fromOpen <= literal;
    const double nextLiteral = std::min(fromOpen, literal) + literalPixel + literalError;
    // In a run.
    const double fresh = f + runOpen + targetError;
    const double goOn = run + runPixel +
                        (colour == target[x]   ? targetError
                         : colour == screen[x] ? keep
                                               : error(colour, x) * w);
    double nextRun;
    if (fresh <= goOn) {
      nextRun = fresh;
      colour = target[x];
      runOpens_[x] = 1;
    } else {
      nextRun = goOn;
      runOpens_[x] = 0;
    }
    runColour_[x] = colour;
    kept = nextKept;
    literal = nextLiteral;
    run = nextRun;
  }
  double f = kept;
  int state = Kept;
  if (literal < f) f = literal, state = InLiteral;
  if (run < f) f = run, state = InRun;
  // Back from the end: the state each pixel was in, and where each packet begins.
  size_t packets = 0, literalPixels = 0, runs = 0;
  int runLength = 0, literalLength = 0;
  for (int x = width - 1; x >= 0; --x) {
    if (state == Kept) {
      out[x] = screen[x];
      state = closeFrom_[x];
    } else if (state == InLiteral) {
      out[x] = literalValue_[x];
      ++literalPixels;
      ++literalLength;
      if (literalOpens_[x]) {
        packets += (literalLength + 126) / 127;
        literalLength = 0;
        state = closeFrom_[x];
      }
    } else {
      out[x] = runColour_[x];
      ++runLength;
      if (runOpens_[x]) {
        runs += (runLength + 127) / 128;
        runLength = 0;
        state = closeFrom_[x];
      }
    }
  }
  const size_t bytes = packets * 2 + literalPixels + runs * 3;
  const double chosen = f;
  if (bytes == 0 || chosen + multiplier >= result.keptError) {
    std::copy(screen, screen + width, out);
    result.cost = result.keptError;
    result.bytes = 0;
    return result;
  }
  result.cost = chosen + multiplier;  // the packet count
  result.bytes = bytes + 1;
  return result;
}

}  // namespace flicmake
