// flicdump run as a program on small files: its lines, the hashes of pictures known in
// advance, the palette scaling it chooses by the magic, its refusals, standard input; and
// the command-line conventions of the tools.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hosted/fnv1a.h"
#include "tests/flic_builder.h"
#include "tests/test_support.h"
#include "tests/tools/authoring_support.h"

namespace {

using authoring::Quote;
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

// The tools in every mode.
struct Invocation {
  std::string tool, mode;
};
std::vector<Invocation> EveryMode(const std::string& pictures) {
  return {{"flicdump", ""},         {"flicdump", "--png '" + pictures + "' "},
          {"flicdump", "--info "},  {"flicdump", "--info --frames "},
          {"flicdump", "--check "}, {"flicdump", "--bench 2 "},
          {"flicview", "--once "}};
}

std::string Command(const std::string& program, const Invocation& i, const std::string& path) {
  return "SDL_VIDEODRIVER=dummy timeout 10 " + program + " " + i.mode + Quote(path) + " </dev/null";
}

// Every tool in every mode, on every kind of file it cannot take: one line on stderr that
// names the file and the reason, nothing on stdout, status 1 (and no folder of pictures
// made).
TEST_F(FlicdumpTest, ToolsRefuseWhatTheyCannotReadInEveryModeWithTheReason) {
  std::vector<authoring::BadInput> inputs = authoring::BadInputs(dir_);
  inputs.push_back(
      {"NoPicture", dir_.File("zero-size.flc"), "no frame buffer for a picture of 0 x 0 pixels"});
  WriteBytes(inputs.back().path, FlicBuilder(0xAF12, 0, 0, 1, 0).bytes());
  const std::string pictures = dir_.File("pictures");
  for (const Invocation& i : EveryMode(pictures)) {
    for (const authoring::BadInput& input : inputs) {
      // --info and --check describe a file whose picture the player cannot hold.
      if (input.name == "NoPicture" && (i.mode == "--check " || i.mode.rfind("--info", 0) == 0)) {
        continue;
      }
      SCOPED_TRACE(i.tool + " " + i.mode + input.name);
      const authoring::Run r =
          authoring::Shell(Command("'" BIN_DIR "/" + i.tool + "'", i, input.path));
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(authoring::OneLineNaming(r.out, i.tool, input.path, input.reason)) << r.out;
    }
  }
  EXPECT_FALSE(FileExists(pictures));
  // A file they can take passes in every mode, so the refusals above are the files' own.
  FlicBuilder good(0xAF12, 4, 2, 1, 0);
  good.Frame({Chunk{16, Bytes().Fill(8, 1), {}}});
  const std::string path = dir_.File("good.flc");
  good.WriteTo(path);
  for (const Invocation& i : EveryMode(pictures)) {
    const authoring::Run r = authoring::Shell(Command("'" BIN_DIR "/" + i.tool + "'", i, path));
    EXPECT_EQ(r.status, i.mode == "--check " ? 1 : 0) << i.tool << " " << i.mode << r.out;
  }
}

// A file that the process may not read: the system's "Permission denied". A test run as
// root reads every file, so the tools then run as the user nobody.
TEST_F(FlicdumpTest, ToolsRefuseAFileTheyMayNotRead) {
  TempDir open;
  const std::string locked = open.File("locked.flc");
  FlicBuilder(0xAF12, 4, 2, 1, 0).Frame({Chunk{16, Bytes().Fill(8, 1), {}}}).WriteTo(locked);
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  for (const Invocation& i : EveryMode(open.File("pictures"))) {
    SCOPED_TRACE(i.tool + " " + i.mode);
    std::string program = "'" BIN_DIR "/" + i.tool + "'";
    if (geteuid() == 0) {
      program = authoring::AsNobody(open, i.tool);
      if (program.empty()) GTEST_SKIP() << "running as root, and cannot run a program as nobody";
    }
    const authoring::Run r = authoring::Shell(Command(program, i, locked));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(authoring::OneLineNaming(r.out, i.tool, locked, "Permission denied")) << r.out;
  }
}

// "-" is standard input, in every mode; it is read once, even for several passes.
TEST_F(FlicdumpTest, ReadsStandardInput) {
  FlicBuilder file(0xAF12, 4, 2, 2, 66);
  file.Frame({Chunk{16, Bytes().Fill(8, 1), {}}}).Frame({Chunk{13, {}, {}}});
  const std::string path = Write("b.flc", file.bytes());
  const Result direct = RunFlicdump(path);
  ASSERT_EQ(direct.status, 0);
  EXPECT_EQ(RunFlicdump("- < " + path).out, direct.out);
  EXPECT_EQ(RunFlicdump("- < /dev/stdin < " + path).out, direct.out);  // through a pipe too
  EXPECT_NE(RunFlicdump("--bench 3 - < " + path).out.find("frames 6 "), std::string::npos);
  const Result info = RunFlicdump("--info - < " + path);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(
      info.out.find("file      standard input: " + std::to_string(file.bytes().size()) + " bytes"),
      0u)
      << info.out;
  const authoring::Run empty = authoring::Shell("'" BIN_DIR "/flicdump' --check - < /dev/null");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "flicdump: standard input: empty file\n");
}

// Standard input is judged by its header before the rest is read: what is no FLI/FLC file
// is refused at once (the writer of a long stream then finds the pipe closed), and a stream
// is read no further than the most the file table takes. No copy is left behind.
TEST_F(FlicdumpTest, StandardInputIsRefusedByItsHeaderAndItsSize) {
  const std::vector<uint8_t> header = FlicBuilder(0xAF12, 4, 2, 1, 0).bytes();
  const std::string flc = Write("header.flc", {header.begin(), header.begin() + 128});
  const std::string copies = dir_.File("tmp");
  ::mkdir(copies.c_str(), 0755);
  const struct {
    std::string name, input, reason;
    bool read;  // whether the whole stream is read
  } cases[] = {
      {"Zeros", "head -c 100000000 /dev/zero",
       "not an FLI/FLC file (its magic is 0x0000; an FLI file has 0xAF11, an FLC file 0xAF12)",
       false},
      {"Short", "head -c 100 /dev/zero", "not an FLI/FLC file (100 bytes, fewer than the 128",
       true},
      {"TooLong", "{ cat " + flc + "; head -c 2148532224 /dev/zero; }",
       "too large (more than the 2,147,483,647 bytes the player's file table takes)", false},
  };
  for (const Invocation& i : {Invocation{"flicdump", ""}, Invocation{"flicview", "--once "}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(i.tool + " " + c.name);
      const authoring::Run r =
          authoring::Shell("bash -c \"" + c.input + " | TMPDIR='" + copies +
                           "' SDL_VIDEODRIVER=dummy '" BIN_DIR "/" + i.tool + "' " + i.mode +
                           "- 2>&1; echo \\${PIPESTATUS[0]}\"");
      const std::string line = i.tool + ": standard input: " + c.reason;
      EXPECT_EQ(r.out.compare(0, line.size(), line), 0) << r.out;
      // head ends with SIGPIPE (141) when the reader stopped before the end of the stream.
      EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), c.read ? "0\n" : "141\n") << r.out;
    }
  }
  EXPECT_EQ(RunCommand("ls -A '" + copies + "'").out, "");
}

// A file larger than the file table takes (a sparse one here) is named with its size, in
// every mode, from a path and from standard input alike; one that is no FLI/FLC file is
// told so first.
TEST_F(FlicdumpTest, ToolsNameTheSizeOfAFileTooLarge) {
  const std::vector<uint8_t> header = FlicBuilder(0xAF12, 4, 2, 1, 0).bytes();
  const std::string large = dir_.File("large.flc");
  WriteBytes(large, {header.begin(), header.begin() + 128});
  ASSERT_EQ(::truncate(large.c_str(), off_t{1} << 31), 0);
  const std::string zeros = dir_.File("zeros.flc");
  WriteBytes(zeros, {});
  ASSERT_EQ(::truncate(zeros.c_str(), off_t{1} << 31), 0);
  const std::string tooLarge =
      "too large (2,147,483,648 bytes, more than the 2,147,483,647 the player's file table takes)";
  for (const Invocation& i : EveryMode(dir_.File("pictures"))) {
    SCOPED_TRACE(i.tool + " " + i.mode);
    const std::string program = "'" BIN_DIR "/" + i.tool + "'";
    authoring::Run r = authoring::Shell(Command(program, i, large));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(authoring::OneLineNaming(r.out, i.tool, large, tooLarge)) << r.out;
    r = authoring::Shell(Command(program, i, zeros));
    EXPECT_TRUE(authoring::OneLineNaming(r.out, i.tool, zeros, "not an FLI/FLC file")) << r.out;
    r = authoring::Shell("SDL_VIDEODRIVER=dummy " + program + " " + i.mode + "- < " + Quote(large));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(authoring::OneLineNaming(r.out, i.tool, "standard input", tooLarge)) << r.out;
  }
}

}  // namespace

// --version, --help and a wrong command line, as every program takes them (lib/cli/cli.h):
// the version and the help on stdout with status 0; a wrong line named on stderr, then
// the usage there, status 2, nothing on stdout.
TEST(ToolCommandLines, VersionHelpAndWrongLines) {
  const std::string version = authoring::ProjectVersion();
  ASSERT_FALSE(version.empty());
  TempDir dir;
  const struct {
    std::string args, message;
    std::vector<std::string> programs;  // empty: every program
  } wrong[] = {
      {"-x f.flc", "unknown option -x", {}},
      {"--bogus f.flc", "unknown option --bogus", {}},
      {"--bogus=3 f.flc", "unknown option --bogus", {}},
      {"--help=3", "--help takes no value", {}},
      {"", "no FILE given", {"flicdump", "flicview"}},
      {"a.flc b.flc", "one FILE only, not also b.flc", {"flicdump", "flicview"}},
      {"a.flc",
       "no FILE is taken: the player plays gameres/vkr.lib of the current folder, "
       "not a.flc",
       {"vgaplayer"}},
      {"a.flc b.flc", "one OUT only, not also b.flc", {"make_sample"}},
      {"f.flc --png", "--png needs a value", {"flicdump"}},
      {"f.flc -p", "-p needs a value", {"flicdump"}},
      {"--png= f.flc", "--png needs a folder", {"flicdump"}},
      {"-b x f.flc", "--bench takes a number of passes from 1 to 1,000,000, not x", {"flicdump"}},
      {"--bench=0 f.flc",
       "--bench takes a number of passes from 1 to 1,000,000, not 0",
       {"flicdump"}},
      {"--info=yes f.flc", "--info takes no value", {"flicdump"}},
      {"--frames f.flc", "--frames goes with --info only", {"flicdump"}},
      {"--check --json f.flc", "--json goes with --info only", {"flicdump"}},
      {"--check --info f.flc",
       "--info: only one of --png, --export, --info, --check and --bench",
       {"flicdump"}},
  };
  for (const std::string tool : {"vgaplayer", "flicdump", "flicview", "make_sample"}) {
    SCOPED_TRACE(tool);
    // In a folder of its own: make_sample must not write a file called --help.
    const std::string program =
        "cd '" + dir.path() + "' && SDL_VIDEODRIVER=dummy '" BIN_DIR "/" + tool + "'";
    const CommandResult shown = RunCommand(program + " --version 2>&1");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, tool + " " + version + "\n");
    for (const char* help : {" --help", " -h", " --he"}) {
      const CommandResult out = RunCommand(program + help + " 2>/dev/null");
      EXPECT_EQ(out.status, 0) << help;
      EXPECT_EQ(out.out.find("Usage: " + tool), 0u) << out.out;
      EXPECT_NE(out.out.find("\nExit status:\n  0  "), std::string::npos) << out.out;
      EXPECT_EQ(authoring::Errors(program + help).out, "");
    }
    for (const auto& w : wrong) {
      if (!w.programs.empty() &&
          std::find(w.programs.begin(), w.programs.end(), tool) == w.programs.end()) {
        continue;
      }
      SCOPED_TRACE(w.args);
      const CommandResult out = RunCommand(program + " " + w.args + " 2>/dev/null </dev/null");
      EXPECT_EQ(out.status, 2);
      EXPECT_EQ(out.out, "");
      const std::string err = authoring::Errors(program + " " + w.args + " </dev/null").out;
      EXPECT_EQ(err.substr(0, err.find('\n')), tool + ": " + w.message);
      EXPECT_EQ(err.find("\nUsage: " + tool), err.find('\n')) << err;
    }
    EXPECT_EQ(RunCommand("ls -A '" + dir.path() + "'").out, "") << "a file was written";
  }
}

// --png on a full disk (a tmpfs of 64 KB): it stops at the picture that does not fit,
// naming it, and every picture left in the folder is whole.
TEST_F(FlicdumpTest, PngOnAFullDiskLeavesNoPictureHalfWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string small = dir_.File("small");
  ::mkdir(small.c_str(), 0755);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs here";
  const authoring::Run r = authoring::Errors("'" BIN_DIR "/flicdump' --png '" + small +
                                             "' '" SOURCE_DIR "/gameres/vkr.lib'");
  const std::vector<std::string> names = [&] {
    std::istringstream lines(RunCommand("ls -A '" + small + "'").out);
    std::vector<std::string> all;
    for (std::string name; std::getline(lines, name);) all.push_back(name);
    return all;
  }();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> png = ReadBytes(small + "/" + name);
    ASSERT_GE(png.size(), 12u);
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");  // the last chunk is there
  }
  umount(small.c_str());
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(names.empty());
  char next[32];
  std::snprintf(next, sizeof next, "/frame%04zu.png", names.size() + 1);
  EXPECT_EQ(r.out.rfind("flicdump: " + small + next + ": ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
}

// What standard output cannot take (a full disk, a closed descriptor) fails the program
// in every mode that writes there: status 1 and the reason on stderr, never a quiet 0.
TEST(ToolOutput, ALostStandardOutputFailsTheProgram) {
  TempDir dir;
  const std::string sample = SOURCE_DIR "/gameres/vkr.lib";  // one the player plays
  const std::string made = dir.File("made.flc");
  const std::string in = "cd '" + dir.path() + "' && SDL_VIDEODRIVER=dummy '" BIN_DIR "/";
  const struct {
    std::string program, args;
  } runs[] = {
      {"flicdump", Quote(sample)},
      {"flicdump", "--png " + Quote(dir.File("png")) + " " + Quote(sample)},
      {"flicdump", "--info --frames " + Quote(sample)},
      {"flicdump", "--info --json " + Quote(sample)},
      {"flicdump", "--export " + Quote(dir.File("sample.gif")) + " " + Quote(sample)},
      {"flicdump", "--check " + Quote(sample)},
      {"flicdump", "--bench 1 " + Quote(sample)},
      {"make_sample", Quote(made)},
  };
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& r : runs) commands.emplace_back(r.program, r.args);
  for (const std::string tool : {"vgaplayer", "flicdump", "flicview", "make_sample"}) {
    commands.emplace_back(tool, "--help");
    commands.emplace_back(tool, "--version");
  }
  for (const auto& [program, args] : commands) {
    SCOPED_TRACE(program + " " + args);
    const std::string command = in + program + "' " + args + " </dev/null";
    ASSERT_EQ(RunCommand(command + " >/dev/null 2>&1").status, 0);
    for (const auto& [to, reason] :
         {std::pair<std::string, std::string>{">/dev/full", "No space left on device"},
          {">&-", "Bad file descriptor"}}) {
      SCOPED_TRACE(to);
      const CommandResult lost = RunCommand(command + " 2>&1 " + to);
      EXPECT_EQ(lost.status, 1);
      EXPECT_EQ(lost.out, program + ": standard output: " + reason + "\n");
    }
  }
}

// Every form getopt_long takes gives what the plain form gives: --opt=value, -xVALUE,
// grouped short options, abbreviations, options after FILE, and "--" before a FILE that
// begins with "-".
TEST_F(FlicdumpTest, TakesEveryFormOfAnOption) {
  FlicBuilder file(0xAF12, 4, 2, 2, 66);
  file.Frame({Chunk{16, Bytes().Fill(8, 1), {}}}).Frame({Chunk{13, {}, {}}});
  const std::string path = Write("a.flc", file.bytes());
  Write("-b.flc", file.bytes());
  const std::string pictures = dir_.File("pictures");
  const struct {
    std::string plain;
    std::vector<std::string> forms;
  } cases[] = {
      {"--info --frames a.flc",
       {"-if a.flc", "-fi -- a.flc", "--inf --fr a.flc", "a.flc -i -f", "-i a.flc --frames"}},
      {"--check a.flc", {"-c a.flc", "a.flc --check", "--ch -- a.flc"}},
      {"--png " + pictures + " a.flc",
       {"--png=" + pictures + " a.flc", "-p" + pictures + " a.flc", "a.flc -p " + pictures,
        "--pn=" + pictures + " -- a.flc"}},
      {"./-b.flc", {"-- -b.flc"}},
  };
  const std::string command = "cd '" + dir_.path() + "' && '" BIN_DIR "/flicdump' ";
  for (const auto& c : cases) {
    const authoring::Run expected = authoring::Shell(command + c.plain);
    ASSERT_NE(expected.status, 2) << expected.out;
    for (const std::string& form : c.forms) {
      SCOPED_TRACE(form);
      const authoring::Run got = authoring::Shell(command + form);
      EXPECT_EQ(got.status, expected.status);
      EXPECT_EQ(got.out, expected.out);
    }
  }
  for (const std::string form : {"--bench=3 ", "-b3 ", "-b 3 ", "--bench 3 "}) {
    EXPECT_NE(RunFlicdump(form + path).out.find("frames 6 "), std::string::npos) << form;
  }
}

// make_sample names the reason when it cannot write its file (here: no gameres folder).
TEST(MakeSample, NamesWhyItCannotWrite) {
  TempDir dir;
  WriteBytes(dir.File("gameres"), {1});
  const authoring::Run r = authoring::Shell("cd '" + dir.path() + "' && '" BIN_DIR "/make_sample'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "make_sample: gameres/vkr.lib: Not a directory\n");
  EXPECT_EQ(ReadBytes(dir.File("gameres")), std::vector<uint8_t>{1});
}
