// flicdump --check and --info on files made byte by byte: whether the player plays them
// (the status), why not, and the warnings where this reader reads a file otherwise than
// readers that go by the chunk sizes. Most files are padded with zeros to the length the
// player accepts, so that only the fault under test stands in the way.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/flic_builder.h"
#include "tests/test_support.h"
#include "tests/tools/authoring_support.h"

namespace {

using authoring::Quote;
using authoring::Tool;

constexpr uint16_t Fli = 0xAF11;
constexpr uint16_t Flc = 0xAF12;

std::vector<uint8_t> Padded(const FlicBuilder& file, long change = 0) {
  std::vector<uint8_t> bytes = file.bytes();
  bytes.resize(static_cast<size_t>(static_cast<long>(ExpectedAnimationLength) + change), 0);
  return bytes;
}

// A 4 x 2 picture and a palette of one entry.
Chunk Picture(uint8_t v = 1) { return Chunk{16, Bytes().Fill(8, v), {}}; }
Chunk Colour(uint16_t type = 4, uint8_t v = 40) {
  return Chunk{type, PalettePayload({{0, 1, Bytes{v, v, v}}}), {}};
}
// One pixel of row 1 set: first line 1, one line, one packet (skip 2, one pixel).
Chunk LineDelta() { return Chunk{12, Bytes().U16(1).U16(1).U8(1).U8(2).U8(1).U8(9), {}}; }

FlicBuilder Clean() {
  FlicBuilder f(Flc, 4, 2, 2, 70);
  f.Frame({Colour(), Picture()}).Frame({LineDelta()});
  return f;
}

struct Case {
  std::string name;
  std::vector<uint8_t> file;
  int status;                        // of --check: 0 when the player plays it
  std::vector<std::string> phrases;  // in both --check's and --info's output
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"Clean", Padded(Clean()), 0, {}});
  cases.push_back({"OneByteLong", Padded(Clean(), 1), 1, {"1 too many"}});
  cases.push_back({"OneByteShort", Padded(Clean(), -1), 1, {"1 too few"}});

  // A palette chunk with 4 bytes of padding, then a picture chunk: the reader takes the
  // padding and the picture's size field as the next header (size 0) and runs out.
  Chunk padded = Colour();
  padded.payload.Fill(4, 0);
  FlicBuilder insideChunk(Flc, 4, 2, 2, 70);
  insideChunk.Frame({Colour(), Picture()}).Frame({padded, Picture(2)});
  cases.push_back(
      {"PaddingInsideAChunk",
       Padded(insideChunk),
       1,
       {"frame 2, chunk 1 (palette-8, type 4, at offset 187): its size is 17 bytes, its "
        "decoder read 13: 4 bytes of padding inside the chunk",
        "frame 2 is not decoded completely: frame 2, chunk 2"}});

  // The same in the last chunk of a frame: nothing follows, so nothing is misread.
  Chunk run = Chunk{15, Bytes{1, 4, 5, 1, 0xFC, 1, 2, 3, 4}, {}};
  run.payload.Fill(3, 0);
  FlicBuilder insideLast(Flc, 4, 2, 1, 70);
  insideLast.Frame({Colour(), run});
  cases.push_back(
      {"PaddingInsideTheLastChunk",
       Padded(insideLast),
       0,
       {"its size is 18 bytes, its decoder read 15: 3 bytes of padding inside the chunk",
        "frame 1: 3 bytes of its data are left after its chunks"}});

  // Size fields below what the decoder reads: this reader still finds the next chunk.
  Chunk small = Colour();
  small.size = 6 + 3;
  FlicBuilder smallSize(Flc, 4, 2, 1, 70);
  smallSize.Frame({small, Picture()});
  cases.push_back({"SizeBelowWhatWasRead",
                   Padded(smallSize),
                   0,
                   {"its size is 9 bytes, its decoder read 13: this reader finds the next chunk 4 "
                    "bytes later than readers that skip by the size"}});

  FlicBuilder type11(Flc, 4, 2, 1, 70);
  type11.Frame({Colour(11), Picture()});
  cases.push_back({"FlcWithSixBitPalette",
                   Padded(type11),
                   0,
                   {"FLC file with 1 palette chunk(s) of type 11", "four times too dark"}});

  FlicBuilder type4(Fli, 4, 2, 1, 5);
  type4.Frame({Colour(4, 200), Picture()});
  cases.push_back(
      {"FliWithEightBitPalette",
       Padded(type4),
       0,
       {"FLI file with 1 palette chunk(s) of type 4", "frame 1 leaves palette values above 63"}});

  // The last frame names more bytes than the file has left: frames of a skipped chunk
  // fill the file up to it.
  FlicBuilder truncated(Flc, 4, 2, 0, 70);
  truncated.Frame({Colour(), Picture()});
  uint16_t frames = 1;
  for (; ExpectedAnimationLength - truncated.bytes().size() > 60000; ++frames) {
    truncated.Frame({Chunk{31, Bytes().Fill(50000, 0), {}}});
  }
  const uint32_t left = ExpectedAnimationLength - static_cast<uint32_t>(truncated.bytes().size());
  truncated.FrameRaw(left + 1, 0xF1FA, 1, Picture().Encode());
  std::vector<uint8_t> truncatedBytes = Padded(truncated);
  truncatedBytes[6] = static_cast<uint8_t>(frames + 1);
  cases.push_back({"TruncatedLastFrame",
                   truncatedBytes,
                   1,
                   {"frame " + std::to_string(frames + 1) + " of " + std::to_string(frames + 1) +
                        " at offset " + std::to_string(ExpectedAnimationLength - left) +
                        " runs past the end of the file: its size is " + std::to_string(left + 1) +
                        " bytes, only " + std::to_string(left) + " bytes are left",
                    "the reader stops there and it is not played"}});

  // A third frame that turns the second picture back into the first.
  FlicBuilder ring(Flc, 4, 2, 2, 70);
  ring.Frame({Colour(), Picture(1)}).Frame({Picture(2)}).Frame({Picture(1)});
  cases.push_back({"RingFrame",
                   Padded(ring),
                   0,
                   {"1 frame(s) after the header's 2 are never read (the first is a ring frame"}});

  FlicBuilder insideFrame(Flc, 4, 2, 1, 70);
  insideFrame.FrameRaw(16 + 13 + 14 + 5, 0xF1FA, 2,
                       Colour().Encode().Append(Picture().Encode()).Append(Bytes().Fill(5, 0)));
  cases.push_back({"PaddingInsideAFrame",
                   Padded(insideFrame),
                   0,
                   {"frame 1: 5 bytes of its data are left after its chunks (padding inside the "
                    "frame)"}});

  FlicBuilder large(Flc, 4, 2, 2, 70);
  large.Frame({Colour(), Picture()}).Frame({Chunk{16, Bytes().Fill(65535 - 6, 3), {}}});
  cases.push_back(
      {"FrameDataTooLarge", Padded(large), 1, {"holds 65,535 bytes of data", "at most 65,534"}});

  FlicBuilder noPicture(Flc, 4, 2, 2, 70);
  noPicture.Frame({Colour()}).Frame({Chunk{13, {}, {}}});
  cases.push_back({"NoPicture", Padded(noPicture), 1, {"the player shows nothing"}});

  FlicBuilder wide(Flc, 256, 256, 1, 70);
  wide.Frame({Colour(), Picture()});
  cases.push_back({"PictureTooLarge", Padded(wide), 1, {"a frame buffer of 65,536 bytes"}});

  FlicBuilder late(Flc, 4, 2, 2, 70);
  late.Frame({Colour()}).Frame({Picture()});
  cases.push_back({"FirstPictureInFrameTwo", Padded(late), 0, {"frame 1 holds no picture"}});

  FlicBuilder fewerChunks(Flc, 4, 2, 1, 70);
  fewerChunks.Frame({Colour(), Picture()}, 0xF1FA, std::nullopt, 3);
  cases.push_back({"MoreChunksThanItsDataHolds",
                   Padded(fewerChunks),
                   0,
                   {"frame 1 names 3 chunks, but its data ends after chunk 2: the reader stops "
                    "the frame there"}});
  return cases;
}

TEST(FlicdumpCheck, SaysWhetherThePlayerPlaysAFileAndWhy) {
  TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name + ".flc");
    WriteBytes(path, c.file);
    const authoring::Run check = Tool("flicdump", "--check " + Quote(path));
    const authoring::Run info = Tool("flicdump", "--info " + Quote(path));
    EXPECT_EQ(check.status, c.status) << check.out;
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(
        check.out.find(c.status == 0 ? ": the player plays it" : ": the player will not play it:"),
        path.size())
        << check.out;
    EXPECT_NE(
        info.out.find(c.status == 0 ? "\nplayer    plays it\n" : "\nplayer    will not play it: "),
        std::string::npos)
        << info.out;
    for (const std::string& phrase : c.phrases) {
      EXPECT_NE(check.out.find(phrase), std::string::npos) << phrase << "\n" << check.out;
      EXPECT_NE(info.out.find(phrase), std::string::npos) << phrase << "\n" << info.out;
    }
    if (c.phrases.empty()) {
      EXPECT_NE(info.out.find("\nwarnings  0\n"), std::string::npos) << info.out;
    }
  }
}

// The speed in one wording for --info and --check: the header's value and the period at
// which the player shows the frames, with its longest wait.
TEST(FlicdumpInfo, SaysTheSpeedAndThePeriodThePlayerShowsFramesAt) {
  TempDir dir;
  const struct {
    uint16_t magic;
    uint32_t speed;
    std::string words;
  } cases[] = {
      {Flc, 70, "70 ms: shown every 80 ms"},
      {Flc, 39, "39 ms: shown every 40 ms"},
      {Flc, 0, "0 ms: shown every 10 ms"},
      {Flc, 29009, "29009 ms: shown every 29,010 ms"},
      {Flc, 29010, "29010 ms: shown every 29,010 ms, the longest the player waits"},
      {Flc, 50000, "50000 ms: shown every 29,010 ms, the longest the player waits"},
      {Flc, 0x10046, "70 ms (the header's 65,606, its low 16 bits): shown every 80 ms"},
      {Fli, 5, "5 ticks of 1/70 s (71 ms): shown every 80 ms"},
      {Fli, 1, "1 tick of 1/70 s (14 ms): shown every 20 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    FlicBuilder f(c.magic, 4, 2, 1, c.speed);
    f.Frame({Colour(c.magic == Flc ? 4 : 11), Picture()});
    const std::string path = dir.File("speed.flc");
    WriteBytes(path, Padded(f));
    const std::string info = Tool("flicdump", "--info " + Quote(path)).out;
    EXPECT_NE(info.find("\nspeed     " + c.words + "\n"), std::string::npos) << info;
    const authoring::Run check = Tool("flicdump", "--check " + Quote(path));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find(" bytes; speed " + c.words + "\n"), std::string::npos) << check.out;
  }
}

// --info --json holds what --info --frames and the listing's stderr say, figure for figure
// (the script reads the JSON with python3's own parser), on every file of the --check
// cases and on files that stop early, lose chunks, end in a ring frame or are FLI files.
TEST(FlicdumpInfo, JsonSaysWhatTheTextSays) {
  TempDir dir;
  std::vector<Case> cases = Cases();
  FlicBuilder ring(Fli, 4, 2, 2, 5);
  ring.Frame({Colour(11), Picture()}).Frame({Picture(2)}).Frame({Picture()});
  cases.push_back({"RingFrame", ring.bytes(), 1, {}});
  FlicBuilder cut(Flc, 4, 2, 3, 70);
  cut.Frame({Colour(), Picture()}).FrameRaw(16 + 14 + 20, 0xF1FA, 1, Picture(2).Encode());
  cases.push_back({"LastFrameCut", cut.bytes(), 1, {}});
  FlicBuilder many(Flc, 4, 2, 1, 70);
  many.Frame({Colour(), Picture()}, 0xF1FA, std::nullopt, 65535);
  cases.push_back({"ManyChunksNamed", many.bytes(), 1, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name + ".flc");
    WriteBytes(path, c.file);
    const std::string flicdump = "'" BIN_DIR "/flicdump' ";
    // The listing of a file whose picture the player cannot hold is a refusal, no loss.
    const CommandResult made = RunCommand(
        flicdump + "--info --json " + Quote(path) + " > " + Quote(dir.File("json")) + " && " +
        flicdump + "--info --frames " + Quote(path) + " > " + Quote(dir.File("info")) + " && { " +
        flicdump + Quote(path) + " 2> " + Quote(dir.File("losses")) + " >/dev/null || : > " +
        Quote(dir.File("losses")) + "; }");
    ASSERT_EQ(made.status, 0);
    const authoring::Run checked = authoring::Shell(
        "/usr/bin/python3 '" SOURCE_DIR "/tests/tools/flicdump_json_check.py' " + Quote(dir.File("json")) +
        " " + Quote(dir.File("info")) + " " + Quote(dir.File("losses")));
    EXPECT_EQ(checked.status, 0) << checked.out;
  }
  // A name that is no UTF-8 comes out as JSON all the same.
  const std::string odd = dir.File("\xff.flc");
  WriteBytes(odd, Padded(Clean()));
  const authoring::Run named = authoring::Shell(
      "'" BIN_DIR "/flicdump' --info --json " + Quote(odd) +
      " | /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)[\"file\"][-5:])'");
  EXPECT_EQ(named.out, "\xef\xbf\xbd.flc\n");
}

// --info --frames: one line per frame with where it lies, its size and its chunks.
TEST(FlicdumpInfo, ListsEveryFrameWithItsChunks) {
  TempDir dir;
  FlicBuilder file(Flc, 4, 2, 2, 70);
  file.Prefix(20)
      .Frame({Colour(), Picture()})
      .Frame({LineDelta(), Chunk{31, Bytes().Fill(3, 7), {}}});
  const std::string path = dir.File("a.flc");
  file.WriteTo(path);
  const std::string out = Tool("flicdump", "--info --frames " + Quote(path)).out;
  for (const char* line : {
           "\nframes    2 in the header, 2 decoded; the first picture in frame 1\n",
           "\nchunks    palette-8 1 (type 4), line-delta 1 (type 12), copy 1 (type 16), skipped 1 "
           "(type 31)\n",
           "\nafter     nothing: the last frame ends the file\n",
           "\nframe 1 at 148: 43 bytes, 2 chunk(s): palette-8 13, copy 14\n",
           "\nframe 2 at 191: 39 bytes, 2 chunk(s): line-delta 14, skipped 9\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
}

// A prefix chunk whose skip runs to the end of the file, past it, or past 2^31 - 1: the
// table refuses the seek (held in extended memory: any seek to the end or beyond; read
// from disk: beyond 2^31 - 1) and the reader reads on right after the chunk's header, or
// the seek is taken and it finds no frame. The analysis follows it either way, and all
// 65,535 frames of a file that has them: --info reports (0), --check answers (0 or 1).
TEST(FlicdumpCheck, FollowsTheReaderAfterARefusedSeekAndToTheLastCountableFrame) {
  TempDir dir;
  struct File {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<File> cases;
  for (const auto& [name, extra] : {std::pair<const char*, uint32_t>{"PrefixToTheEnd", 0},
                                    {"PrefixPastTheEnd", 100},
                                    {"PrefixPast2GB", 0x7FFFFFFF - 32}}) {
    FlicBuilder f(Flc, 4, 2, 3, 70);
    // The prefix's body: 32 bytes, the first 16 of them a frame header without data.
    f.Frame({Colour(), Picture()}).Prefix(48 + extra, Bytes().Fill(32, 0));
    cases.push_back({name, f.bytes()});
  }
  FlicBuilder all(Flc, 4, 2, 0xFFFF, 70);
  all.Frame({Colour(), Picture()});
  for (int i = 1; i < 0xFFFF; ++i) all.FrameRaw(16, 0xF1FA, 0, {});
  cases.push_back({"AllFrames", all.bytes()});

  for (const File& c : cases) {
    const std::string path = dir.File(c.name + ".flc");
    WriteBytes(path, c.bytes);
    for (const char* xms : {"", "VGA_XMS=off "}) {
      SCOPED_TRACE(c.name + " " + xms);
      const authoring::Run info =
          authoring::Shell(std::string(xms) + "'" BIN_DIR "/flicdump' --info " + Quote(path));
      const authoring::Run check =
          authoring::Shell(std::string(xms) + "'" BIN_DIR "/flicdump' --check " + Quote(path));
      EXPECT_EQ(info.status, 0) << info.out;
      EXPECT_EQ(check.status, 1) << check.out;  // not of the player's length
      EXPECT_EQ(check.out.find("internal error"), std::string::npos) << check.out;
      if (c.name == "AllFrames") {
        EXPECT_NE(info.out.find("\nframes    65535 in the header, 65535 decoded"),
                  std::string::npos);
      }
      // Where the table refuses the seek, the reader goes on to a frame of no data in the
      // prefix's body; where it takes it, the reader finds no frame there.
      const bool refused = c.name == "PrefixPast2GB" || (c.name != "AllFrames" && *xms == '\0');
      if (c.name != "AllFrames") {
        EXPECT_EQ(info.out.find("refuses the reader's seek") != std::string::npos, refused)
            << info.out;
        const CommandResult dumped =
            RunCommand(std::string(xms) + "'" BIN_DIR "/flicdump' " + Quote(path) + " 2>/dev/null");
        const std::string last = refused ? "end 3\n" : "end 1\n";
        EXPECT_EQ(dumped.out.substr(dumped.out.size() - last.size()), last) << dumped.out;
      }
    }
  }
}

// Where the reader loses a frame or the chunks of one, the listing and --png say so on
// stderr, one line for each frame: which, and why; --check tells each once too, among its
// reasons on stdout or else on stderr, never on both (a terminal would show it twice).
// Padding after a frame's last chunk (such as the byte that makes a frame's length even)
// and padding inside the last chunk lose nothing, and give no line.
TEST(FlicdumpLosses, OneLineOnStderrForEachFrameTheReaderLoses) {
  TempDir dir;
  // Ten frames, the last of which runs past the end of the file, as some exporters
  // write them: the reader decodes nine.
  FlicBuilder lastFrame(Flc, 4, 2, 10, 70);
  lastFrame.Frame({Colour(), Picture()});
  for (uint8_t i = 2; i < 10; ++i) lastFrame.Frame({Picture(i)});
  const size_t lastAt = lastFrame.bytes().size();
  lastFrame.FrameRaw(16 + 14 + 20, 0xF1FA, 1, Picture(10).Encode());

  Chunk padded = Colour();
  padded.payload.Fill(4, 0);
  FlicBuilder insideChunks(Flc, 4, 2, 3, 70);
  insideChunks.Frame({Colour(), Picture()}).Frame({padded, Picture(2)}).Frame({padded, Picture(3)});

  FlicBuilder fewerChunks(Flc, 4, 2, 1, 70);
  fewerChunks.Frame({Colour(), Picture()}, 0xF1FA, std::nullopt, 3);
  // A count of 65,535 with two chunks, and 3 bytes after them that hold no chunk header.
  FlicBuilder manyFewer(Flc, 4, 2, 1, 70);
  const Bytes two = Colour().Encode().Append(Picture().Encode());
  manyFewer.FrameRaw(static_cast<uint32_t>(16 + two.size() + 3), 0xF1FA, 65535,
                     Bytes(two).Fill(3, 0));
  FlicBuilder noChunk(Flc, 4, 2, 2, 70);
  noChunk.Frame({Colour(), Picture()}).FrameRaw(16 + 4, 0xF1FA, 2, Bytes().Fill(4, 0));

  FlicBuilder evenFrames(Flc, 4, 2, 2, 70);
  evenFrames
      .FrameRaw(16 + 13 + 14 + 1, 0xF1FA, 2, Colour().Encode().Append(Picture().Encode()).U8(0))
      .FrameRaw(16 + 14 + 1, 0xF1FA, 1, Picture(2).Encode().U8(0));
  Chunk lastPadded = Picture();
  lastPadded.payload.Fill(3, 0);
  FlicBuilder insideLast(Flc, 4, 2, 1, 70);
  insideLast.Frame({Colour(), lastPadded});

  const struct {
    std::string name;
    std::vector<uint8_t> file;
    std::vector<std::string> lines;  // the start of each line after "flicdump: PATH: "
    unsigned decoded;
  } cases[] = {
      {"LastFrameRunsPastTheEnd",
       lastFrame.bytes(),
       {"frame 10 of 10 at offset " + std::to_string(lastAt) +
        " runs past the end of the file: its size is 50 bytes, only 30 bytes are left"},
       9},
      {"PaddingInsideChunks",
       insideChunks.bytes(),
       {"frame 2, chunk 1 (palette-8, type 4, at offset 187): its size is 17 bytes, its decoder "
        "read 13: the reader takes the 4 bytes of padding inside it as the start of the next "
        "chunk, so the chunk after it is misread",
        "frame 3, chunk 1 (palette-8, type 4, at offset 234): its size is 17 bytes"},
       3},
      {"MoreChunksThanItsDataHolds",
       fewerChunks.bytes(),
       {"frame 1 names 3 chunks, but its data ends after chunk 2: the reader stops the frame "
        "there"},
       1},
      {"FarMoreChunksThanItsDataHolds",
       manyFewer.bytes(),
       {"frame 1 names 65535 chunks, but its data ends after chunk 2 (3 bytes more, too few for "
        "a chunk header): the reader stops the frame there"},
       1},
      {"NoChunkInItsData",
       noChunk.bytes(),
       {"frame 2 names 2 chunks, but its data holds no chunk (4 bytes, too few for a chunk "
        "header): the reader stops the frame there"},
       2},
      {"EvenFrames", evenFrames.bytes(), {}, 2},
      {"PaddingInsideTheLastChunk", insideLast.bytes(), {}, 1},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File(c.name + ".flc");
    WriteBytes(path, c.file);
    const std::vector<std::string> modes = {"", "--png '" + dir.File("pictures") + "' ",
                                            "--check "};
    for (const std::string& mode : modes) {
      SCOPED_TRACE(c.name + " " + mode);
      const std::string command = "'" BIN_DIR "/flicdump' " + mode + Quote(path);
      if (mode == "--check ") {
        const std::string all = authoring::Shell(command).out;
        for (const std::string& line : c.lines) {
          const size_t at = all.find(line);
          ASSERT_NE(at, std::string::npos) << all;
          EXPECT_EQ(all.find(line, at + 1), std::string::npos) << "twice: " << all;
        }
        continue;
      }
      std::istringstream err(authoring::Errors(command).out);
      std::vector<std::string> lines;
      for (std::string line; std::getline(err, line);) lines.push_back(line);
      ASSERT_EQ(lines.size(), c.lines.size()) << authoring::Errors(command).out;
      for (size_t i = 0; i < lines.size(); ++i) {
        const std::string head = "flicdump: " + path + ": " + c.lines[i];
        EXPECT_EQ(lines[i].compare(0, head.size(), head), 0) << lines[i];
      }
      const std::string out = RunCommand(command + " 2>/dev/null").out;
      EXPECT_NE(out.find("end " + std::to_string(c.decoded) + "\n"), std::string::npos) << out;
    }
  }
}

// --info gives the warnings of one kind about many frames in one line: how many frames,
// the first few numbers, how many more, and the first warning in full.
TEST(FlicdumpInfo, GroupsWarningsOfOneKind) {
  TempDir dir;
  FlicBuilder file(Flc, 4, 2, 13, 70);
  file.Frame({Colour(), Picture()});
  for (uint8_t i = 1; i <= 12; ++i) {
    file.FrameRaw(16 + 14 + 3, 0xF1FA, 1, Picture(i).Encode().Fill(3, 0));
  }
  const std::string path = dir.File("a.flc");
  file.WriteTo(path);
  const std::string out = Tool("flicdump", "--info " + Quote(path)).out;
  EXPECT_NE(out.find("\nwarnings  12, those of one kind in one line\nwarning: 12 frames have "
                     "padding after their last chunk: frames 2, 3, 4, 5, 6 and 7 more; the first: "
                     "frame 2: 3 bytes of its data are left after its chunks"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("\nwarning: ", out.find("\nwarning: ") + 1), std::string::npos) << out;
}

}  // namespace
