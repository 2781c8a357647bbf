// flicmake: the cut detector: the frames where a new scene begins. The fit shows such a
// frame whole and on time, and --palette-per-scene makes a palette for each scene.
#ifndef LIB_FLICMAKE_SCENE_CUTS_H
#define LIB_FLICMAKE_SCENE_CUTS_H

#include <cstdint>
#include <vector>

#include "lib/flicmake/common.h"
#include "lib/flicmake/parallel.h"

namespace flicmake {

// The frames of RGB pictures that begin a new scene: most of the picture differs from the
// frame before (compared as the means of 16 x 10 blocks); the first frame is one.
std::vector<size_t> SceneStarts(const Work& work, const std::vector<Bytes>& rgb, uint16_t width,
                                uint16_t height);

}  // namespace flicmake

#endif
