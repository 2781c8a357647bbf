// flicmake: the cut detector: the frames where a new scene begins. The fit shows such a
// frame whole and on time, and --palette-per-scene makes a palette for each scene.
//
// Each frame is looked at once, as it is read, for its signature: all the detector keeps
// of it; the cuts are then found from the signatures of all frames.
#ifndef LIB_FLICMAKE_SCENE_CUTS_H
#define LIB_FLICMAKE_SCENE_CUTS_H

#include <array>
#include <cstdint>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/parallel.h"

namespace flicmake {

// What the detector keeps of a frame: the means of 16 x 10 blocks of its picture, each
// component's (8-bit).
constexpr int SignatureColumns = 16, SignatureRows = 10;
using FrameSignature = std::array<uint8_t, SignatureColumns * SignatureRows * 3>;

// The signature of an RGB picture of width x height.
FrameSignature SignatureOf(const uint8_t* rgb, uint16_t width, uint16_t height);
// That of an indexed picture, its indices shown in palette's colours (768 components
// 0-63).
FrameSignature SignatureOf(const uint8_t* pixels, const Bytes& palette, uint16_t width,
                           uint16_t height);

// How much each frame changes from the one before (the first: 0): the mean difference of
// the components of their signatures.
std::vector<double> FrameChanges(const std::vector<FrameSignature>& signatures);

// The frames that begin a scene, by their changes (FrameChanges): those that change much
// more than the clip does around them, and much at all; the first frame is one.
std::vector<size_t> CutsOf(const std::vector<double>& changes);

// The frames that begin a scene, by their signatures: CutsOf their changes.
std::vector<size_t> SceneStarts(const std::vector<FrameSignature>& signatures);

}  // namespace flicmake

#endif
