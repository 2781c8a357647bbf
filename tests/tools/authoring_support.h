// Helpers of the tests of the authors' tools (flicmake, flicdump's --info, --check and
// --png, flicview): running a tool, and PNG pictures made and taken apart by the test
// itself, without the library the tools use.
#ifndef TESTS_TOOLS_AUTHORING_SUPPORT_H
#define TESTS_TOOLS_AUTHORING_SUPPORT_H

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hosted/fnv1a.h"
#include "tests/test_support.h"

namespace authoring {

using Run = CommandResult;  // out holds standard output and standard error

// Runs a shell command line and collects what it prints.
inline Run Shell(const std::string& command) { return RunCommand(command + " 2>&1"); }

// One of the programs in BIN_DIR with the given arguments (already quoted).
inline Run Tool(const std::string& program, const std::string& args) {
  return Shell("'" BIN_DIR "/" + program + "' " + args);
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

// Runs a command line and collects only what it writes to standard error.
inline Run Errors(const std::string& command) { return RunCommand(command + " 2>&1 >/dev/null"); }

// The project's version, as its top CMakeLists.txt gives it ("1.1.0").
inline std::string ProjectVersion() {
  std::ifstream in(SOURCE_DIR "/CMakeLists.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string key = " VERSION ";
  const size_t at = text.find(key, text.find("project("));
  if (at == std::string::npos) return "";
  const size_t end = text.find_first_of(" )", at + key.size());
  return text.substr(at + key.size(), end - at - key.size());
}

// A file that a tool must refuse, and the reason the tool must give for it.
struct BadInput {
  std::string name;
  std::string path;
  std::string reason;
};

// One of each kind, made in dir: a missing file, a folder, a FIFO (which must not keep
// the tool waiting for a writer), an empty file and files that are no FLI/FLC file.
inline std::vector<BadInput> BadInputs(const TempDir& dir) {
  const std::string folder = dir.File("folder.flc");
  ::mkdir(folder.c_str(), 0755);
  const std::string fifo = dir.File("fifo.flc");
  ::mkfifo(fifo.c_str(), 0644);
  std::vector<uint8_t> header(128, 0);
  header[4] = 0x12;
  header[5] = 0xAF;  // an FLC magic, but the file ends before the header does
  header.resize(100);
  WriteBytes(dir.File("empty.flc"), {});
  WriteBytes(dir.File("text.flc"), std::vector<uint8_t>(600, 'x'));
  WriteBytes(dir.File("short.flc"), header);
  WriteBytes(dir.File("zeros.flc"), std::vector<uint8_t>(128, 0));
  return {
      {"Missing", dir.File("missing.flc"), "No such file or directory"},
      {"Folder", folder, "Is a directory"},
      {"Fifo", fifo, "not a regular file"},
      {"Empty", dir.File("empty.flc"), "empty file"},
      {"Text", dir.File("text.flc"), "not an FLI/FLC file"},
      {"ShortHeader", dir.File("short.flc"), "not an FLI/FLC file"},
      {"ZeroHeader", dir.File("zeros.flc"), "not an FLI/FLC file"},
  };
}

// Whether out is one line "TOOL: PATH: REASON", REASON perhaps followed by more words.
inline bool OneLineNaming(const std::string& out, const std::string& tool, const std::string& path,
                          const std::string& reason) {
  const std::string head = tool + ": " + path + ": " + reason;
  return out.compare(0, head.size(), head) == 0 && out.find('\n') == out.size() - 1;
}

// A command prefix that runs a copy of program as the unprivileged user nobody, for a
// test process running as root (which reads every file whatever its mode); the copy lies
// in dir, which is opened to everyone. Empty when that cannot be done here.
inline std::string AsNobody(const TempDir& dir, const std::string& program) {
  if (RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null").status !=
      0) {
    return "";
  }
  const std::string copy = dir.File(program);
  if (RunCommand("cp '" BIN_DIR "/" + program + "' '" + copy + "' && chmod 755 '" + dir.path() +
                 "' '" + copy + "'")
          .status != 0) {
    return "";
  }
  return "setpriv --reuid=65534 --regid=65534 --clear-groups '" + copy + "'";
}

inline std::string Hash(const std::vector<uint8_t>& bytes) {
  return HashHex(Fnv1a64(bytes.data(), bytes.size()));
}

// flicdump's lines for FILE: one "PICTURE PALETTE" pair of hashes per frame.
inline std::vector<std::string> DumpedFrames(const std::string& file) {
  std::vector<std::string> frames;
  std::istringstream lines(Tool("flicdump", Quote(file)).out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string n, picture, palette;
    words >> n >> picture >> palette;
    if (n != "end") frames.push_back(picture + " " + palette);
  }
  return frames;
}

// --- PNG ----------------------------------------------------------------------------

inline uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void PngChunk(std::vector<uint8_t>& out, const char* type,
                     const std::vector<uint8_t>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

// A PNG file of width x height pixels with the given colour type (0 grey, 2 RGB, 3
// palette) and bit depth; samples holds each pixel's channel values in order (one for
// grey and palette, three for RGB), which are packed to the depth. palette holds 3 x n
// components for a PLTE chunk (none when empty). The image data is stored uncompressed.
inline std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, uint8_t colourType,
                                    uint8_t depth, const std::vector<uint8_t>& samples,
                                    const std::vector<uint8_t>& palette) {
  const uint32_t channels = colourType == 2 ? 3 : 1;
  std::vector<uint8_t> raw;  // filter byte 0, then the packed row
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    uint32_t bits = 0, filled = 0;
    for (uint32_t i = 0; i < width * channels; ++i) {
      bits = bits << depth | samples[y * width * channels + i];
      filled += depth;
      if (filled == 8) {
        raw.push_back(static_cast<uint8_t>(bits));
        bits = filled = 0;
      }
    }
    if (filled > 0) raw.push_back(static_cast<uint8_t>(bits << (8 - filled)));
  }
  std::vector<uint8_t> z{0x78, 0x01};  // deflate with stored blocks
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
    if (n == 0) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(z, b << 16 | a);

  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {depth, colourType, 0, 0, 0});
  PngChunk(out, "IHDR", header);
  if (!palette.empty()) PngChunk(out, "PLTE", palette);
  PngChunk(out, "IDAT", z);
  PngChunk(out, "IEND", {});
  return out;
}

// The data of the first chunk of the given type in a PNG file; empty when there is none.
inline std::vector<uint8_t> PngChunkData(const std::vector<uint8_t>& png, const char* type) {
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 |
                       uint32_t{png[at + 2]} << 8 | png[at + 3];
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == type) {
      return std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + n);
    }
    at += 12 + n;
  }
  return {};
}

}  // namespace authoring

#endif
