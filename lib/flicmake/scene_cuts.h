// flicmake: the cut detector: the frames where a new scene begins. The fit shows such a
// frame whole and on time, and --palette-per-scene makes a palette for each scene.
#ifndef LIB_FLICMAKE_SCENE_CUTS_H
#define LIB_FLICMAKE_SCENE_CUTS_H

#include <cstdint>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/parallel.h"

namespace flicmake {

// How much each frame of RGB pictures changes from the one before (the first: 0): the
// mean difference of the components of the means of 16 x 10 blocks of the picture.
std::vector<double> FrameChanges(const Work& work, const std::vector<Bytes>& rgb, uint16_t width,
                                 uint16_t height);

// The frames that begin a scene, by their changes (FrameChanges): those that change much
// more than the clip does around them, and much at all; the first frame is one.
std::vector<size_t> CutsOf(const std::vector<double>& changes);

// The frames of RGB pictures that begin a scene: CutsOf their changes.
std::vector<size_t> SceneStarts(const Work& work, const std::vector<Bytes>& rgb, uint16_t width,
                                uint16_t height);

}  // namespace flicmake

#endif
