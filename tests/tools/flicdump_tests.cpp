// flicdump run as a program on small files: its lines, the hashes of pictures known in
// advance, the palette scaling it chooses by the magic, and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fnv1a.h"
#include "tests/flic_builder.h"
#include "tests/test_support.h"

namespace {

using Result = CommandResult;

Result RunFlicdump(const std::string& args) {
  const Result r = RunCommand(std::string(BIN_DIR) + "/flicdump " + args + " 2>/dev/null");
  EXPECT_NE(r.status, -1) << "flicdump did not run to its end";
  return r;
}

std::string Hash(const std::vector<uint8_t>& bytes) {
  return HashHex(Fnv1a64(bytes.data(), bytes.size()));
}

class FlicdumpTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.File(name);
    WriteBytes(path, bytes);
    return "'" + path + "'";
  }
  TempDir dir_;
};

TEST_F(FlicdumpTest, FliFramesAndPalettesAsStored) {
  const std::vector<uint8_t> colours =
      Ramp(768, 5).data();  // components above 63: not scaled for FLI
  const std::vector<uint8_t> pixels = Ramp(6 * 3, 11).data();
  FlicBuilder file(0xAF11, 6, 3, 2, 5);
  file.Frame({Chunk{11, PalettePayload({{0, 0, Bytes().Append(colours)}}), {}},
              Chunk{16, Bytes().Append(pixels), {}}})
      .Frame({Chunk{13, {}, {}}})
      .Frame({Chunk{16, Bytes().Fill(18, 1), {}}});  // a ring frame beyond the count
  const std::string path = Write("a.fli", file.bytes());

  const Result r = RunFlicdump(path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 " + Hash(pixels) + " " + Hash(colours) + "\n" +  //
                       "2 " + Hash(std::vector<uint8_t>(18, 0)) + " " + Hash(colours) + "\n" +
                       "end 2\n");
}

TEST_F(FlicdumpTest, FlcPaletteIsScaledDown) {
  const std::vector<uint8_t> colours = Ramp(768, 5).data();
  std::vector<uint8_t> scaled;
  for (uint8_t v : colours) scaled.push_back(static_cast<uint8_t>(v >> 2));
  FlicBuilder file(0xAF12, 4, 2, 1, 66);
  file.Frame({Chunk{4, PalettePayload({{0, 0, Bytes().Append(colours)}}), {}},
              Chunk{15, Bytes{1, 4, 9, 2, 0xFE, 1, 2, 2, 7}, {}}});
  const std::string path = Write("a.flc", file.bytes());

  const Result r = RunFlicdump(path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 " + Hash({9, 9, 9, 9, 1, 2, 7, 7}) + " " + Hash(scaled) + "\nend 1\n");
}

TEST_F(FlicdumpTest, BenchEndsWithFramesPerSecond) {
  FlicBuilder file(0xAF12, 4, 2, 2, 66);
  file.Frame({Chunk{16, Bytes().Fill(8, 1), {}}}).Frame({Chunk{13, {}, {}}});
  const Result r = RunFlicdump("--bench 3 " + Write("b.flc", file.bytes()));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("frames 6 "), std::string::npos) << r.out;
  const size_t last = r.out.rfind("fps ");
  ASSERT_NE(last, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\n', last), r.out.size() - 1) << r.out;
}

TEST_F(FlicdumpTest, RefusesWhatIsNoFlic) {
  std::vector<uint8_t> shortHeader = FlicBuilder(0xAF12, 4, 2, 1, 0).bytes();
  shortHeader.resize(127);
  const struct {
    const char* name;
    std::string arg;
  } cases[] = {
      {"ZeroHeader", Write("zero.fli", std::vector<uint8_t>(128, 0))},
      {"TextFile", Write("text.txt", std::vector<uint8_t>(600, 'x'))},
      {"ShortHeader", Write("short.flc", shortHeader)},
      {"EmptyFile", Write("empty.flc", {})},
      {"NoSuchFile", "'" + dir_.File("missing.fli") + "'"},
      {"NoPicture", Write("zero-size.flc", FlicBuilder(0xAF12, 0, 0, 1, 0).bytes())},
  };
  for (const auto& c : cases) {
    const Result r = RunFlicdump(c.arg);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

}  // namespace
