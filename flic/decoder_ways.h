// The picture decoders' two ways through their packets, side by side, for the tests that
// hold them against each other.
//
// The delta and byte-run decoders take their packets either one at a time, each read and
// store with its own test (the careful way, the only one of the real-mode build), or in
// batches through far windows tested once (the batched way, where every far access is
// checked: the host). Both must decode every chunk alike, pixel for pixel, to the same
// cursor and overrun. The decoders themselves take the platform's way
// (platform::FarBatches); these run the way given. A build without the batched way (the
// real-mode one, and the host's with VGA_CAREFUL_DECODERS) has the careful one alone, and
// runs it for both: its own way is the one it has.
#ifndef FLIC_DECODER_WAYS_H
#define FLIC_DECODER_WAYS_H

#include <stdint.h>

#include "flic/flic_animation.h"

// FlicAnimation::DecodeDelta(wordForm), the way given.
void DecodeDeltaBy(FlicAnimation& animation, int16_t wordForm, bool batched);
// FlicAnimation::DecodeByteRun(), the way given.
void DecodeByteRunBy(FlicAnimation& animation, bool batched);

#endif
