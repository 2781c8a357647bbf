// flicdump: decodes an FLI/FLC file with the player's own reader and prints, for every
// frame, its number and the FNV-1a 64 hashes of the picture and of the palette.
//
//   flicdump FILE              one line "N PICTURE PALETTE" per frame, then "end N"
//   flicdump --bench N FILE    decodes the whole file N times; prints "fps X" last
//
// The file is opened and its header checked as the player does; a file that cannot be
// opened, has no full header or no FLI/FLC magic gives one line on stderr and status 1.
// As in the player, the file is held in extended memory when an XMS driver is there (the
// host's own by default; VGA_XMS=off reads it from disk instead).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "fnv1a.h"
#include "platform/far.h"
#include "player/program.h"
#include "resfile/file_table.h"

namespace {

constexpr int16_t OpenReadBinary = static_cast<int16_t>(0x8001);
constexpr uint16_t HeaderRead = 512;  // as many header bytes as the player reads

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "flicdump: %s\n", message.c_str());
  std::fflush(nullptr);
  EndProgram(1);
}

// The file open in the table, with an animation created from its header as the player
// creates it; both go with the object.
class OpenAnimation {
 public:
  explicit OpenAnimation(const std::string& path) {
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (name.size() > 0xFFFF) Fail(path + ": name too long");
    slot_ =
        Files().Open(FarFromNear(name.data(), static_cast<uint16_t>(name.size())), OpenReadBinary);
    if (slot_ < 0) Fail(path + ": cannot open");

    // The player reads 512 bytes; a file held in extended memory delivers a read whole or
    // not at all, so a file shorter than that is read to its end instead.
    uint8_t header[HeaderRead] = {};
    const int32_t length = Files().Length(slot_);
    const uint16_t want =
        length >= 0 && length < HeaderRead ? static_cast<uint16_t>(length) : HeaderRead;
    const int16_t got = Files().Read(slot_, FarFromNear(header, HeaderRead), want);
    if (got < static_cast<int16_t>(FlicHeaderSize)) Fail(path + ": no complete header");
    const FlicHeader h = ParseFlicHeader(header);
    if (h.magic != FliMagic && h.magic != FlcMagic) Fail(path + ": not an FLI/FLC file");

    animation_ = FlicAnimation::Create(h.width, h.height, h.frames, HeaderSpeedMs(h));
    if (animation_ == nullptr) {
      Fail(path + ": cannot create a " + std::to_string(h.width) + "x" + std::to_string(h.height) +
           " animation");
    }
    animation_->paletteMode = h.magic == FlcMagic ? 1 : 2;
    animation_->fileSlot = slot_;
  }
  ~OpenAnimation() {
    FlicAnimation::Destroy(animation_);
    Files().Close(slot_);
  }
  OpenAnimation(const OpenAnimation&) = delete;
  OpenAnimation& operator=(const OpenAnimation&) = delete;

  FlicAnimation& operator*() const { return *animation_; }

 private:
  int16_t slot_ = -1;
  FlicAnimation* animation_ = nullptr;
};

void Dump(const std::string& path) {
  OpenAnimation file(path);
  FlicAnimation& animation = *file;
  std::vector<uint8_t> picture(animation.PictureBytes());
  unsigned frames = 0;
  while (animation.NextFrame() == 1) {
    ++frames;
    FarCopyToNear(picture.data(), animation.frameBuffer, static_cast<uint16_t>(picture.size()));
    std::printf("%u %s %s\n", frames, HashHex(Fnv1a64(picture.data(), picture.size())).c_str(),
                HashHex(Fnv1a64(animation.palette, PaletteBytes)).c_str());
  }
  std::printf("end %u\n", frames);
}

void Bench(unsigned passes, const std::string& path) {
  std::chrono::steady_clock::duration decoding{};
  unsigned long long frames = 0;
  for (unsigned pass = 0; pass < passes; ++pass) {
    OpenAnimation file(path);
    FlicAnimation& animation = *file;
    const auto start = std::chrono::steady_clock::now();
    while (animation.NextFrame() == 1) ++frames;
    decoding += std::chrono::steady_clock::now() - start;
  }
  const double seconds = std::chrono::duration<double>(decoding).count();
  std::printf("frames %llu seconds %.6f\n", frames, seconds);
  std::printf("fps %.1f\n", seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: flicdump FILE | flicdump --bench N FILE\n");
  std::fflush(nullptr);
  EndProgram(2);
}

}  // namespace

int main(int argc, char** argv) {
  StartProgram();
  Files().DetectXms();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] != "--bench") {
    Dump(args[0]);
  } else if (args.size() == 3 && args[0] == "--bench") {
    char* end = nullptr;
    const unsigned long passes = std::strtoul(args[1].c_str(), &end, 10);
    if (end == args[1].c_str() || *end != '\0' || passes == 0) Usage();
    Bench(static_cast<unsigned>(passes), args[2]);
  } else {
    Usage();
  }
  std::fflush(nullptr);
  EndProgram(0);
}
