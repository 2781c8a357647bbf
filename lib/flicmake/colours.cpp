#include "lib/flicmake/colours.h"

#include "lib/flicmake/palette.h"
#include "lib/flicmake/progress.h"

namespace flicmake {

Error MakeColours(const Work& work, const Settings& o, const SharedPalette* shared, const Job& job,
                  Input& in, Colours* colours) {
  const Plan& full = job.full;
  if (in.indexed) {
    const size_t palettes = in.frames.paletteStore.size();
    IndexedFrames one;
    const bool single = !o.keepPalettes && palettes > 1 && OnePalette(work, in.frames, &one);
    Encoded own, remapped;
    {
      Phase progress(work, "encoding", full.frames.size() * (single ? 2 : 1));
      if (Error e = Encode(work, in.frames, full, job.kind, true, in.names, &own, &progress)) {
        return e;
      }
      if (single) {
        if (Error e = Encode(work, one, full, job.kind, true, in.names, &remapped, &progress)) {
          return e;
        }
      }
    }
    if (single && remapped.file.size() < own.file.size()) {
      colours->frames = std::move(one);
      colours->lossless = std::move(remapped);
      colours->description =
          "the frames' " + Grouped(palettes) + " palettes mapped onto one without loss";
    } else {
      colours->frames = std::move(in.frames);
      colours->lossless = std::move(own);
      colours->description =
          palettes == 1 ? "one palette" : "each frame's own palette (" + Grouped(palettes) + ")";
    }
    return {};
  }
  QuantiseOptions q;
  q.dither = o.dither;
  q.perScene = o.perScene;
  if (shared) {
    q.fixed = &shared->colours;
    q.fixedEntries = shared->entries;
  }
  Quantised made;
  if (Error e = Quantise(work, in.rgb, in.width, in.height, q, &made)) return e;
  colours->frames = std::move(made.frames);
  if (shared) {
    colours->description = "mapped onto " + shared->path + ", " + DitherName(o.dither);
  } else if (made.scenes > 1) {
    colours->description = Grouped(made.scenes) + " palettes, one a scene, " + DitherName(o.dither);
  } else {
    colours->description =
        "one palette of " + Grouped(made.colours) + " colours, " + DitherName(o.dither);
  }
  Phase progress(work, "encoding", full.frames.size());
  return Encode(work, colours->frames, full, job.kind, true, in.names, &colours->lossless,
                &progress);
}

}  // namespace flicmake
