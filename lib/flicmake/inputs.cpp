#include "lib/flicmake/inputs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "lib/flicmake/files.h"
#include "lib/flicmake/picture.h"
#include "lib/flicmake/progress.h"
#include "lib/flicmake/video.h"

namespace flicmake {

namespace fs = std::filesystem;

namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

// The first index in pixels without a colour among the palette's entries; -1: none.
int FirstWithoutColour(const Bytes& pixels, unsigned entries) {
  if (entries >= 256) return -1;
  int first = -1;
  for (uint8_t v : pixels) {
    if (v >= entries && (first < 0 || v < first)) first = v;
  }
  return first;
}

Error NoColour(const std::string& name, int index, const std::string& palette, unsigned entries) {
  return Failed(name + ": index " + std::to_string(index) + " has no colour in " + palette + " (" +
                Count(entries, "entry", "entries") + ")");
}

// The most frames an animation holds.
constexpr size_t MaxFrames = 0xFFFF;

Error ReadRaw(const std::string& path, const Settings& o, const SharedPalette* shared, Input& in) {
  const size_t pixels = size_t{o.raw->first} * o.raw->second;
  const size_t frameBytes = pixels + (shared ? 0 : flicenc::PaletteBytes);
  // No more is read than the frames an animation may still take.
  const size_t most = (MaxFrames - std::min(MaxFrames, in.names.size())) * frameBytes;
  Bytes bytes;
  if (Error e = ReadStart(path, most + 1, &bytes)) return e;
  if (bytes.size() > most) return Failed(path + ": more than 65,535 frames");
  if (bytes.size() % frameBytes != 0) {
    return Failed(path + ": " + Grouped(bytes.size()) + " bytes, not a whole number of " +
                  Grouped(frameBytes) + "-byte frames of " + std::to_string(o.raw->first) + " x " +
                  std::to_string(o.raw->second) +
                  (shared ? " indices" : " indices and 768 palette bytes"));
  }
  const size_t count = bytes.size() / frameBytes;
  for (size_t n = 0; n < count; ++n) {
    const uint8_t* at = bytes.data() + n * frameBytes;
    const std::string name = count == 1 ? path : path + " frame " + std::to_string(n + 1);
    Bytes indices(at, at + pixels);
    const Bytes* palette;
    if (shared) {
      const int missing = FirstWithoutColour(indices, shared->entries);
      if (missing >= 0) return NoColour(name, missing, shared->path, shared->entries);
      palette =
          in.frames.palettes.empty() ? in.frames.Keep(shared->colours) : in.frames.palettes[0];
    } else {
      Bytes colours(at + pixels, at + frameBytes);
      for (size_t i = 0; i < colours.size(); ++i) {
        if (colours[i] > 63) {
          return Failed(name + ": palette byte " + std::to_string(i) + " is " +
                        std::to_string(colours[i]) + "; raw palettes hold 6-bit values 0 to 63");
        }
      }
      palette = in.frames.Keep(std::move(colours));
    }
    in.frames.pixels.push_back(std::move(indices));
    in.frames.palettes.push_back(palette);
    in.names.push_back(name);
  }
  in.width = o.raw->first;
  in.height = o.raw->second;
  return {};
}

// Pictures: indexed ones kept as such until one needs RGB (an RGB picture among them, or
// scaling); then all are RGB.
Error ReadPictures(const Work& work, const std::vector<std::string>& files, const Settings& o,
                   const SharedPalette* shared, Input& in) {
  PictureOptions options;
  std::copy(o.background, o.background + 3, options.background);
  options.greyAsIndices = shared != nullptr;
  std::vector<Bytes> palettes8;  // of the indexed frames, for turning them into RGB
  std::unique_ptr<Scaler> scaler;
  size_t indexedPictures = 0, rgbPictures = 0;
  Phase progress(work, "reading pictures", files.size());
  auto toRgb = [&](const Bytes& pixels, const Bytes& palette8) {
    Bytes rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
      for (int c = 0; c < 3; ++c) rgb[3 * i + c] = palette8[3 * pixels[i] + c];
    }
    return rgb;
  };
  auto makeRgb = [&]() {  // the indexed frames so far as RGB
    if (!in.indexed) return;
    in.indexed = false;
    for (size_t f = 0; f < in.frames.size(); ++f) {
      in.rgb.push_back(scaler->Apply(toRgb(in.frames.pixels[f], palettes8[f]).data(),
                                     static_cast<int>(in.geometry.sourceWidth * 3)));
    }
    in.frames = IndexedFrames();
  };
  for (const std::string& path : files) {
    Bytes start;
    if (Error e = ReadStart(path, 8, &start)) return e;  // missing, unreadable, empty, a folder
    Picture p;
    if (Error e = ReadPicture(path, options, &p)) return e;
    if (scaler == nullptr) {
      in.geometry = PlanGeometry(p.width, p.height, 0, o.scale);
      if (!in.geometry.scaled && uint64_t{p.width} * p.height > flicenc::MaxPictureBytes) {
        return Failed(path + ": a picture of " + Grouped(p.width) + " x " + Grouped(p.height) +
                      " pixels: the player holds at most 65,535 (use --scale fit)");
      }
      if (Error e = Scaler::Make(in.geometry, o.background, &scaler)) return e;
      in.width = static_cast<uint16_t>(in.geometry.width);
      in.height = static_cast<uint16_t>(in.geometry.height);
      if (in.geometry.scaled) in.indexed = false;
    } else if (p.width != in.geometry.sourceWidth || p.height != in.geometry.sourceHeight) {
      return Failed(path + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                    " pixels, the first frame has " + std::to_string(in.geometry.sourceWidth) +
                    " x " + std::to_string(in.geometry.sourceHeight));
    }
    ++(p.indexed ? indexedPictures : rgbPictures);
    if (p.indexed) {
      const unsigned entries = shared ? shared->entries : p.paletteEntries;
      const int missing = FirstWithoutColour(p.pixels, entries);
      if (missing >= 0) {
        return NoColour(path, missing, shared ? shared->path : std::string("its palette"), entries);
      }
      Bytes palette8 = p.palette;
      if (shared) {
        for (size_t i = 0; i < 768; ++i) palette8[i] = vga_colour::Level8(shared->colours[i]);
      }
      if (in.indexed) {
        Bytes six(768);
        for (size_t i = 0; i < 768; ++i) six[i] = static_cast<uint8_t>(palette8[i] >> 2);
        if (shared) six = shared->colours;
        const bool same = !in.frames.palettes.empty() && *in.frames.palettes.back() == six;
        in.frames.palettes.push_back(same ? in.frames.palettes.back() : in.frames.Keep(six));
        in.frames.pixels.push_back(std::move(p.pixels));
        palettes8.push_back(std::move(palette8));
      } else {
        in.rgb.push_back(
            scaler->Apply(toRgb(p.pixels, palette8).data(), static_cast<int>(p.width * 3)));
      }
    } else {
      makeRgb();
      in.rgb.push_back(scaler->Apply(p.rgb.data(), static_cast<int>(p.width * 3)));
    }
    in.names.push_back(path);
    progress.Step();
  }
  if (!in.indexed) makeRgb();
  in.frames.width = in.width;
  in.frames.height = in.height;
  std::string d;
  if (indexedPictures > 0) d += Count(indexedPictures, "indexed picture", "indexed pictures");
  if (rgbPictures > 0) {
    d += (d.empty() ? "" : ", ") +
         Count(rgbPictures, "RGB or greyscale picture", "RGB or greyscale pictures");
  }
  in.description = d;
  return {};
}

// The memory this process may still take: what the system has free (MemAvailable), or
// less under an address-space limit; 0 when neither is known.
uint64_t FreeMemory() {
  uint64_t free = 0;
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) free = uint64_t{kb} * 1024;
    }
    std::fclose(f);
  }
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // (less what the process takes already, and room for its threads and libraries)
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const uint64_t taken =
        uint64_t{pages} * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t{256} << 20);
    const uint64_t left = limit.rlim_cur > taken ? limit.rlim_cur - taken : 1;
    free = free == 0 ? left : std::min<uint64_t>(free, left);
  }
  return free;
}

// An error when the output is one of the files read (the same file by another name too).
Error OutputAmongInputs(const std::string& output, const std::vector<std::string>& files) {
  if (output == "-") return {};
  std::error_code failed;
  const bool exists = fs::exists(output, failed);
  const fs::path out = fs::weakly_canonical(output, failed);
  for (const std::string& file : files) {
    std::error_code other;
    if ((exists && fs::equivalent(output, file, other)) ||
        (!failed && fs::weakly_canonical(file, other) == out && !other)) {
      return Error{StatusUsage, output + " is also an input: the output must be another file"};
    }
  }
  return {};
}

}  // namespace

Error ReadSharedPalette(const std::string& path, SharedPalette* p) {
  Bytes bytes;
  uint64_t size = 0;
  if (Error e = ReadStart(path, flicenc::PaletteBytes + 1, &bytes, &size)) return e;
  p->path = path;
  if (bytes.size() == flicenc::PaletteBytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] > 63) {
        return Failed(path + ": byte " + std::to_string(i) + " is " + std::to_string(bytes[i]) +
                      "; a raw palette holds 6-bit values 0 to 63");
      }
    }
    p->colours = bytes;
    return {};
  }
  if (!IsPng(bytes)) {
    return Failed(path + ": not a PNG picture, nor a raw palette of 768 bytes (" + Grouped(size) +
                  " bytes)");
  }
  Picture picture;
  PictureOptions options;
  options.greyAsIndices = true;
  if (Error e = ReadPicture(path, options, &picture)) return e;
  if (picture.paletteEntries == 0) {
    return Failed(path + ": a picture without a palette (not an indexed PNG)");
  }
  p->colours.resize(768);
  for (size_t i = 0; i < 768; ++i) p->colours[i] = static_cast<uint8_t>(picture.palette[i] >> 2);
  p->entries = std::min(256u, picture.paletteEntries);
  return {};
}

namespace {

// Reads the files (o.inputs with their folders' files).
Error ReadFiles(const Work& work, const Settings& o, const SharedPalette* shared,
                const std::vector<std::string>& files, Input& in) {
  if (Error e = OutputAmongInputs(o.output, files)) return e;
  std::error_code failed;
  const bool oneFile = o.inputs.size() == 1 && !fs::is_directory(o.inputs[0], failed);
  Bytes start;
  if (!o.raw && oneFile && !EndsWith(files[0], ".png")) {
    if (Error e = ReadStart(files[0], 8, &start)) return e;
  }
  if (!o.raw && oneFile && !EndsWith(files[0], ".png") && !IsPng(start)) {
    VideoOptions v;
    v.fps = o.fps;
    v.start = o.start;
    v.duration = o.duration;
    v.scale = o.scale;
    std::copy(o.background, o.background + 3, v.background);
    // Each pixel of each frame is held as RGB, as its index, as its weight in the fit and
    // as it is shown, twice: the frames that memory holds, and no more, are read.
    v.memory = FreeMemory();
    v.bytesPerPixel = 8;
    Video video;
    if (Error e = ReadVideo(work, files[0], v, &video)) return e;
    in.video = true;
    in.indexed = false;
    in.geometry = video.geometry;
    in.width = static_cast<uint16_t>(video.geometry.width);
    in.height = static_cast<uint16_t>(video.geometry.height);
    in.fps = video.fps;
    in.starts = std::move(video.starts);
    in.end = video.end;
    in.animation = video.animation;
    in.description = video.description;
    in.rgb = std::move(video.rgb);
    for (size_t f = 0; f < in.rgb.size(); ++f) {
      in.names.push_back(files[0] + " frame " + std::to_string(f + 1));
    }
    return {};
  }
  if (o.start > 0 || o.duration > 0) {
    return Error{StatusUsage, "--start and --duration are for a video"};
  }
  for (const std::string& path : files) {
    if (o.raw || EndsWith(path, ".png")) continue;
    if (Error e = ReadStart(path, 8, &start)) return e;
    if (!IsPng(start)) return Failed(path + ": not a PNG file (a video must be the only input)");
  }
  if (o.raw) {
    for (const std::string& path : files) {
      if (Error e = ReadRaw(path, o, shared, in)) return e;
    }
    in.frames.width = in.width;
    in.frames.height = in.height;
    in.description = Count(in.names.size(), "raw frame", "raw frames");
  } else if (Error e = ReadPictures(work, files, o, shared, in)) {
    return e;
  }
  if (in.names.size() > MaxFrames) return Failed("more than 65,535 frames");
  if (in.names.empty()) return Failed("no frames");
  return {};
}

}  // namespace

Error ReadInputs(const Work& work, const Settings& o, const SharedPalette* shared, Input* input) {
  Input& in = *input;
  if (o.inputs.size() == 1 && o.inputs[0] == "-") {
    // Standard input, read through a name of its own that the messages and the frames'
    // names do not show.
    StandardInput standard;
    if (Error e = standard.Open()) return e;
    const std::string& opened = standard.path();
    auto named = [&](std::string text) {
      if (text.compare(0, opened.size(), opened) == 0) {
        text = "standard input" + text.substr(opened.size());
      }
      return text;
    };
    Error e = ReadFiles(work, o, shared, {opened}, in);
    e.message = named(e.message);
    for (std::string& name : in.names) name = named(name);
    return e;
  }
  std::vector<std::string> files;
  if (Error e = InputFiles(o.inputs, o.raw ? ".raw" : ".png", &files)) return e;
  return ReadFiles(work, o, shared, files, in);
}

}  // namespace flicmake
