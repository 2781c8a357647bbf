// flicmake run as a program: frames go in as PNG pictures (made by the test itself) or raw
// bytes, and the file that comes out is decoded by the player's reader (flicdump): every
// frame and palette must come back exactly, each frame must be stored small, the file
// padded as asked, and what cannot be made refused with a reason. Also flicdump's PNG
// export, which flicmake takes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/flic_builder.h"
#include "tests/test_support.h"
#include "tests/tools/authoring_support.h"

namespace {

using authoring::DumpedFrames;
using authoring::Hash;
using authoring::MakePng;
using authoring::Quote;
using authoring::Tool;

struct Picture {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 768 components, 8 bits each, as a PNG holds them
};

// What flicdump prints for a frame: the picture and the palette in the 6 bits kept.
std::string Decoded(const Picture& p) {
  std::vector<uint8_t> six;
  for (uint8_t v : p.palette) six.push_back(static_cast<uint8_t>(v >> 2));
  return Hash(p.pixels) + " " + Hash(six);
}

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng, unsigned limit = 256) {
  std::vector<uint8_t> out(n);
  for (uint8_t& v : out) v = static_cast<uint8_t>(rng() % limit);
  return out;
}

// Frame sequences, from a seed picture of the given size.
using Sequence = std::vector<Picture> (*)(size_t pixels, std::mt19937& rng);

std::vector<Picture> RandomPictures(size_t n, std::mt19937& rng) {
  std::vector<Picture> frames;
  for (int f = 0; f < 4; ++f) frames.push_back({RandomBytes(n, rng), RandomBytes(768, rng)});
  return frames;
}

std::vector<Picture> SmallChanges(size_t n, std::mt19937& rng) {
  std::vector<Picture> frames{{RandomBytes(n, rng), RandomBytes(768, rng)}};
  for (int f = 0; f < 5; ++f) {
    Picture next = frames.back();
    for (int k = 0; k <= f % 3; ++k) next.pixels[rng() % n] ^= static_cast<uint8_t>(1 + f);
    frames.push_back(next);
  }
  return frames;
}

// New pictures under one palette, with a black one (all index 0) between them.
std::vector<Picture> FullChanges(size_t n, std::mt19937& rng) {
  const std::vector<uint8_t> palette = RandomBytes(768, rng);
  return {{RandomBytes(n, rng), palette},
          {std::vector<uint8_t>(n, 0), palette},
          {RandomBytes(n, rng, 4), palette},
          {RandomBytes(n, rng), palette}};
}

// Pictures that compress well, each a little different.
std::vector<Picture> Gradients(size_t n, std::mt19937& rng) {
  std::vector<Picture> frames;
  for (size_t f = 0; f < 3; ++f) {
    Picture p{std::vector<uint8_t>(n), RandomBytes(768, rng)};
    for (size_t i = 0; i < n; ++i) p.pixels[i] = static_cast<uint8_t>(i / (97 + f));
    p.pixels[rng() % n] = 7;
    frames.push_back(p);
  }
  return frames;
}

std::vector<Picture> PaletteOnly(size_t n, std::mt19937& rng) {
  std::vector<Picture> frames{{RandomBytes(n, rng), RandomBytes(768, rng)}};
  Picture next = frames.back();
  next.palette[3 * 200 + 1] ^= 0x40;  // one entry
  frames.push_back(next);
  next.palette = RandomBytes(768, rng);  // every entry
  frames.push_back(next);
  frames.push_back(next);  // nothing at all
  return frames;
}

class FlicmakeTest : public ::testing::Test {
 protected:
  // Writes the pictures as DIR/f1.png, f2.png ... (numbered without leading zeros, so
  // that only an order by value keeps them in sequence) and returns DIR.
  std::string WritePictures(const std::string& name, uint32_t width, uint32_t height,
                            const std::vector<Picture>& frames) {
    const std::string folder = dir_.File(name);
    std::filesystem::create_directories(folder);
    for (size_t f = 0; f < frames.size(); ++f) {
      WriteBytes(folder + "/f" + std::to_string(f + 1) + ".png",
                 MakePng(width, height, 3, 8, frames[f].pixels, frames[f].palette));
    }
    return folder;
  }

  TempDir dir_;
};

TEST_F(FlicmakeTest, EveryFrameAndPaletteComesBack) {
  const struct {
    const char* name;
    const char* kind;
    uint32_t width, height;
    Sequence sequence;
  } cases[] = {
      {"RandomFlc", "--flc", 320, 200, RandomPictures},
      {"RandomFliOddSize", "--fli", 17, 3, RandomPictures},
      {"SmallChangesFli", "--fli", 320, 200, SmallChanges},
      {"SmallChangesFlcOddSize", "--flc", 251, 13, SmallChanges},
      {"FullChangesFlc", "--flc", 64, 64, FullChanges},
      {"GradientsFliLargest", "--fli", 255, 257, Gradients},
      {"OnePixelFlc", "--flc", 1, 1, FullChanges},
      {"PaletteOnlyFli", "--fli", 7, 5, PaletteOnly},
      {"PaletteOnlyFlc", "--flc", 7, 5, PaletteOnly},
  };
  std::mt19937 rng(1234);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Picture> frames = c.sequence(size_t{c.width} * c.height, rng);
    const std::string folder = WritePictures(c.name, c.width, c.height, frames);
    const std::string out = dir_.File(std::string(c.name) + ".flic");
    // Each frame keeps its own palette, and the largest picture its size.
    const authoring::Run made =
        Tool("flicmake", std::string(c.kind) + " --keep-palettes --scale none -o " + Quote(out) +
                             " " + Quote(folder));
    ASSERT_EQ(made.status, 0) << made.out;
    std::vector<std::string> expected;
    for (const Picture& p : frames) expected.push_back(Decoded(p));
    EXPECT_EQ(DumpedFrames(out), expected);
    const authoring::Run info = Tool("flicdump", "--info " + Quote(out));
    EXPECT_NE(info.out.find("warnings  0\n"), std::string::npos) << info.out;
  }
}

// The one frame after a first picture: what it changes, and the chunks it must become
// (flicdump --info --frames lists them with their sizes).
TEST_F(FlicmakeTest, SmallChangesBecomeSmallChunks) {
  std::mt19937 rng(99);
  const Picture first{RandomBytes(320 * 200, rng), RandomBytes(768, rng)};
  Picture pixel = first;
  pixel.pixels[123 * 320 + 45] ^= 1;
  Picture entry = first;
  entry.palette[3 * 9] ^= 0x80;
  Picture pairs = first;  // one row of the pattern 1 2 1 2 ...: a run of pixel pairs
  for (int x = 0; x < 320; ++x) pairs.pixels[50 * 320 + x] = static_cast<uint8_t>(1 + x % 2);
  const struct {
    const char* name;
    const char* kind;
    Picture second;
    std::string frame;  // flicdump's line for frame 2 from its size on
  } cases[] = {
      // first line, line count, packet count, skip, size, one pixel: 8 bytes of payload
      {"OnePixelFlc", "--flc", pixel, "30 bytes, 1 chunk(s): line-delta 14"},
      {"OnePixelFli", "--fli", pixel, "30 bytes, 1 chunk(s): line-delta 14"},
      // packet count, skip, count, one colour: 7 bytes of payload, and a pad byte that
      // makes the frame even
      {"OneEntryFlc", "--flc", entry, "30 bytes, 1 chunk(s): palette-8 13"},
      {"OneEntryFli", "--fli", entry, "30 bytes, 1 chunk(s): palette-6 13"},
      // FLC: skip rows, packet count, one run of 160 pairs in two packets: 14 bytes
      {"PairsFlc", "--flc", pairs, "36 bytes, 1 chunk(s): word-delta 20"},
      // FLI files keep to the FLI kinds: no word delta; the pairs cost a literal row
      {"PairsFli", "--fli", pairs, "bytes, 1 chunk(s): line-delta 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = WritePictures(c.name, 320, 200, {first, c.second});
    const std::string out = dir_.File(std::string(c.name) + ".flic");
    ASSERT_EQ(
        Tool("flicmake", std::string(c.kind) + " -o " + Quote(out) + " " + Quote(folder)).status,
        0);
    const std::string info = Tool("flicdump", "--info --frames " + Quote(out)).out;
    const size_t at = info.find("frame 2 at ");
    ASSERT_NE(at, std::string::npos) << info;
    const std::string line = info.substr(at, info.find('\n', at) - at);
    EXPECT_NE(line.find(c.frame), std::string::npos) << line;
  }
}

TEST_F(FlicmakeTest, PadsToTheLengthAsked) {
  std::mt19937 rng(5);
  const std::string folder = WritePictures("in", 32, 20, SmallChanges(32 * 20, rng));
  const std::string player = dir_.File("game/gameres/vkr.lib");
  const struct {
    const char* name;
    std::string args;
    std::string out;
    uint32_t length;  // 0: the animation's own
  } cases[] = {
      {"PlayersFileByDefault", "", player, ExpectedAnimationLength},
      {"PlayersFileNoPad", "--no-pad", player, 0},
      {"PadTo", "--pad-to 5000", dir_.File("a.flc"), 5000},
      {"OtherNamesNotPadded", "", dir_.File("b.flc"), 0},
  };
  const std::string plain = dir_.File("plain.flc");
  ASSERT_EQ(Tool("flicmake", "-o " + Quote(plain) + " " + Quote(folder)).status, 0);
  const std::vector<std::string> expected = DumpedFrames(plain);
  const size_t animation = ReadBytes(plain).size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(c.out);
    const authoring::Run made =
        Tool("flicmake", c.args + " -o " + Quote(c.out) + " " + Quote(folder));
    ASSERT_EQ(made.status, 0) << made.out;
    const std::vector<uint8_t> bytes = ReadBytes(c.out);
    EXPECT_EQ(bytes.size(), c.length != 0 ? c.length : animation);
    for (size_t i = animation; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(DumpedFrames(c.out), expected);
  }
  EXPECT_EQ(Tool("flicdump", "--check " + Quote(player)).status, 1);  // the unpadded one
  Tool("flicmake", "-o " + Quote(player) + " " + Quote(folder));
  EXPECT_EQ(Tool("flicdump", "--check " + Quote(player)).status, 0);
}

TEST_F(FlicmakeTest, RefusesAnAnimationLongerThanTheLength) {
  std::mt19937 rng(8);
  const std::string small = WritePictures("small", 32, 20, SmallChanges(32 * 20, rng));
  // Ten pictures of noise: each a copy of 64,000 bytes, more than the player's length.
  const std::string noise = WritePictures("noise", 320, 200, RandomPictures(320 * 200, rng));
  const std::string more = WritePictures("more", 320, 200, RandomPictures(320 * 200, rng));
  const struct {
    const char* name;
    std::string args;
    std::string out;
    std::string message;
  } cases[] = {
      {"PadTo", "--pad-to 500 " + Quote(small), dir_.File("a.flc"), "more than --pad-to 500"},
      {"PlayersLengthNoFit", "--no-fit " + Quote(noise) + " " + Quote(noise) + " " + Quote(more),
       dir_.File("gameres/vkr.lib"), "the 611,310 bytes the player accepts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const authoring::Run made = Tool("flicmake", "-o " + Quote(c.out) + " " + c.args);
    EXPECT_EQ(made.status, 1);
    EXPECT_NE(made.out.find(c.message), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("nothing was written"), std::string::npos) << made.out;
    EXPECT_FALSE(FileExists(c.out));
  }
}

// Pictures of other bit depths and colour types, raw frames, and shared palettes.
TEST_F(FlicmakeTest, TakesEveryIndexedInput) {
  std::mt19937 rng(77);
  const std::vector<uint8_t> shared = RandomBytes(768, rng);
  std::vector<uint8_t> shared6;
  for (uint8_t v : shared) shared6.push_back(static_cast<uint8_t>(v >> 2));
  WriteBytes(dir_.File("shared.png"), MakePng(1, 1, 3, 8, {0}, shared));
  WriteBytes(dir_.File("shared.pal"), shared6);

  const std::vector<uint8_t> pixels16 = RandomBytes(9 * 4, rng, 16);
  const std::vector<uint8_t> pixels2 = RandomBytes(9 * 4, rng, 2);
  const std::vector<uint8_t> pixels256 = RandomBytes(9 * 4, rng);
  const std::vector<uint8_t> palette16 = RandomBytes(48, rng);
  auto padded = [](std::vector<uint8_t> p) {
    p.resize(768, 0);
    return p;
  };
  const std::vector<uint8_t> raw1 = RandomBytes(9 * 4, rng), raw2 = RandomBytes(9 * 4, rng);
  const std::vector<uint8_t> rawPalette1 = RandomBytes(768, rng, 64),
                             rawPalette2 = RandomBytes(768, rng, 64);
  std::vector<uint8_t> rawFile = raw1;
  rawFile.insert(rawFile.end(), rawPalette1.begin(), rawPalette1.end());
  rawFile.insert(rawFile.end(), raw2.begin(), raw2.end());
  rawFile.insert(rawFile.end(), rawPalette2.begin(), rawPalette2.end());
  WriteBytes(dir_.File("two.raw"), rawFile);
  std::vector<uint8_t> indicesOnly = raw1;
  indicesOnly.insert(indicesOnly.end(), raw2.begin(), raw2.end());
  WriteBytes(dir_.File("indices.raw"), indicesOnly);

  auto sixBit = [](std::vector<uint8_t> p) {
    for (uint8_t& v : p) v = static_cast<uint8_t>(v >> 2);
    return p;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> png;  // written as in.png when not empty
    std::string args;
    std::vector<std::string> frames;
  } cases[] = {
      {"FourBitSixteenEntries",
       MakePng(9, 4, 3, 4, pixels16, palette16),
       "in.png",
       {Hash(pixels16) + " " + Hash(sixBit(padded(palette16)))}},
      {"OneBitTwoEntries",
       MakePng(9, 4, 3, 1, pixels2, {255, 0, 0, 0, 0, 255}),
       "in.png",
       {Hash(pixels2) + " " + Hash(padded({63, 0, 0, 0, 0, 63}))}},
      {"GreyWithPalettePng",
       MakePng(9, 4, 0, 8, pixels256, {}),
       "--palette shared.png in.png",
       {Hash(pixels256) + " " + Hash(shared6)}},
      {"PaletteRaw",
       MakePng(9, 4, 3, 8, pixels256, RandomBytes(768, rng)),
       "--palette shared.pal in.png",
       {Hash(pixels256) + " " + Hash(shared6)}},
      {"RawFrames",
       {},
       "--raw 9x4 --keep-palettes two.raw",
       {Hash(raw1) + " " + Hash(rawPalette1), Hash(raw2) + " " + Hash(rawPalette2)}},
      {"RawIndicesWithPalette",
       {},
       "--raw 9x4 --palette shared.pal indices.raw",
       {Hash(raw1) + " " + Hash(shared6), Hash(raw2) + " " + Hash(shared6)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.png.empty()) WriteBytes(dir_.File("in.png"), c.png);
    const authoring::Run made = authoring::Shell("cd " + Quote(dir_.path()) +
                                                 " && '" BIN_DIR "/flicmake' -o out.flc " + c.args);
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(DumpedFrames(dir_.File("out.flc")), c.frames);
  }
}

TEST_F(FlicmakeTest, RefusesWhatItCannotStore) {
  std::mt19937 rng(3);
  const std::vector<uint8_t> palette = RandomBytes(768, rng);
  WriteBytes(dir_.File("a.png"), MakePng(2, 2, 3, 8, RandomBytes(4, rng), palette));
  WriteBytes(dir_.File("b.png"), MakePng(3, 2, 3, 8, RandomBytes(6, rng), palette));
  WriteBytes(dir_.File("big.png"), MakePng(256, 256, 3, 8, RandomBytes(65536, rng), palette));
  WriteBytes(dir_.File("full.png"), MakePng(255, 257, 3, 8, RandomBytes(65535, rng), palette));
  WriteBytes(dir_.File("text.png"), std::vector<uint8_t>(100, 'x'));
  WriteBytes(dir_.File("odd.raw"), RandomBytes(2 * 2 + 768 + 1, rng, 64));
  std::vector<uint8_t> bright = RandomBytes(2 * 2 + 768, rng, 64);
  bright[2 * 2 + 5] = 64;
  WriteBytes(dir_.File("bright.raw"), bright);
  std::filesystem::create_directory(dir_.File("empty"));
  const struct {
    const char* name;
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"SizesDiffer", "a.png b.png", 1, "the first frame has 2 x 2"},
      {"PictureTooLargeUnscaled", "--scale none big.png", 1, "at most 65,535"},
      {"FrameTooLarge", "--scale none full.png", 1, "more than the player reads"},
      {"NotAPng", "text.png", 1, "not a PNG file"},
      {"MissingFile", "none.png", 1, "none.png"},
      {"EmptyFolder", "empty", 1, "no *.png files"},
      {"RawLengthOdd", "--raw 2x2 odd.raw", 1, "not a whole number of 772-byte frames"},
      {"RawPaletteAbove63", "--raw 2x2 bright.raw", 1, "6-bit values"},
      {"SpeedTooSlowForFli", "--fli --speed 4588 a.png", 2, "at most 4,587 ticks"},
      {"UnknownOption", "--fast a.png", 2, "unknown option --fast"},
      // Wrong values name the range the help gives.
      {"SpeedNegative", "--speed -5 a.png", 2, "--speed takes milliseconds from 0 to 65,535"},
      {"FpsNotANumber", "--fps abc a.png", 2, "--fps takes a number of frames a second from 0.01"},
      {"FpsZero", "--fps=0 a.png", 2, "from 0.01 to 100, not '0'"},
      {"ValueMissing", "a.png --speed", 2, "--speed needs a value"},
      {"ValueOfAFlag", "--fli=3 a.png", 2, "--fli takes no value"},
      // An output that is an input is refused before anything is read or written.
      {"OutputIsAnInput", "--raw 2x2 -o odd.raw odd.raw", 2, "odd.raw is also an input"},
      {"OutputIsAnInputByAnotherName", "--raw 2x2 -o ./odd.raw odd.raw", 2,
       "./odd.raw is also an input"},
  };
  const std::vector<uint8_t> oddRaw = ReadBytes(dir_.File("odd.raw"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const authoring::Run made = authoring::Shell("cd " + Quote(dir_.path()) +
                                                 " && '" BIN_DIR "/flicmake' -o out.flc " + c.args);
    EXPECT_EQ(made.status, c.status) << made.out;
    EXPECT_NE(made.out.find(c.message), std::string::npos) << made.out;
    // A wrong command line is followed by the usage.
    EXPECT_EQ(made.out.find("Usage: flicmake") != std::string::npos, c.status == 2) << made.out;
    EXPECT_FALSE(FileExists(dir_.File("out.flc")));
  }
  EXPECT_TRUE(ReadBytes(dir_.File("odd.raw")) == oddRaw);  // the input given as the output
  const authoring::Run noOutput = Tool("flicmake", Quote(dir_.File("a.png")));
  EXPECT_EQ(noOutput.status, 2);
  EXPECT_EQ(noOutput.out.rfind("flicmake: -o OUT is missing", 0), 0u) << noOutput.out;
}

// The speed comes from --fps, a video's rate, --speed or the default, and the summary
// says which, and the speed in flicdump's words: the longest period at most a frame's time. FLI
// speeds are whole ticks of 1/70 s: for 25 and 10 frames a second no tick count gives the period an
// FLC file takes, so a shorter one is taken, the frames are held to keep their time, and a note
// says so; at 15 both take 60 ms, shorter than a frame, and hold frames alike.
TEST_F(FlicmakeTest, SpeedsFollowTheRateAsked) {
  std::mt19937 rng(21);
  const std::string folder = WritePictures("in", 8, 8, SmallChanges(64, rng));  // 6 frames
  const struct {
    const char* name;
    std::string args;
    std::string speed;  // flicdump --info's line from "speed" on
    size_t frames;
    std::string rate;  // in the summary
    bool note;
  } cases[] = {
      {"FliAt25", "--fli --fps 25", "2 ticks of 1/70 s (28 ms): shown every 30 ms", 7,
       "at --fps 25 frames a second", true},
      {"FliAt15", "--fli --fps 15", "4 ticks of 1/70 s (57 ms): shown every 60 ms", 6,
       "at --fps 15", false},
      {"FliAt10", "--fli --fps 10", "6 ticks of 1/70 s (85 ms): shown every 90 ms", 6,
       "at --fps 10", true},
      {"FliAt12.5", "--fli --fps 12.5", "5 ticks of 1/70 s (71 ms): shown every 80 ms", 6,
       "at --fps 12.5", false},
      {"FlcAt25", "--flc --fps 25", "39 ms: shown every 40 ms", 6, "at --fps 25", false},
      {"FlcDefault", "--flc", "70 ms: shown every 80 ms", 6, "at the default speed, 70 ms", false},
      {"FlcSpeed", "--flc --speed=100", "100 ms: shown every 110 ms", 6, "at --speed 100", false},
      // (a picture every 50 s: the player waits 29.01 s at the longest, and holds each)
      {"FlcAt0.02", "--flc --fps 0.02", "29009 ms: shown every 29,010 ms", 10, "at --fps 0.02",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_.File(std::string(c.name) + ".flic");
    const authoring::Run made =
        Tool("flicmake", c.args + " -o " + Quote(out) + " " + Quote(folder));
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_NE(made.out.find(c.rate), std::string::npos) << made.out;
    EXPECT_EQ(made.out.find("note: no FLI speed") != std::string::npos, c.note) << made.out;
    const std::string info = Tool("flicdump", "--info " + Quote(out)).out;
    EXPECT_NE(info.find("speed     " + c.speed), std::string::npos) << info;
    EXPECT_NE(made.out.find("speed " + c.speed + ";"), std::string::npos) << made.out;
    EXPECT_EQ(DumpedFrames(out).size(), c.frames);
  }
}

// flicdump --png: each frame an 8-bit palette picture whose palette shows the 6 bits the
// VGA keeps as it shows them, (v << 2) | (v >> 4); flicmake takes it back exactly.
TEST_F(FlicmakeTest, PngExportShowsTheFrameAsTheVgaDoes) {
  const std::vector<uint8_t> pixels{0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 9, 255};  // 4 x 3
  // An FLI palette chunk of type 4 holds its components as they stand: 200 and 100 are
  // more than the DAC's 6 bits, which keep 8 and 36.
  const Bytes colours{0, 0, 0, 63, 63, 63, 1, 2, 3, 32, 16, 15, 200, 100, 62};
  FlicBuilder file(0xAF11, 4, 3, 2, 5);
  file.Frame(
          {Chunk{4, PalettePayload({{0, 5, colours}}), {}}, Chunk{16, Bytes().Append(pixels), {}}})
      .Frame({Chunk{13, {}, {}}});
  WriteBytes(dir_.File("known.fli"), file.bytes());

  const authoring::Run exported =
      Tool("flicdump", "--png " + Quote(dir_.File("png")) + " " + Quote(dir_.File("known.fli")));
  ASSERT_EQ(exported.status, 0) << exported.out;
  const std::vector<uint8_t> png = ReadBytes(dir_.File("png/frame0001.png"));
  EXPECT_EQ(authoring::PngChunkData(png, "IHDR"),
            (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 3, 8, 3, 0, 0, 0}));
  std::vector<uint8_t> shown{0, 0, 0, 255, 255, 255, 4, 8, 12, 130, 65, 60, 32, 146, 251};
  shown.resize(768, 0);
  EXPECT_EQ(authoring::PngChunkData(png, "PLTE"), shown);
  EXPECT_TRUE(FileExists(dir_.File("png/frame0002.png")));
  EXPECT_FALSE(FileExists(dir_.File("png/frame0003.png")));

  // Taken back, the pictures are the same and the palette is what the DAC kept.
  ASSERT_EQ(
      Tool("flicmake", "--fli -o " + Quote(dir_.File("again.fli")) + " " + Quote(dir_.File("png")))
          .status,
      0);
  std::vector<uint8_t> kept(colours.data());
  for (uint8_t& v : kept) v &= 0x3F;
  kept.resize(768, 0);
  EXPECT_EQ(DumpedFrames(dir_.File("again.fli")),
            (std::vector<std::string>{Hash(pixels) + " " + Hash(kept),
                                      Hash(std::vector<uint8_t>(12, 0)) + " " + Hash(kept)}));
}

}  // namespace
