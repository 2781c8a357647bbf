// flicmake: encoding the frames, and fitting them into a byte budget.
//
// The file keeps the input's pacing: one frame of the file for every frame of the input
// (or, where the file's speed cannot be the input's, one for every period of the file's
// speed, showing the input frame due then). A file that is too long is fitted by
// rate and distortion: every frame of the file starts from the picture on the screen and
// changes the spans of pixels that reduce the error against the input the most for the
// bytes they cost, with one multiplier (bytes against squared error) for the whole
// animation, searched for as the smallest that fits. The error of a pixel counts for as
// many frames ahead as its input stays the same (up to a limit), so that an error in a
// still part is worth mending once and does not stay on the screen; changed pixels near
// one colour may become one run, and a run may go on over pixels close to its colour. A
// frame whose changes are not worth their bytes holds the picture (16 bytes). The frame
// at a cut shows the new scene completely, on time.
#ifndef LIB_FLICMAKE_FIT_H
#define LIB_FLICMAKE_FIT_H

#include <string>
#include <vector>

#include "common.h"

namespace flicmake {

// How the frames become the file.
struct Plan {
  std::vector<size_t> frames;  // the input frame that each frame of the file shows
  uint32_t speed = 0;          // the header's speed (ms for FLC, 1/70 s ticks for FLI)
  unsigned period = 0;         // hundredths of a second the player shows each frame
};

struct Encoded {
  Bytes file;  // header and frames, no padding
  std::vector<flicenc::FrameInfo> info;
  std::vector<Bytes> shown;            // the pictures the frames show (when asked for)
  std::vector<const Bytes*> palettes;  // and their palettes
};

// Encodes the frames of the plan into a file of the kind, each frame exactly. A frame the
// player cannot hold is an error naming the frame (names[frame]).
Error Encode(const IndexedFrames& frames, const Plan& plan, flicenc::FileKind kind, bool keepShown,
             const std::vector<std::string>& names, Encoded* encoded);

// The player's pacing: the hundredths each frame shows at a header speed, and the speed
// whose period is nearest period hundredths (FLI speeds are whole ticks of 1/70 s, and
// no tick count gives 4, 7 or 10 hundredths: the shorter of two as near is taken).
unsigned PeriodOf(flicenc::FileKind kind, uint32_t speed);
uint32_t SpeedFor(flicenc::FileKind kind, double period);

// Every input frame in turn, at the speed given. inputPeriod (hundredths, 0: the speed's
// own) is the time each input frame lasts: when the speed's period differs from it by half
// a hundredth or more, the file has a frame for every period of its speed, each showing
// the input frame due then.
Plan FullPlan(size_t frames, flicenc::FileKind kind, uint32_t speed, double inputPeriod = 0);

struct FitResult {
  Plan plan;
  Encoded encoded;        // with the pictures shown
  size_t lossless = 0;    // bytes of the lossless file
  bool fitted = false;    // false: the lossless file fits as it is
  size_t pictures = 0;    // frames of the file that change the picture (fitted)
  size_t scheduled = 0;   // frames of the file in stretches of the schedule (fitted)
  double multiplier = 0;  // squared error a byte is worth (fitted)
  double psnr = 0;        // of the frames of the file against the input frames they show
};

// Fits the frames of the lossless plan full (whose encoding is lossless) into budget
// bytes. frames are the pictures to show; rgb, when not null, the input's own colours
// (8-bit RGB, one per input frame), against which the error is measured (else against
// the colours of frames). An animation that does not fit even as its first picture held
// throughout is an error.
Error Fit(const IndexedFrames& frames, const std::vector<Bytes>* rgb, const Plan& full,
          Encoded lossless, flicenc::FileKind kind, size_t budget,
          const std::vector<std::string>& names, FitResult* result);

}  // namespace flicmake

#endif
