#include "lib/flicmake/colours.h"

#include <cstdio>

#include "lib/flicmake/palette.h"
#include "lib/flicmake/progress.h"
#include "lib/flicmake/scene_cuts.h"

namespace flicmake {

namespace {

// What a frame takes in the rest of the run besides its indices, at most: its share of
// the fit's tables and of what is said about it; and what the rest of the run takes
// besides the frames: the decoder reading the input again, the palette's tables, the fit's
// frames at work, the file.
constexpr uint64_t FrameOverheadBytes = 2048;
constexpr uint64_t RunBytes = uint64_t{96} << 20;

std::string Megabytes(uint64_t bytes) { return Grouped((bytes + (1 << 19)) >> 20) + " MB"; }

// An error when count frames of width x height would not fit in the memory free: their
// indices, what the fit keeps of each, and the file when it is kept whole.
Error CheckRoom(const Work& work, const Input& in, const Job& job) {
  const uint64_t picture = uint64_t{in.width} * in.height;
  const uint64_t frame = picture + picture / 8 + FrameOverheadBytes +
                         (job.budget == 0 ? picture + PaletteChunkBytes : 0);
  const uint64_t need = in.size() * frame + RunBytes;
  const std::optional<uint64_t> free = FreeMemory(work);
  if (!free || need <= *free) return {};
  return Failed((in.video ? in.names[0].substr(0, in.names[0].rfind(" frame ")) + ": " : "") +
                Count(in.size(), "frame", "frames") + " of " + Grouped(in.width) + " x " +
                Grouped(in.height) + " need about " + Megabytes(need) + ", more than the " +
                Megabytes(*free) + " of memory free: take fewer with --duration or --fps");
}

}  // namespace

Error MakeColours(const Work& work, const Settings& o, const SharedPalette* shared, const Job& job,
                  Input& in, Colours* colours) {
  const Plan& full = job.full;
  // The file's bytes are kept when it may be the one written.
  const size_t keep = job.budget != 0 ? job.budget : SIZE_MAX;
  if (in.indexed) {
    const size_t palettes = in.frames.paletteStore.size();
    IndexedFrames one;
    const bool single = !o.keepPalettes && palettes > 1 && OnePalette(work, in.frames, &one);
    Encoded own, remapped;
    {
      Phase progress(work, "encoding", full.frames.size() * (single ? 2 : 1));
      if (Error e = Encode(work, in.frames, full, job.kind, in.names, &own, &progress, keep)) {
        return e;
      }
      if (single) {
        if (Error e = Encode(work, one, full, job.kind, in.names, &remapped, &progress, keep)) {
          return e;
        }
      }
    }
    if (single && remapped.bytes < own.bytes) {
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
    // The scenes, for the fit, as the frames show them.
    if (job.budget != 0) {
      const IndexedFrames& f = colours->frames;
      std::vector<FrameSignature> signatures(f.size());
      ParallelFor(work.threads, f.size(), [&](size_t i) {
        signatures[i] = SignatureOf(f.pixels[i].data(), f.Palette(i), f.width, f.height);
      });
      colours->sceneStarts = SceneStarts(signatures);
    }
    return {};
  }
  if (Error e = CheckRoom(work, in, job)) return e;
  colours->sceneStarts = SceneStarts(in.signatures);
  QuantiseOptions q;
  q.dither = o.dither;
  q.perScene = o.perScene;
  if (shared) {
    q.fixed = &shared->colours;
    q.fixedEntries = shared->entries;
  }
  Quantised made;
  if (Error e = Quantise(work, *in.rgb, in.size(), in.width, in.height, in.colourCounts,
                         colours->sceneStarts, q, &made)) {
    return e;
  }
  in.colourCounts = std::vector<uint64_t>();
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
  return Encode(work, colours->frames, full, job.kind, in.names, &colours->lossless, &progress,
                keep);
}

}  // namespace flicmake
