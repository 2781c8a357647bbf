// Whole animation files, through the FileTable and FlicAnimation as the player drives
// them (see fuzz_targets.h for how byte 0 chooses the way).
//
// Besides what the sanitizers and the host's far pointers catch, a run stops on:
// - a header read or a length that is not what the table must give for the file;
// - more successful NextFrame calls than the header's frame count (a reader that goes
//   round), or a frame's data left allocated after NextFrame;
// - a playback loop in which no frame falls due for two minutes of the scripted clock;
// - a slot or an XMS block left in use after the player has closed the file.
//
// The display, clock and keyboard that PlayAnimation uses are the scripted ones below;
// this file stands in for platform/host wherever the fuzz targets are linked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "errors/error_registry.h"
#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "platform/dos.h"
#include "platform/far.h"
#include "platform/hosted/xms_host.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// --- The scripted display, clock and keyboard -----------------------------------------

constexpr uint32_t HundredthsPerReading = 7;  // about a DOS clock tick; 7 meets every phase
constexpr uint32_t HundredthsPerDay = 24 * 60 * 60 * 100;
// The playback loop holds its threshold below 30 s, so a frame falls due within one minute
// of clock whatever the speed: two minutes without a showing mean it would wait for ever.
constexpr uint32_t MostHundredthsWithoutShowing = 2 * 60 * 100;

FarPtr video;           // the 64,000 bytes of the pretend mode 13h screen, an exact block
uint32_t clockReading;  // hundredths since midnight
uint32_t sinceShowing;  // hundredths of clock read since the latest picture
uint32_t showings;

void ResetScriptedPlatform(uint32_t start) {
  if (FarIsNull(video)) video = platform::FarAlloc(vga::ScreenBytes);
  clockReading = start % HundredthsPerDay;
  sinceShowing = 0;
  showings = 0;
}

}  // namespace

namespace bios {
void SetVideoMode(uint8_t) {}
void SetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
  if (uint32_t{first} + count > 256) fuzz::Fail("DAC registers %u + %u", first, count);
  static uint8_t dac[768];
  FarCopyToNear(dac + first * 3, table, static_cast<uint16_t>(count * 3));
}
}  // namespace bios

namespace vga {
FarPtr VideoMemory() { return video; }
void PictureWritten() {
  sinceShowing = 0;
  ++showings;
}
}  // namespace vga

namespace dos {
TimeOfDay GetTime() {
  clockReading = (clockReading + HundredthsPerReading) % HundredthsPerDay;
  sinceShowing += HundredthsPerReading;
  if (sinceShowing > MostHundredthsWithoutShowing)
    fuzz::Fail("playback: no frame has fallen due for %u hundredths of clock", sinceShowing);
  const uint32_t seconds = clockReading / 100;
  return TimeOfDay{static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60),
                   static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(clockReading % 100)};
}
uint8_t ReadKey() { return ' '; }
}  // namespace dos

namespace {

// --- The table, fresh for each input --------------------------------------------------

// Writes data as the whole file at path, over what an earlier input left there: when the
// file already has size bytes, only the first `changed` bytes are written, the rest being
// as the previous call wrote them (the player opens the files read-only). The file that
// PlayAnimation reads is 611,310 bytes every time, of which an input sets the first few.
void WriteFile(const std::string& path, const uint8_t* data, size_t size, size_t changed) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) fuzz::Fail("cannot open %s", path.c_str());
  if (static_cast<size_t>(st.st_size) != size) changed = size;
  size_t done = 0;
  while (done < changed) {
    const ssize_t n = pwrite(fd, data + done, changed - done, static_cast<off_t>(done));
    if (n <= 0) fuzz::Fail("cannot write %s", path.c_str());
    done += static_cast<size_t>(n);
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 || close(fd) != 0)
    fuzz::Fail("cannot write %s", path.c_str());
}

FarPtr FarName(const std::string& name) {
  return FarFromNear(const_cast<char*>(name.c_str()), static_cast<uint16_t>(name.size() + 1));
}

// The program's table as StartProgram leaves it: every slot free, no driver known.
void ResetTable() {
  FileTable& files = Files();
  for (int16_t s = 0; s < SlotCount; ++s) {
    if (!IsFree(files.slots[s])) fuzz::Fail("slot %d was left open", s);
  }
  files.~FileTable();
  std::memset(static_cast<void*>(&files), 0, sizeof files);
  new (platform::inPlace, &files) FileTable();
}

// The table as the entry point leaves it: the driver (or none) found.
void FreshTable(uint8_t control) {
  ResetTable();
  FileTable& files = Files();
  switch (control & 3) {
    case 1:
      platform::HostXmsConfigure(false, 0, 0);
      break;
    case 2:
      platform::HostXmsConfigure(true, 64, platform::HostXmsDefaultHandles);
      break;
    default:
      platform::HostXmsConfigure(true, platform::HostXmsDefaultKb, platform::HostXmsDefaultHandles);
      break;
  }
  files.DetectXms();
}

void CheckEverythingClosed(const char* after) {
  for (int16_t s = 0; s < SlotCount; ++s) {
    if (!IsFree(Files().slots[s])) fuzz::Fail("%s: slot %d is still open", after, s);
  }
  if (platform::HostXmsBlocksInUse() != 0)
    fuzz::Fail("%s: %u XMS blocks still in use", after, platform::HostXmsBlocksInUse());
}

// NextFrame with the checks that hold after every call.
int16_t Step(FlicAnimation& animation, uint32_t& delivered) {
  const int16_t result = animation.NextFrame();
  if (result != 0 && result != 1) fuzz::Fail("NextFrame gave %d", result);
  if (!FarIsNull(animation.frameData)) fuzz::Fail("NextFrame kept its frame's data");
  if (result == 1 && ++delivered > animation.frameCount)
    fuzz::Fail("NextFrame delivered %u frames of %u", delivered, animation.frameCount);
  return result;
}

// The player's steps one by one, on the file as the input gives it.
void PlayersSteps(const std::string& path, size_t size) {
  FileTable& files = Files();
  const int16_t slot = files.Open(FarName(path), ReadOnlyBinary);
  if (slot < 0) fuzz::Fail("the file could not be opened");
  if (files.Length(slot) != static_cast<int32_t>(size))
    fuzz::Fail("Length %d for a file of %zu bytes", files.Length(slot), size);

  uint8_t header[512];
  std::memset(header, 0xA5, sizeof header);
  const int16_t got = files.Read(slot, FarFromNear(header, sizeof header), sizeof header);
  // A disk-backed slot gives what there is; an XMS-backed one all 512 bytes or nothing.
  const int16_t expected = files.slots[slot].inXms == 1
                               ? (size >= sizeof header ? 512 : -1)
                               : static_cast<int16_t>(size < sizeof header ? size : 512);
  if (got != expected) fuzz::Fail("header read gave %d, not %d", got, expected);
  const FlicHeader h = ParseFlicHeader(header);
  if (got < static_cast<int16_t>(FlicHeaderSize) || (h.magic != FliMagic && h.magic != FlcMagic)) {
    files.Close(slot);
    return;
  }
  FlicAnimation* animation = FlicAnimation::Create(h.width, h.height, h.frames, HeaderSpeedMs(h));
  if (animation == nullptr) {
    if (uint32_t{h.width} * h.height - 1 < MaxPictureBytes)
      fuzz::Fail("no animation for a picture of %u x %u", h.width, h.height);
    files.Close(slot);
    return;
  }
  animation->paletteMode = h.magic == FlcMagic ? 1 : 2;
  animation->fileSlot = slot;

  // Priming, then the alternation of showing and decoding that the playback loop makes.
  uint32_t delivered = 0;
  int16_t result = 1;
  while (!animation->pictureReady && result == 1) result = Step(*animation, delivered);
  if (animation->pictureReady) {
    if (ShowFrame(*animation) != 1) fuzz::Fail("a primed picture was not shown");
    while (Step(*animation, delivered) == 1) {
      if (ShowFrame(*animation) != 1) fuzz::Fail("a decoded frame was not shown");
    }
  }
  // Once all frames are delivered, every later call gives 0 and reads nothing.
  if (animation->currentFrame > animation->frameCount) {
    const int32_t at = files.Seek(slot, 0, 1);
    if (Step(*animation, delivered) != 0) fuzz::Fail("a frame after the last one");
    if (files.Seek(slot, 0, 1) != at) fuzz::Fail("a call after the last frame read the file");
  }
  files.Close(slot);
  FlicAnimation::Destroy(animation);
}

// PlayAnimation itself on the input padded (or cut) to the length it accepts. 0xFF bytes
// read as a frame of 4 GB, which ends the animation where the input ends.
void PlayAnimationRun(const std::string& path, const uint8_t* data, size_t size) {
  static std::vector<uint8_t> file(ExpectedAnimationLength, 0xFF);
  static size_t dirty = 0;  // the bytes of file that the previous input set
  const size_t used = size < file.size() ? size : file.size();
  const size_t changed = dirty > used ? dirty : used;
  std::memset(file.data() + used, 0xFF, changed - used);
  std::memcpy(file.data(), data, used);
  dirty = used;
  WriteFile(path, file.data(), file.size(), changed);
  const uint32_t start = size > 1 ? data[1] * (HundredthsPerDay / 256 + 1) : 0;
  ResetScriptedPlatform(start);
  PlayAnimation(path.c_str());
}

}  // namespace

namespace fuzz {

int WholeFile(const uint8_t* data, size_t size) {
  const uint8_t control = size > 0 ? data[0] : 0;
  const std::string steps = ProcessTempDir() + "/anim.flc";
  const std::string played = ProcessTempDir() + "/play.flc";
  FreshTable(control);
  if (FarIsNull(video)) ResetScriptedPlatform(0);
  {
    RaiseRecorder raises;  // nothing here may raise: no fault is injected
    if (control & 4) {
      PlayAnimationRun(played, data, size);
    } else {
      WriteFile(steps, data, size, size);
      PlayersSteps(steps, size);
    }
    if (RaiseRecorder::Raises() != 0) Fail("error code %d was raised", RaiseRecorder::LastCode());
  }
  CheckEverythingClosed("after the player");
  ResetTable();
  RestoreHostDefaults();
  return 0;
}

}  // namespace fuzz
