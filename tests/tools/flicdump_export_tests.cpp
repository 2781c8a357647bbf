// flicdump --export: each format decoded back with FFmpeg (ffprobe, ffmpeg) and held
// against flicdump --png's pictures of the same file by tests/tools/flicdump_export_check.py:
// the pictures the player shows and the times it shows them at, every pixel for the GIF and
// the animated PNG, a PSNR bound for the videos; and what it refuses.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/flic_builder.h"
#include "tests/test_support.h"
#include "tests/tools/authoring_support.h"

namespace {

using authoring::Quote;
using authoring::Tool;

constexpr uint16_t Width = 48;

// 48 x height pixels in blocks of 3 x 3 of 160 indices from step on (modulo 256).
Chunk Blocks(unsigned step, uint16_t height) {
  Bytes pixels;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < Width; ++x)
      pixels.U8(static_cast<uint8_t>((x / 3 + y / 3 * 16 + step) % 160));
  }
  return Chunk{16, pixels, {}};
}

// A picture of few colours, each in two entries (1 and 161, ...), as editors leave a palette.
Chunk Few(uint16_t height) {
  Bytes pixels;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < Width; ++x)
      pixels.U8(static_cast<uint8_t>(x / 6 % 4 + 1 + y % 2 * 160));
  }
  return Chunk{16, pixels, {}};
}

// 256 entries of 6-bit values in smooth ramps, as pictures have them: red and blue across
// the rows of blocks, green along them (turned by turn); entries 160 to 255 the same as
// 0 to 95 (duplicate colours, as editors leave them).
Chunk Palette(unsigned turn) {
  Bytes colours;
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned k = i % 160;
    colours.U8(static_cast<uint8_t>(k * 63 / 159))
        .U8(static_cast<uint8_t>((k % 16 * 4 + turn) % 64))
        .U8(static_cast<uint8_t>(63 - k * 63 / 159));
  }
  return Chunk{11, PalettePayload({{0, 0, colours}}), {}};
}

// An FLI file of 5 ticks (a showing every 8 hundredths) whose first frame holds only the
// palette, so the player's first picture is frame 2; then pictures that move, a frame
// that changes only colours, a frame that changes nothing, and a picture of few colours
// that stand twice in the palette.
std::vector<uint8_t> Animation(uint16_t magic = 0xAF11, uint32_t speed = 5, uint16_t height = 30) {
  FlicBuilder f(magic, Width, height, 8, speed);
  f.Frame({Palette(0)})
      .Frame({Blocks(0, height)})
      .Frame({Blocks(1, height)})
      .Frame({Blocks(100, height)})
      .Frame({Palette(9)})
      .Frame({})
      .Frame({Blocks(40, height)})
      .Frame({Few(height)});
  return f.bytes();
}

class FlicdumpExport : public ::testing::Test {
 protected:
  std::string Check(const std::string& exported, const std::string& file, unsigned period,
                    const std::string& mode) {
    const std::string pictures = dir_.File("pictures");
    RunCommand("rm -rf " + Quote(pictures));
    EXPECT_EQ(Tool("flicdump", "--png " + Quote(pictures) + " " + Quote(file)).status, 0);
    const authoring::Run r = authoring::Shell(
        "/usr/bin/python3 '" SOURCE_DIR "/tests/tools/flicdump_export_check.py' " +
        Quote(exported) + " " + Quote(pictures) + " 2 " + std::to_string(period) + " " + mode);
    return r.status == 0 ? "" : r.out.empty() ? "the check failed" : r.out;
  }
  TempDir dir_;
};

TEST_F(FlicdumpExport, EachFormatHoldsThePlayersPicturesAtItsPacing) {
  const std::string file = dir_.File("a.fli");
  WriteBytes(file, Animation());
  const struct {
    std::string name, mode, encoder;
  } formats[] = {
      {"a.gif", "exact", "gif"},           {"a.apng", "exact", "apng"},
      {"a.PNG", "exact", "apng"},          {"a.mp4", "psnr=33", "libx264"},
      {"a.webm", "psnr=33", "libvpx-vp9"},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    const std::string out = dir_.File(f.name);
    const authoring::Run r = Tool("flicdump", "--export " + Quote(out) + " " + Quote(file));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string size = f.mode == "exact" ? "96 x 72" : "192 x 144";
    const std::string head = out + ": 7 frames of " + size + " (" + f.encoder + "), ";
    const std::string tail = " bytes: shown every 80 ms, the first twice as long, 0.64 s in all\n";
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(tail), r.out.size() - tail.size()) << r.out;
    EXPECT_EQ(Check(out, file, 8, f.mode), "");
  }
  // Another speed, and a height that comes out odd (27 rows: 64.8, so 65; doubled in a
  // video).
  const std::string other = dir_.File("other.flc");
  WriteBytes(other, Animation(0xAF12, 39, 27));
  for (const auto& [name, mode, rows] :
       {std::tuple<std::string, std::string, std::string>{"other.gif", "exact", "96 x 65"},
        {"other.mp4", "psnr=33", "192 x 130"}}) {
    SCOPED_TRACE(name);
    const std::string out = dir_.File(name);
    const authoring::Run r = Tool("flicdump", "-e " + Quote(out) + " " + Quote(other));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" frames of " + rows + " "), std::string::npos) << r.out;
    EXPECT_EQ(Check(out, other, 4, mode), "");
  }
}

// What it refuses: a name of another kind (status 2), an output it cannot write, before
// the work, and a file without a picture; nothing is written then, and an existing output
// stays whole when the disk is full.
TEST_F(FlicdumpExport, RefusesWhatItCannotMakeAndLeavesNothingHalfWritten) {
  const std::string file = dir_.File("a.fli");
  WriteBytes(file, Animation());
  const authoring::Run avi =
      Tool("flicdump", "--export " + Quote(dir_.File("a.avi")) + " " + Quote(file));
  EXPECT_EQ(avi.status, 2);
  EXPECT_EQ(avi.out.substr(0, avi.out.find('\n')),
            "flicdump: --export takes a name ending in .gif, .apng, .png, .mp4 or .webm, not " +
                dir_.File("a.avi"));
  const authoring::Run through =
      Tool("flicdump", "--export " + Quote(file + "/a.gif") + " " + Quote(file));
  EXPECT_EQ(through.status, 1) << through.out;
  EXPECT_EQ(through.out.rfind("flicdump: " + file + "/a.gif: ", 0), 0u) << through.out;

  FlicBuilder dark(0xAF12, Width, 30, 2, 70);
  dark.Frame({Palette(0)}).Frame({Chunk{13, {}, {}}});
  WriteBytes(dir_.File("dark.flc"), dark.bytes());
  const authoring::Run none = Tool(
      "flicdump", "--export " + Quote(dir_.File("dark.gif")) + " " + Quote(dir_.File("dark.flc")));
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "flicdump: " + dir_.File("dark.flc") +
                          ": no frame it reads holds a picture (a byte-run, copy or delta "
                          "chunk): there is nothing to show\n");
  EXPECT_FALSE(FileExists(dir_.File("dark.gif")));

  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string small = dir_.File("small");
  ::mkdir(small.c_str(), 0755);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs here";
  WriteBytes(small + "/sample.gif", {1, 2, 3});
  const authoring::Run full = Tool(
      "flicdump", "--export " + Quote(small + "/sample.gif") + " '" SOURCE_DIR "/gameres/vkr.lib'");
  const std::vector<uint8_t> kept = ReadBytes(small + "/sample.gif");
  const std::string left = RunCommand("ls -A " + Quote(small)).out;
  umount(small.c_str());
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.out.rfind("flicdump: " + small + "/sample.gif: ", 0), 0u) << full.out;
  EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(left, "sample.gif\n");
}

}  // namespace
