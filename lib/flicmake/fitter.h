// flicmake: the fit's tries: what every frame of the file shows at given Lagrange
// multipliers (the squared error a byte is worth), and its bytes.
//
// Each stretch of frames takes one of two ways. Spans: every frame starts from the picture
// on the screen and changes the spans of pixels that mend the most error for their bytes
// (row_choice.h), or holds the picture (16 bytes) when nothing is worth its bytes, or shows
// its target whole as a byte-run picture where that costs least. The schedule: every frame
// shows, where the picture changes, the target of a frame near it whole
// (picture_schedule.h); between its changes, while it holds the picture, the frames take
// spans, to mend what is worth its bytes, or, in stretches the fit asks it of, hold the
// picture whole. The first frame and, where the fit asks for it, the frame at a cut show
// their own target whole.
//
// The error of a pixel counts for as many frames ahead as its input stays the same (up to
// a limit), so that an error in a still part is worth mending once and does not stay on
// the screen; and an error that has stayed for some frames is taken to stay as long again.
//
// The error is measured against the input's own colours where those are held (the
// settings' heldRgbBytes), else against the colours of the frames' targets.
//
// A try goes through the frames in order, each frame starting from the picture the one
// before left; within a frame the rows are chosen on the work's threads at once, and what
// a frame leaves (its pixels' error and how long each has been wrong) is worked out by the
// same threads as they choose the next frame's rows: one loop of the threads a frame. The
// frames are encoded a block at a time. Sums over rows are taken in their order, so that
// any number of threads makes the same file.
#ifndef LIB_FLICMAKE_FITTER_H
#define LIB_FLICMAKE_FITTER_H

#include <cmath>
#include <string>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/encode.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/picture_schedule.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

// The largest multiplier: every frame that need not change holds the picture.
constexpr double LargestMultiplier = double(1 << 24);

class Fitter {
 public:
  // The tries of the frames of plan (frames the targets; rgb, when not null, the input's
  // own colours, else those of frames; sceneStarts the input frames that begin a scene),
  // with a schedule that reaches scheduleReach frames.
  Fitter(const Work& work, const IndexedFrames& frames, const std::vector<Bytes>* rgb,
         const Plan& plan, const std::vector<size_t>& sceneStarts, flicenc::FileKind kind,
         const std::vector<std::string>& names, int scheduleReach);

  // The frames of the file that show a frame beginning a scene after another.
  size_t Cuts() const { return cuts_; }
  bool Cut(size_t j) const { return cut_[j]; }

  // What a try made.
  struct Try {
    size_t bytes = 0;     // exact, or the estimate when not exact
    size_t estimate = 0;  // the bytes the choices were made for
    double error = 0;     // squared error of every frame shown against the input (encoded)
    size_t pictures = 0;  // frames that change the picture (encoded)
    std::vector<double> frameErrors;  // (encoded) of each frame
    std::vector<size_t> frameBytes;   // (encoded) of each frame
  };

  // The multipliers of a try: the finer (smaller) one for a share of the frames spread
  // evenly (frame j when floor((j + 1) x share) > floor(j x share)), the coarse one for the
  // rest. Frames alike flip between holding and changing at one multiplier, so that the
  // bytes leap there; the share of two fills the leap.
  struct Multipliers {
    double coarse = 0, fine = 0, share = 0;
    double At(size_t j) const {
      return std::floor((j + 1) * share) > std::floor(j * share) ? fine : coarse;
    }
  };

  // The schedule of whole pictures at a multiplier (its costs are measured at the first
  // call).
  Schedule Arrange(double multiplier, bool forceCuts);

  // The frames in the schedule's stretches (the others take spans), and those of them
  // whose held pictures stay whole (where spans would smear them).
  void UseSchedule(std::vector<bool> scheduled, std::vector<bool> whole) {
    scheduled_ = std::move(scheduled);
    holdWhole_ = std::move(whole);
  }
  size_t ScheduledFrames() const;
  // The bytes of the target of j as a whole picture.
  size_t WholeBytes(size_t j) const { return whole_[j]; }

  // A try at the multipliers (forceCuts: frames at cuts show their scene exactly) into
  // *made: the file's bytes, exact when encoded is not null, where the encoding and the
  // pictures shown go; else the estimate of the choices (frames shown whole are encoded
  // even then). At the largest multiplier every frame that need not change holds the
  // picture. A frame the player cannot hold is an error naming it.
  Error Run(const Multipliers& multipliers, bool forceCuts, Encoded* encoded, Try* made);
  Error Run(double multiplier, bool forceCuts, Encoded* encoded, Try* made) {
    return Run(Multipliers{multiplier, multiplier, 0}, forceCuts, encoded, made);
  }

 private:
  // The reference's colours of row y of frame j (3 bytes a pixel): the input's, or made in
  // row of the target's in colours.
  const uint8_t* Reference(size_t j, size_t y, const ShownPalette& colours, Bytes& row) const;
  // The weights of the errors of frames [first, first + count) into weights.
  void Weights(size_t first, size_t count, std::vector<Bytes>& weights) const;

  const Work& work_;
  const IndexedFrames& frames_;
  const std::vector<Bytes>* rgb_;
  const Plan& plan_;
  flicenc::FileKind kind_;
  const std::vector<std::string>& names_;
  int scheduleReach_;
  std::vector<bool> cut_;
  size_t cuts_ = 0;
  // For each frame but the last, the pixels whose reference stays (close) into the next
  // frame: a bit each.
  std::vector<std::vector<uint64_t>> still_;
  std::vector<size_t> whole_;  // bytes of each frame's target as a byte-run or copy chunk
  std::vector<bool> scheduled_, holdWhole_;
  ScheduleCosts scheduleCosts_;  // (measured at the first Arrange)
};

}  // namespace flicmake

#endif
