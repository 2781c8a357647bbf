// flicmake: the file read back with the player's own reader and decoders: it must show
// every frame as encoded.
#ifndef LIB_FLICMAKE_CHECK_H
#define LIB_FLICMAKE_CHECK_H

#include <functional>
#include <string>

#include "lib/flicmake/common.h"
#include "lib/flicmake/encode.h"
#include "lib/flicmake/parallel.h"

namespace flicmake {

// An internal error when file (padding included) does not decode to encoded's pictures
// and palettes (their digests), frame after frame, or draws a warning from the reader;
// nameOf(j) names the frame j in the message.
Error CheckFile(const Work& work, const Bytes& file, const Encoded& encoded,
                const std::function<std::string(size_t)>& nameOf);

}  // namespace flicmake

#endif
