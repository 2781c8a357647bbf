// The viewer of the web page (viewer.html): plays any FLI/FLC file that is dropped on the
// page or picked, as flicview plays one in the host's window (the player's reader, pacing
// and presentation, no length check), with flicdump --info's summary and warnings beside
// it. Keys, as in flicview:
//
//   Space          pause and go on; at the end: play again from the start
//   Right, '.'     pause and show the next frame (at the end: the first again)
//   L              looping on and off (at the end: starts again at once)
//   Esc, Q         stop (the next file can be dropped at any time anyway)
//   Alt+Enter      fullscreen on and off (the page's own; also a double click, a button)
//
// Pacing is the player's: a frame is due when more than speed / 10 hundredths of a second
// (held at 29 s) have passed since the last showing; each due time shows the frame decoded
// at the one before and then decodes the next, so the first picture stays for two periods.
// A loop starts over as the player starts: the colour registers cleared, frames decoded
// until there is a picture, that picture shown.
//
// A file that is no FLI/FLC file, or one the reader cannot make a picture of, gets one line
// on the page and is not played; a truncated or malformed one gets one line and plays as
// far as the reader goes. Either way the page waits for the next file.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "flic/flic_animation.h"
#include "flic/records.h"
#include "flic/speed.h"
#include "flicinspect.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"
#include "web.h"

// The page hands over each file by writing it to this path of the in-memory file system.
#define VIEWED_PATH "/view/animation"

EM_ASYNC_JS(void, WebViewerNextFile, (), {
  const file = await vgaPage.nextFile();
  FS.writeFile("/view/animation", file.bytes);
});
EM_JS(void, WebViewerFileName, (char* buffer, int size),
      { stringToUTF8(vgaPage.fileName(), buffer, size); });
EM_JS(int, WebViewerFilePending, (), { return vgaPage.filePending() ? 1 : 0; });
// Waits until a key or a file comes (the page idles meanwhile).
EM_ASYNC_JS(void, WebViewerWaitForInput, (), { await vgaPage.waitForInput(); });
EM_JS(void, WebViewerInfo, (const char* text), { vgaPage.viewerInfo(UTF8ToString(text)); });
EM_JS(void, WebViewerProblem, (const char* text), { vgaPage.viewerProblem(UTF8ToString(text)); });
EM_JS(void, WebViewerState, (const char* text), { vgaPage.viewerState(UTF8ToString(text)); });

namespace {

constexpr int16_t OpenReadBinary = static_cast<int16_t>(0x8001);
constexpr uint8_t KeyEscape = 27;
constexpr uint8_t ScanRight = 0x4D;

std::vector<uint8_t> ReadViewedFile() {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(VIEWED_PATH, "rb");
  if (f == nullptr) return bytes;
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0)
    bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  return bytes;
}

// The one line the page shows about a file before it plays, empty when there is nothing to
// say; false when the file cannot be played at all.
bool Problem(const flicinspect::Report& r, const std::string& name, std::string* line) {
  // Every reason the player would have not to play it, but its length.
  const std::vector<std::string> why = flicinspect::PlayerRefusals(r, r.fileBytes);
  line->clear();
  if (!r.headerComplete || !r.known) {
    *line = name + " is not an FLI/FLC file: " + why.front();
    return false;
  }
  if (!r.pictureMade) {
    *line = name + " cannot be shown: " + why.front();
    return false;
  }
  if (r.firstPicture == 0) {
    *line = name + " shows nothing: " + why.back();
    return false;
  }
  if (!why.empty()) *line = name + " is damaged: " + why.front() + " (what comes before plays)";
  return true;
}

class Session {
 public:
  Session(const std::string& name, const FlicHeader& header, bool loop)
      : name_(name), header_(header), loop_(loop) {}
  ~Session() {
    FlicAnimation::Destroy(animation_);
    if (slot_ >= 0) Files().Close(slot_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool loop() const { return loop_; }

  // Plays until a new file comes or a key asks to stop.
  void Run() {
    slot_ = Files().Open(FarFromNear(const_cast<char*>(VIEWED_PATH), sizeof VIEWED_PATH),
                         OpenReadBinary);
    if (slot_ < 0 || !Start()) return;
    for (;;) {
      while (webport::KeyWaiting()) {
        if (!Key()) {
          stopped_ = true;
          State();
          return;
        }
      }
      if (WebViewerFilePending() != 0) return;
      if (paused_ || (ended_ && !loop_)) {
        WebViewerWaitForInput();
        continue;
      }
      const dos::TimeOfDay now = dos::GetTime();  // may sleep, while a file comes
      if (!Due(now) || WebViewerFilePending() != 0) continue;
      if (!ended_) {
        Advance();
      } else {
        Start();
      }
    }
  }

 private:
  // A new animation from the first frame on, as the player begins one.
  bool Start() {
    FlicAnimation::Destroy(animation_);
    animation_ = FlicAnimation::Create(header_.width, header_.height, header_.frames,
                                       HeaderSpeedMs(header_));
    if (animation_ == nullptr) return false;
    animation_->paletteMode = header_.magic == FlcMagic ? 1 : 2;
    animation_->fileSlot = slot_;
    static const uint8_t black[PaletteBytes] = {};
    LoadPalette(black, 256);
    ended_ = false;
    while (!animation_->pictureReady) {
      if (animation_->NextFrame() == 0) break;
    }
    if (!animation_->pictureReady) return false;
    Show();
    return true;
  }

  // One due time of the player: show the frame decoded at the last one, decode the next.
  void Advance() {
    if (!Show()) return;
    if (animation_->NextFrame() == 0) {
      ended_ = true;
      State();
    }
  }

  bool Show() {
    const uint16_t frame = static_cast<uint16_t>(animation_->currentFrame - 1);
    if (ShowFrame(*animation_) == 0) return false;
    last_ = dos::GetTime();
    shown_ = frame;
    State();
    return true;
  }

  bool Due(const dos::TimeOfDay& now) const {
    return FrameThreshold(animation_->speed) < ElapsedHundredths(last_, now);
  }

  // Takes one key; false when it asks to stop.
  bool Key() {
    const uint8_t key = dos::ReadKey();
    const uint8_t scan = key == 0 ? dos::ReadKey() : 0;
    if (key == KeyEscape || key == 'q' || key == 'Q') return false;
    if (key == ' ') {
      if (ended_) {
        paused_ = false;
        Start();
      } else {
        paused_ = !paused_;
      }
    } else if (key == '.' || (key == 0 && scan == ScanRight)) {
      paused_ = true;
      if (ended_) {
        Start();
      } else {
        Advance();
      }
    } else if (key == 'l' || key == 'L') {
      loop_ = !loop_;
      if (ended_ && loop_ && !paused_) Start();
    }
    State();
    return true;
  }

  void State() {
    std::string text =
        name_ + " - frame " + std::to_string(shown_) + " of " + std::to_string(header_.frames);
    if (ended_) text += " (end)";
    if (paused_) text += " (paused)";
    if (loop_) text += " (loop)";
    if (stopped_) text += " (stopped)";
    WebViewerState(text.c_str());
  }

  std::string name_;
  FlicHeader header_;
  bool loop_;
  int16_t slot_ = -1;
  FlicAnimation* animation_ = nullptr;
  dos::TimeOfDay last_{};
  uint16_t shown_ = 0;
  bool paused_ = false;
  bool ended_ = false;
  bool stopped_ = false;
};

}  // namespace

int main() {
  StartProgram();
  Files().DetectXms();
  mkdir("/view", 0777);
  bool loop = false;  // kept from one file to the next, as a person set it
  for (;;) {
    WebViewerNextFile();
    char buffer[512];
    WebViewerFileName(buffer, sizeof buffer);
    const std::string name = buffer;
    SetVideoMode(bios::ModeVga256);  // black, the colour registers cleared, for each file

    const flicinspect::Report report = flicinspect::Analyse(ReadViewedFile());
    WebViewerInfo(flicinspect::InfoText(report, name, false).c_str());
    std::string line;
    const bool playable = Problem(report, name, &line);
    WebViewerProblem(line.c_str());
    if (!playable) {
      WebViewerState((name + " - not played").c_str());
      continue;
    }
    Session session(name, report.header, loop);
    session.Run();
    loop = session.loop();
  }
}
