/*
 * Reads pictures, raw frames or a video, from files or standard input, into one Input. ReadInputs
 * finds the files and ReadFiles picks the way to read them. Frames that can stay indexed are kept
 * as indices with palettes; RGB frames go once through FirstPass, which takes their signatures,
 * counts colours when one palette is to be made, and holds the frames while they fit its memory
 * limit. Later steps get RGB frames again through in.rgb, which serves them from memory or reads
 * the source anew and reports a change it notices. An Origin goes along, so that standard input
 * stays readable and keeps its name in messages.
 */
#include "lib/flicmake/inputs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "lib/flicmake/files.h"
#include "lib/flicmake/palette.h"
#include "lib/flicmake/picture.h"
#include "lib/flicmake/progress.h"
#include "lib/flicmake/video.h"

namespace flicmake {

namespace fs = std::filesystem;

namespace {

// Only s is put in lower case, so the suffix must be given that way: "A.PNG" ends with ".png". The
// length test comes first to keep the subtraction from wrapping around.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

// The first index in pixels without a colour among the palette's entries; -1: none.
int FirstWithoutColour(const Bytes& pixels, unsigned entries) {
  // With 256 entries every value a byte can take has a colour.
  if (entries >= 256) return -1;
  int first = -1;
  for (uint8_t v : pixels) {
    // Keeps the lowest such index, not the one met first: with 16 entries, pixels 3, 40, 17 give
    // 17.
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

// Appends the frames of one file to those of the files before it; in.names tells how many there
// are already, so the frame limit holds across files.
Error ReadRaw(const std::string& path, const Settings& o, const SharedPalette* shared, Input& in) {
  const size_t pixels = size_t{o.raw->first} * o.raw->second;
  // A frame is its indices, followed by a palette of its own unless one is shared: 320 x 200 takes
  // 64,000 bytes with a shared palette and 64,768 without.
  const size_t frameBytes = pixels + (shared ? 0 : flicenc::PaletteBytes);
  // No more is read than the frames an animation may still take.
  const size_t most = (MaxFrames - std::min(MaxFrames, in.names.size())) * frameBytes;
  Bytes bytes;
  // One byte more than allowed is asked for, which tells a file that is too long from one that
  // just fits.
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
    // A file with a single frame goes by its path alone; otherwise frames are numbered from 1.
    const std::string name = count == 1 ? path : path + " frame " + std::to_string(n + 1);
    Bytes indices(at, at + pixels);
    const Bytes* palette;
    if (shared) {
      // Only a shared palette can have fewer than 256 colours here; a frame's own 768 bytes cover
      // every index.
      const int missing = FirstWithoutColour(indices, shared->entries);
      if (missing >= 0) return NoColour(name, missing, shared->path, shared->entries);
      // The shared palette is stored once, for the first frame, and later frames point to the same
      // copy.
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
    // Pixels, palettes and names stay in step, one entry a frame; the checks above return before
    // the first of the three is touched.
    in.frames.pixels.push_back(std::move(indices));
    in.frames.palettes.push_back(palette);
    in.names.push_back(name);
  }
  in.width = o.raw->first;
  in.height = o.raw->second;
  return {};
}

// Where the files come from, for reading them again: the names the messages show for
// them, and standard input's copy, kept while it is read.
struct Origin {
  std::function<std::string(std::string)> named = [](std::string text) { return text; };
  // Shared, because a reader made for later takes a copy of the Origin and so keeps standard
  // input's copy alive after ReadInputs has returned.
  std::shared_ptr<StandardInput> standard;
};

// RGB frames held as read, read again from memory.
class HeldFrames : public RgbFrames {
 public:
  // Keeps a reference, not a copy: the vector must outlive this object and stay where it is.
  explicit HeldFrames(const std::vector<Bytes>& frames) : frames_(frames) {}
  Error Read(const Work&, const std::function<Error(size_t, const Bytes&)>& each) const override {
    for (size_t i = 0; i < frames_.size(); ++i) {
      if (Error e = each(i, frames_[i])) return e;
    }
    return {};
  }

 private:
  const std::vector<Bytes>& frames_;
};

// Whether the process runs under an address-space limit (ulimit -v).
bool UnderAddressLimit() {
  rlimit limit;
  // A call that fails counts as no limit.
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// What the first reading keeps of RGB frames, each looked at by a task of its own as it
// comes: its signature, and its colours counted; and the frames themselves while they take
// at most hold bytes, and under an address-space limit a third of what it leaves (the rest
// is for their indices and the fit). Only the limit, which a user sets, changes what is
// held: the memory the system has free would make the same clip fit into other files on
// other days.
class FirstPass {
 public:
  // Under a limit the smaller value wins: with 512 MiB allowed and 900 MiB left, 300 MiB may be
  // held. If the memory left cannot be told, nothing is held.
  FirstPass(const Work& work, bool countColours, uint64_t hold)
      : tasks_(work.threads, 2 * size_t{work.threads} + 2),
        counter_(countColours ? std::make_unique<ColourCounter>(work.threads) : nullptr),
        hold_(UnderAddressLimit() ? std::min(hold, FreeMemory(work).value_or(0) / 3) : hold) {}

  void Add(const Bytes& rgb, uint16_t width, uint16_t height) {
    signatures_.emplace_back();
    FrameSignature* signature = &signatures_.back();  // (a deque's elements stay put)
    // The task may run after Add has returned and the caller has reused its buffer, so it gets a
    // copy, which the shared pointer frees when the task is done.
    auto held = std::make_shared<Bytes>(rgb);
    tasks_.Run([this, held, signature, width, height] {
      *signature = SignatureOf(held->data(), width, height);
      if (counter_) counter_->Add(held->data(), held->size() / 3);
    });
    // The sum grows inside the test, and only while frames are still held. With a limit of 400,000
    // bytes and frames of 192,000, two are held (384,000); the third would make 576,000, so all
    // are dropped and later frames are not kept either.
    if (holding_ && (heldBytes_ += rgb.size()) <= hold_) {
      held_.push_back(rgb);
    } else if (holding_) {
      holding_ = false;
      // Swapping with an empty vector gives the memory back at once; clear() would keep the
      // vector's own storage.
      std::vector<Bytes>().swap(held_);
    }
  }

  // What was kept, into in; true when the frames are held (in.heldRgb).
  bool Finish(Input& in) {
    // The tasks write the signatures and the counts, so they must all be done before either is
    // read.
    tasks_.Wait();
    in.signatures.assign(signatures_.begin(), signatures_.end());
    if (counter_) in.colourCounts = counter_->Counts();
    // Empty when holding was given up: the frames are kept all or not at all.
    in.heldRgb = std::move(held_);
    return holding_;
  }

 private:
  Tasks tasks_;
  std::unique_ptr<ColourCounter> counter_;
  std::deque<FrameSignature> signatures_;
  const uint64_t hold_;
  bool holding_ = true;
  uint64_t heldBytes_ = 0;
  std::vector<Bytes> held_;
};

// An indexed picture's pixels as RGB of its palette (8 bits a component).
Bytes ToRgb(const Bytes& pixels, const Bytes& palette8) {
  Bytes rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Index 5 takes bytes 15 to 17 of the palette, so the palette must reach past the highest
    // index in use.
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = palette8[3 * pixels[i] + c];
  }
  return rgb;
}

// The 8-bit palette an indexed picture is shown in: its own, or the one given.
Bytes ShownPalette8(const Picture& p, const SharedPalette* shared) {
  Bytes palette8 = p.palette;
  if (shared) {
    // Replaces all 768 bytes, so the picture's own palette must already have that length; the
    // shared one is widened from 6 to 8 bits a component.
    for (size_t i = 0; i < 768; ++i) palette8[i] = vga_colour::Level8(shared->colours[i]);
  }
  return palette8;
}

// Pictures read again as RGB frames brought to the screen.
class PictureFrames : public RgbFrames {
 public:
  PictureFrames(std::vector<std::string> files, const PictureOptions& options,
                const SharedPalette* shared, const Geometry& geometry, const uint8_t background[3],
                Origin origin)
      : files_(std::move(files)),
        options_(options),
        geometry_(geometry),
        origin_(std::move(origin)) {
    // The palette and the background are copied, since this object is used after the call that
    // made it has returned.
    if (shared) shared_ = *shared;
    std::copy(background, background + 3, background_);
  }

  Error Read(const Work&, const std::function<Error(size_t, const Bytes&)>& each) const override {
    Error e = ReadAll(each);
    e.message = origin_.named(e.message);
    return e;
  }

 private:
  Error ReadAll(const std::function<Error(size_t, const Bytes&)>& each) const {
    std::unique_ptr<Scaler> scaler;
    // A scaler of its own for each reading, made from the geometry the first reading settled on,
    // so frames come out in the same size.
    if (Error e = Scaler::Make(geometry_, background_, &scaler)) return e;
    for (size_t i = 0; i < files_.size(); ++i) {
      const std::string& path = files_[i];
      Picture p;
      if (Error e = ReadPicture(path, options_, &p)) return e;
      // The scaler works for the source size of the first reading, so a picture that has another
      // size by now must be turned away before it gets there.
      if (p.width != geometry_.sourceWidth || p.height != geometry_.sourceHeight) {
        return Failed(path + ": changed while flicmake read it (" + std::to_string(p.width) +
                      " x " + std::to_string(p.height) + " pixels now)");
      }
      // The second argument is the length of a row in bytes: 960 for 320 pixels. The RGB made from
      // an indexed picture is a temporary that lasts until Apply has returned.
      const Bytes rgb =
          p.indexed ? scaler->Apply(
                          ToRgb(p.pixels, ShownPalette8(p, shared_ ? &*shared_ : nullptr)).data(),
                          static_cast<int>(p.width * 3))
                    : scaler->Apply(p.rgb.data(), static_cast<int>(p.width * 3));
      if (Error e = each(i, rgb)) return e;
    }
    return {};
  }

  std::vector<std::string> files_;
  PictureOptions options_;
  std::optional<SharedPalette> shared_;
  Geometry geometry_;
  uint8_t background_[3];
  Origin origin_;
};

// Pictures: indexed ones kept as such until one needs RGB (an RGB picture among them, or
// scaling); then all are RGB, read again when needed.
Error ReadPictures(const Work& work, const std::vector<std::string>& files, const Settings& o,
                   const SharedPalette* shared, const Origin& origin, Input& in) {
  PictureOptions options;
  std::copy(o.background, o.background + 3, options.background);
  options.greyAsIndices = shared != nullptr;
  std::vector<Bytes> palettes8;  // of the indexed frames, for turning them into RGB
  std::unique_ptr<Scaler> scaler;
  std::unique_ptr<FirstPass> first;
  size_t indexedPictures = 0, rgbPictures = 0;
  Phase progress(work, "reading pictures", files.size());
  auto takeRgb = [&](const Bytes& rgb) {
    if (!first) {
      // Made when the first RGB frame comes, so a purely indexed input starts no such work.
      // Colours are counted only when one palette is to be made for all frames: not with a shared
      // one, nor with one a scene.
      first = std::make_unique<FirstPass>(work, shared == nullptr && !o.perScene, o.heldRgbBytes);
    }
    first->Add(rgb, in.width, in.height);
  };
  auto makeRgb = [&]() {  // the indexed frames so far as RGB
    // The flag makes this happen once: after the first RGB picture the indexed frames are gone and
    // later calls return here.
    if (!in.indexed) return;
    in.indexed = false;
    for (size_t f = 0; f < in.frames.size(); ++f) {
      // The frames go in their original order, which keeps frame numbers matched with in.names.
      takeRgb(scaler->Apply(ToRgb(in.frames.pixels[f], palettes8[f]).data(),
                            static_cast<int>(in.geometry.sourceWidth * 3)));
    }
    in.frames = IndexedFrames();
    palettes8.clear();
  };
  for (const std::string& path : files) {
    Bytes start;
    if (Error e = ReadStart(path, 8, &start)) return e;  // missing, unreadable, empty, a folder
    Picture p;
    if (Error e = ReadPicture(path, options, &p)) return e;
    // The first picture settles the geometry and the output size for all; the others must have its
    // source size.
    if (scaler == nullptr) {
      in.geometry = PlanGeometry(p.width, p.height, 0, o.scale);
      // Only pictures taken as they are need this test. The product is taken in 64 bits, as large
      // sides could overflow 32.
      if (!in.geometry.scaled && uint64_t{p.width} * p.height > flicenc::MaxPictureBytes) {
        return Failed(path + ": a picture of " + Grouped(p.width) + " x " + Grouped(p.height) +
                      " pixels: the player holds at most 65,535 (use --scale fit)");
      }
      if (Error e = Scaler::Make(in.geometry, o.background, &scaler)) return e;
      // The casts lose nothing for an unscaled picture: its pixels number at most 65,535, so
      // neither side can be more.
      in.width = static_cast<uint16_t>(in.geometry.width);
      in.height = static_cast<uint16_t>(in.geometry.height);
      // Set before a frame is stored, so that scaled pictures go straight to RGB and there is
      // nothing to convert back.
      if (in.geometry.scaled) in.indexed = false;
    } else if (p.width != in.geometry.sourceWidth || p.height != in.geometry.sourceHeight) {
      return Failed(path + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                    " pixels, the first frame has " + std::to_string(in.geometry.sourceWidth) +
                    " x " + std::to_string(in.geometry.sourceHeight));
    }
    // Counts the pictures as they were read, for the description; an indexed one later turned into
    // RGB still counts as indexed.
    ++(p.indexed ? indexedPictures : rgbPictures);
    if (p.indexed) {
      const unsigned entries = shared ? shared->entries : p.paletteEntries;
      // Checked before the pixels are stored or converted, so an index beyond the palette's
      // entries does not quietly become a colour.
      const int missing = FirstWithoutColour(p.pixels, entries);
      if (missing >= 0) {
        return NoColour(path, missing, shared ? shared->path : std::string("its palette"), entries);
      }
      Bytes palette8 = ShownPalette8(p, shared);
      if (in.indexed) {
        Bytes six(768);
        // Dropping the two low bits brings 8-bit levels to the VGA's 6 bits: 255 becomes 63, 130
        // becomes 32.
        for (size_t i = 0; i < 768; ++i) six[i] = static_cast<uint8_t>(palette8[i] >> 2);
        if (shared) six = shared->colours;
        // Compared with the previous frame's palette only: a run of equal palettes shares one
        // copy, while A, B, A keeps three.
        const bool same = !in.frames.palettes.empty() && *in.frames.palettes.back() == six;
        in.frames.palettes.push_back(same ? in.frames.palettes.back() : in.frames.Keep(six));
        in.frames.pixels.push_back(std::move(p.pixels));
        // The 8-bit palette is kept beside the 6-bit one, so that a later change to RGB starts
        // from the full levels.
        palettes8.push_back(std::move(palette8));
      } else {
        takeRgb(scaler->Apply(ToRgb(p.pixels, palette8).data(), static_cast<int>(p.width * 3)));
      }
    } else {
      // The earlier indexed frames must enter the first pass before this picture, or the RGB
      // frames would come out of order.
      makeRgb();
      takeRgb(scaler->Apply(p.rgb.data(), static_cast<int>(p.width * 3)));
    }
    in.names.push_back(path);
    progress.Step();
  }
  if (!in.indexed) makeRgb();
  if (first) {
    // Finish has filled in.heldRgb by the time HeldFrames takes its reference. Otherwise the files
    // are read again with the same options and geometry.
    if (first->Finish(in)) {
      in.rgb = std::make_shared<HeldFrames>(in.heldRgb);
    } else {
      in.rgb = std::make_shared<PictureFrames>(files, options, shared, in.geometry, o.background,
                                               origin);
    }
  }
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

// A video's frames read again.
class VideoFrames : public RgbFrames {
 public:
  VideoFrames(std::string path, const VideoOptions& options, size_t frames, Origin origin)
      : path_(std::move(path)), options_(options), frames_(frames), origin_(std::move(origin)) {}

  Error Read(const Work& work,
             const std::function<Error(size_t, const Bytes&)>& each) const override {
    Video video;
    size_t i = 0;
    bool longer = false;
    Error e = ReadVideo(work, path_, options_, &video, [&](const Bytes& rgb) -> Error {
      // A frame beyond the first reading's count stops the video with an empty error, which serves
      // only to end the reading; the message is made below.
      if (i == frames_) {
        longer = true;
        return Error{StatusFailed, ""};
      }
      return each(i++, rgb);
    });
    // longer is tested first because the stop above also leaves an error in e. A reading that ends
    // well but short, 90 frames after 100, counts as a change too; other errors go on with their
    // own message.
    if (longer || (!e && i != frames_)) {
      return Failed(origin_.named(path_) + ": changed while flicmake read it (" +
                    Count(frames_, "frame", "frames") + " at first, " +
                    (longer ? "more" : Grouped(i)) + " then)");
    }
    e.message = origin_.named(e.message);
    return e;
  }

 private:
  std::string path_;
  VideoOptions options_;
  size_t frames_;
  Origin origin_;
};

// An error when the output is one of the files read (the same file by another name too).
Error OutputAmongInputs(const std::string& output, const std::vector<std::string>& files) {
  if (output == "-") return {};
  std::error_code failed;
  // Two tests are needed: equivalent sees through links but wants files that exist, while
  // comparing the resolved paths also works for an output not made yet. The error codes keep these
  // calls from throwing on file system errors.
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

// Gives the smaller of what the system has available and what the address-space limit leaves, or
// nothing when neither can be told.
std::optional<uint64_t> FreeMemory(const Work& work) {
  std::optional<uint64_t> free;
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      // The value is in units of 1,024 bytes; lines that do not match are passed over.
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) free = uint64_t{kb} * 1024;
    }
    std::fclose(f);
  }
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // The address space the process has mapped (its size in /proc/self/statm), and the
    // stacks of the threads it may still start.
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      // The first number is the mapped size in pages. If it cannot be read, only the threads'
      // stacks count as taken.
      if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const uint64_t taken = uint64_t{pages} * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) +
                           uint64_t{work.threads} * ThreadStackBytes;
    // Stops at 0: the subtraction is unsigned and would wrap around to a huge amount once more is
    // taken than the limit allows.
    const uint64_t left = limit.rlim_cur > taken ? limit.rlim_cur - taken : 0;
    free = free ? std::min<uint64_t>(*free, left) : left;
  }
  return free;
}

Error ReadSharedPalette(const std::string& path, SharedPalette* p) {
  Bytes bytes;
  uint64_t size = 0;
  // One byte more than a raw palette is asked for, so a longer file is not mistaken for one; size
  // serves the message.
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
  // The same reduction to 6 bits as for the pictures' own palettes, so a shared colour and a
  // picture's colour are on one scale.
  for (size_t i = 0; i < 768; ++i) p->colours[i] = static_cast<uint8_t>(picture.palette[i] >> 2);
  // Indices from this count on are refused later as having no colour.
  p->entries = std::min(256u, picture.paletteEntries);
  return {};
}

namespace {

// Reads the files (o.inputs with their folders' files).
Error ReadFiles(const Work& work, const Settings& o, const SharedPalette* shared,
                const std::vector<std::string>& files, const Origin& origin, Input& in) {
  if (Error e = OutputAmongInputs(o.output, files)) return e;
  std::error_code failed;
  // A folder does not count as one file, even when it holds just one.
  const bool oneFile = o.inputs.size() == 1 && !fs::is_directory(o.inputs[0], failed);
  Bytes start;
  if (!o.raw && oneFile && !EndsWith(files[0], ".png")) {
    if (Error e = ReadStart(files[0], 8, &start)) return e;
  }
  // start was read only under these same conditions, so they are asked again before it is looked
  // at. A PNG under another ending falls through to the pictures.
  if (!o.raw && oneFile && !EndsWith(files[0], ".png") && !IsPng(start)) {
    VideoOptions v;
    v.fps = o.fps;
    v.start = o.start;
    v.duration = o.duration;
    v.scale = o.scale;
    std::copy(o.background, o.background + 3, v.background);
    Video video;
    FirstPass first(work, shared == nullptr && !o.perScene, o.heldRgbBytes);
    // The callback takes the frame size from video.geometry, which the reader must have set before
    // it delivers the first frame.
    if (Error e = ReadVideo(work, files[0], v, &video, [&](const Bytes& rgb) -> Error {
          first.Add(rgb, static_cast<uint16_t>(video.geometry.width),
                    static_cast<uint16_t>(video.geometry.height));
          return {};
        })) {
      return e;
    }
    // Waits for the tasks and fills in.heldRgb, which the choice of reader below depends on.
    const bool held = first.Finish(in);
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
    if (held) {
      in.rgb = std::make_shared<HeldFrames>(in.heldRgb);
    } else {
      // Gets the same options, so that the second reading takes the same frames, and the count to
      // compare with.
      in.rgb = std::make_shared<VideoFrames>(files[0], v, video.frames, origin);
    }
    for (size_t f = 0; f < video.frames; ++f) {
      in.names.push_back(files[0] + " frame " + std::to_string(f + 1));
    }
    return {};
  }
  // Videos have returned above, so what remains is pictures or raw frames, which have no time to
  // cut from.
  if (o.start > 0 || o.duration > 0) {
    return Error{StatusUsage, "--start and --duration are for a video"};
  }
  // Goes over all the files before one is decoded, so a stray file at the end is refused before
  // the work on the others. Those named .png are left to the picture reader.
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
  } else if (Error e = ReadPictures(work, files, o, shared, origin, in)) {
    return e;
  }
  // For pictures this is where the limit is enforced; raw files are also held to it as they are
  // read.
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
    Origin origin;
    origin.standard = std::make_shared<StandardInput>();
    if (Error e = origin.standard->Open()) return e;
    const std::string opened = origin.standard->path();
    // Replaces the name only at the start of a text, so "<path> frame 3" becomes "standard input
    // frame 3" and other texts pass unchanged. The path is captured by value because the Origin is
    // copied into readers that outlast this function.
    origin.named = [opened](std::string text) {
      if (text.compare(0, opened.size(), opened) == 0) {
        text = "standard input" + text.substr(opened.size());
      }
      return text;
    };
    Error e = ReadFiles(work, o, shared, {opened}, origin, in);
    e.message = origin.named(e.message);
    // The frames' names begin with the path too and turn up in later messages and in the result.
    for (std::string& name : in.names) name = origin.named(name);
    return e;
  }
  std::vector<std::string> files;
  // The ending chooses which files of a folder are taken: raw frames when a raw size is set, PNG
  // pictures otherwise.
  if (Error e = InputFiles(o.inputs, o.raw ? ".raw" : ".png", &files)) return e;
  return ReadFiles(work, o, shared, files, Origin(), in);
}

}  // namespace flicmake
