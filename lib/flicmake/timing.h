// flicmake: the player's pacing, and which input frame each frame of the file shows.
//
// The player shows the first frame that holds a picture, shows it again when a period has
// passed, and from then on shows the next frame each period: frame 0 of the file is on the
// screen from 0 to 2 P, frame k (k >= 1) from (k + 1) P, and the last stays. Its rule for
// the period, with its cap, is the player's own (ShowingPeriod, player/player.h).
//
// The input has a time of its own (a Clock): a video's frames their time stamps, a GIF's
// frames their delays, pictures a period of the speed each, or 1 / --fps. A plan keeps it:
// each showing takes the input frame due at its time on the player's clock (the last one
// that has begun by then), holding a frame while no other is due and passing over those
// that a period is too long to show. Only where every input frame lasts exactly the
// period, and the file keeps every frame, is the input's time taken to begin a period
// after the first showing: each frame its own showing, the first one for two periods.
// All of the timing is here.
#ifndef LIB_FLICMAKE_TIMING_H
#define LIB_FLICMAKE_TIMING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/flicenc/flicenc.h"

namespace flicmake {

// The largest speeds the player keeps without wrapping its 16-bit milliseconds.
constexpr uint32_t MaxFlcSpeed = 65535;  // milliseconds
constexpr uint32_t MaxFliSpeed = 4587;   // ticks of 1/70 s: 65,528 ms
// The most frames a file holds (its header counts them in 16 bits).
constexpr size_t MaxFileFrames = 0xFFFF;

// The input's time, in hundredths of a second from its first frame.
struct Clock {
  std::vector<double> starts;  // when each input frame begins (the first at 0)
  double end = 0;              // when the last one's time is over
  // Pictures and animations (GIF): every frame is meant to be seen, and none may be lost
  // to the pacing where a plan can keep it.
  bool everyFrame = false;

  size_t size() const { return starts.size(); }
  double Lasts(size_t i) const { return (i + 1 < starts.size() ? starts[i + 1] : end) - starts[i]; }
  // Whether every frame lasts period hundredths.
  bool Steady(double period) const;
  // The input frame due at time t: the last that has begun by then.
  size_t DueAt(double t) const;

  // count frames of period hundredths each.
  static Clock Even(size_t count, double period, bool everyFrame);
};

// How the input frames become the file.
struct Plan {
  std::vector<size_t> frames;  // the input frame that each frame of the file shows
  uint32_t speed = 0;          // the header's speed (ms for FLC, 1/70 s ticks for FLI)
  unsigned period = 0;         // hundredths of a second the player shows each frame
  // The input's time begins a period after the first showing (each input frame its own
  // frame of the file, one period after its time); else at the first showing.
  bool late = false;
  size_t held = 0;     // input frames shown by more than one frame of the file
  size_t skipped = 0;  // input frames that no frame of the file shows

  // The input's time at which frame j of the file comes on the screen; the first frame
  // stands for the time before the second.
  double ShownAt(size_t j) const;
  // The frame of the file on the screen at the input's time t.
  size_t FrameAt(double t) const;
  // How long the file plays: until its last frame has had a period (hundredths).
  double Plays() const { return (frames.size() + 1.0) * period; }
};

// The period (hundredths) the player shows the frames of a file of that kind and header
// speed at: its own rule, with its cap.
unsigned PeriodOf(flicenc::FileKind kind, uint32_t speed);
// The speed whose period is the longest the player keeps at most period hundredths
// (at least 1): FLC 10 x period - 1 ms; FLI the tick count (whole ticks of 1/70 s give no
// period of 4, 7 or 10 hundredths, so a shorter one is taken there).
uint32_t SpeedFor(flicenc::FileKind kind, unsigned period);

// The speed for the input's time: the longest period at most its shortest frame (so that
// no frame need be passed over), but one that keeps the file within MaxFileFrames.
uint32_t SpeedForClock(flicenc::FileKind kind, const Clock& clock);

// The showings at speed for as long as the clip lasts, each the input frame due at its
// time (late: the input's time a period behind the player's).
Plan DuePlan(const Clock& clock, flicenc::FileKind kind, uint32_t speed, bool late);

// The plan of the file without loss: each input frame its own frame where every one lasts
// the speed's period (late, as the player's first frame takes two periods); else the due
// plan on the player's time, or late where only that keeps every frame of a clock that
// wants all of them.
Plan FullPlan(const Clock& clock, flicenc::FileKind kind, uint32_t speed);

// The plan a fit tries, from the plan without loss full: at stride 1 full's period, else
// stride times it (at most the longest the player keeps), each showing the input frame due
// on the player's time; full itself where it is on that time already, or keeps every frame
// of a clock that wants them all.
Plan FitPlan(const Clock& clock, flicenc::FileKind kind, const Plan& full, unsigned stride);

// The longest period the player keeps (hundredths): 29.01 s.
unsigned LongestPeriod();

}  // namespace flicmake

#endif
