// The player: plays the one animation file on VGA mode 13h at the speed its header gives.
#ifndef PLAYER_PLAYER_H
#define PLAYER_PLAYER_H

#include <stdint.h>

#include "platform/dos.h"
#include "platform/far.h"

class Animation;
struct FlicHeader;

// The animation file, relative to the current directory, and the one length accepted.
inline constexpr char AnimationPath[] = "gameres\\vkr.lib";
inline constexpr uint32_t ExpectedAnimationLength = 611310;

// Plays the animation file at path: validates it, plays its frames at the header's speed,
// waits for a key and closes it. Every failure is silent.
void PlayAnimation(const char* path);

// The pacing of the playback loop: a frame is due when more than FrameThreshold(speed)
// hundredths have passed since the last showing, counted by ElapsedHundredths from two
// clock readings (seconds and hundredths only, the magnitude of their difference).
uint16_t FrameThreshold(uint16_t speed);
uint16_t ElapsedHundredths(const dos::TimeOfDay& last, const dos::TimeOfDay& now);

// The period at which the loop shows the frames of an animation of that speed (in ms),
// in hundredths of a second: FrameThreshold(speed) + 1, from 1 to 2,901 (29.01 s), on a
// clock that counts every hundredth. (Where only seconds and hundredths are compared, a
// minute's turn may bring one showing sooner; a clock of coarser steps, the BIOS tick's,
// shows at the first step past the threshold.) For a file, the speed as its header gives
// it (HeaderSpeedMs, flic/speed.h).
uint16_t ShowingPeriod(uint16_t speed);
uint16_t HeaderShowingPeriod(const FlicHeader& header);

// Presents the animation's picture (and its palette when it changed): 1, or 0 while the
// animation is busy decoding.
int16_t ShowFrame(Animation& animation);

// Copies the animation's picture to a screen of 320 x 200 bytes as ShowFrame places it in
// video memory.
void CopyPicture(const Animation& animation, FarPtr screen);

// Sets DAC registers 0 to count - 1 from table (count x 3 bytes, 6 bits each) in one call.
void LoadPalette(const uint8_t* table, uint16_t count);

// One call of the BIOS mode service.
void SetVideoMode(uint8_t mode);

#endif
