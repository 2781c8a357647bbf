/*
 * Decodes the finished file and compares a digest of each decoded picture and palette with the one
 * the encoder stored. The callback keeps the first mismatch and counts the frames. The count and
 * the reader's warnings are looked at after the analysis, and a mismatch is reported ahead of
 * them.
 */
#include "lib/flicmake/check.h"

#include <algorithm>

#include "flic/flic_animation.h"
#include "lib/flicinspect/flicinspect.h"
#include "lib/flicmake/progress.h"

namespace flicmake {

Error CheckFile(const Work& work, const Bytes& file, const Encoded& encoded,
                const std::function<std::string(size_t)>& nameOf) {
  Phase progress(work, "checking", encoded.shown.size());
  size_t checked = 0;
  Error failure;
  const flicinspect::Report check =
      flicinspect::Analyse(file, [&](const flicinspect::FrameInfo& info, const FlicAnimation& a) {
        Bytes picture(a.PictureBytes());
        FarCopyToNear(picture.data(), a.frameBuffer, static_cast<uint16_t>(picture.size()));
        const size_t j = info.number - 1;
        // A frame past the last digest counts as a mismatch, tested first so that shown[j] stays
        // in range.
        if (!failure && (j >= encoded.shown.size() || ShownDigest(picture.data(), picture.size(),
                                                                  a.palette) != encoded.shown[j])) {
          failure =
              Internal("frame " + std::to_string(info.number) + " (" +
                       nameOf(std::min(j, encoded.shown.size() - 1)) + ") decodes differently");
        }
        ++checked;
        progress.Step();
      });
  if (failure) return failure;
  // A file that gives too few frames is caught here, as the callback sees only frames that were
  // decoded.
  if (checked != encoded.shown.size() || !check.warnings.empty()) {
    return Internal(
        "the file does not decode as written" +
        (check.warnings.empty() ? "" : ": " + flicinspect::Text(check, check.warnings.front())));
  }
  return {};
}

}  // namespace flicmake
