// flicmake: the schedule of whole pictures, one of the fit's two ways for a stretch of
// frames (the other: spans, row_choice.h).
//
// In the schedule every frame of the file shows the target (the picture) of a frame near
// it exactly: its own, or one up to the reach before or after it; the picture changes only
// where the error that saves is worth its bytes. Which target, and when, is found by
// dynamic programming over a trellis: the states of frame j are the targets it may show,
// each reached from a state of frame j - 1 by holding the same target (no bytes) or by a
// change to a later one (its bytes); the way of least error plus multiplier x bytes over
// all frames wins. The errors of every target at every frame it may stand at, and the bytes
// of every change, are measured once (MeasureSchedule). A picture held for some frames is
// best the one of the frame in their middle: it is early for the first of them and late for
// the last, and so wrong by less than the picture of the first frame held for all. Where
// pictures move as a whole, so that a change costs about as much however far they moved,
// the schedule does better than spans; where parts change on their own, the spans.
#ifndef LIB_FLICMAKE_PICTURE_SCHEDULE_H
#define LIB_FLICMAKE_PICTURE_SCHEDULE_H

#include <cstddef>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/parallel.h"
#include "lib/flicmake/timing.h"

namespace flicmake {

// What the schedule chooses by, for the frames of a plan.
struct ScheduleCosts {
  int reach = 0;  // a frame shows the target of a frame at most reach before or after it
  // The error of the target of j - reach + s at frame j at [j x Window() + s] (infinite
  // where it may not stand: outside the frames, another scene or palette).
  std::vector<double> error;
  // The bytes of a frame that changes the picture from the target of m to that of m + 1 + e
  // at [m x Window() + e].
  std::vector<size_t> change;
  // The bytes of the target of each frame as a whole picture (a byte-run or copy chunk).
  std::vector<size_t> whole;

  size_t Frames() const { return whole.size(); }
  int Window() const { return 2 * reach + 1; }
  // The bytes of a frame that changes the picture from the target of m to that of later.
  size_t ChangeBytes(long m, long later) const;
};

// The costs for the frames of plan: frames are the targets, rgb the input's colours (one
// picture per input frame; null: those of the targets), cut[j] whether frame j of the file
// begins a scene, whole the bytes of each frame's target whole. Each error is the squared
// error over every other row and column (times four), enough to choose by; each change the
// changed spans in the line form (SpanBytes), or the later target whole, the smaller.
ScheduleCosts MeasureSchedule(const Work& work, const IndexedFrames& frames,
                              const std::vector<Bytes>* rgb, const Plan& plan,
                              const std::vector<bool>& cut, std::vector<size_t> whole, int reach);

// The schedule at a multiplier: the target each frame shows (its index in the plan),
// and for each frame the error estimated and the bytes of its change (0: held). Empty when
// no way through the frames is allowed. pictureErrors: for each frame, the error of the
// picture it shows as a picture of its own time: against the frame it is the target of
// when that is among the frames that show it, else against the one of them nearest that
// frame (a picture shown only late, or only early).
struct Schedule {
  std::vector<size_t> shows;
  std::vector<double> errors;
  std::vector<size_t> bytes;
  std::vector<double> pictureErrors;
};

// The way of least error plus multiplier x bytes. The first frame shows its own target;
// with forceCuts so does each frame at a cut (cut[j]), changed to it.
Schedule ArrangeSchedule(const ScheduleCosts& costs, double multiplier,
                         const std::vector<bool>& cut, bool forceCuts);

// The bytes of the changed spans of a row in the line form, estimated: a literal a span
// (changes less than three pixels apart in one span), a span of one colour a run.
size_t SpanBytes(const uint8_t* a, const uint8_t* b, int width);

}  // namespace flicmake

#endif
