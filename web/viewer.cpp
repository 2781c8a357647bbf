// The viewer of the web page (viewer.html): plays any FLI/FLC file that is dropped on the
// page or picked, as flicview plays one in the host's window (the player's reader, pacing
// and presentation, no length check), with flicdump --info's summary and warnings beside
// it. Keys and pacing are flicview's (view_session.h); Esc or Q stops, and Alt+Enter,
// a double click or the page's button switch fullscreen.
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

#include "flic/records.h"
#include "lib/animation_file/animation_file.h"
#include "lib/flicinspect/flicinspect.h"
#include "lib/viewer/view_session.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "platform/web/web.h"
#include "player/player.h"
#include "player/program.h"
#include "resfile/file_table.h"

// The page hands over each file by writing it to this path of the in-memory file system.
constexpr char ViewedPath[] = "/view/animation";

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

std::vector<uint8_t> ReadViewedFile() {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(ViewedPath, "rb");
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

// The page: its keys, its other files, its state line.
class Page : public viewer::Surroundings {
 public:
  bool KeyWaiting() override { return webport::KeyWaiting(); }
  void State(const std::string& text) override {
    state_ = text;
    WebViewerState(text.c_str());
  }
  bool Interrupted() override { return WebViewerFilePending() != 0; }
  void WaitForInput() override { WebViewerWaitForInput(); }
  const std::string& state() const { return state_; }

 private:
  std::string state_;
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
    AnimationFile file;
    std::string error;
    if (!file.Open(ViewedPath, &error)) {
      WebViewerProblem((name + ": " + error).c_str());
      continue;
    }
    Page page;
    viewer::Session session(page, name, file, loop);
    if (session.Run() == viewer::Session::End::Quit) {
      WebViewerState((page.state() + " (stopped)").c_str());
    }
    loop = session.loop();
  }
}
