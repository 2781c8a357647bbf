// The viewer of the web page (the <flic-player> element, which viewer.html shows): plays any
// FLI/FLC file that is dropped on the page, picked or given by its address, as flicview plays
// one in the host's window (the viewer session of lib/viewer: the player's reader, pacing and
// presentation, no length check, flicview's keys), with flicdump --info's summary beside it.
// The page is the session's shell: the state for the line and the control bar, the losses in
// a list as they are reached, F and the element's fullscreen, the control bar's actions as
// requests, every frame for an export; Esc or Q stops, and Space then plays the file again (F,
// L and the speed work meanwhile; any other action of the control bar plays it again too).
//
// Each file gets one line on the page before it plays, naming what the reader loses of it
// as flicdump does, or saying that it plays whole. Its header is read first: a file that
// is no FLI/FLC file is refused before the rest is read, and so is one larger than the
// player's file table takes. A file that cannot be shown gets its line and is not played;
// either way the page waits for the next file. The last file chosen is the one shown: when
// another comes while one is read or plays, the viewer drops that one and takes the new.
#include <emscripten.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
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

// The reads of the page give a byte count; -1 when the file cannot be read (the page's
// readError says why), or this one:
constexpr int Superseded = -2;  // another file was chosen meanwhile

// Waits for the file chosen next; its name into name.
EM_ASYNC_JS(void, WebViewerNextFile, (char* name, int size),
            { stringToUTF8(await vgaPage.nextFile(), name, size); });
EM_JS(double, WebViewerFileSize, (), { return vgaPage.fileSize(); });
EM_ASYNC_JS(int, WebViewerReadHead, (uint8_t * buffer, int size), {
  const read = await vgaPage.readHead(size);
  if (read.status > 0) HEAPU8.set(read.bytes, buffer);
  return read.status;
});
EM_ASYNC_JS(int, WebViewerLoad, (), { return await vgaPage.loadFile(); });
EM_JS(void, WebViewerReadError, (char* buffer, int size),
      { stringToUTF8(vgaPage.readError, buffer, size); });
EM_JS(void, WebViewerDropFile, (), { vgaPage.dropFile(); });
EM_JS(int, WebViewerFilePending, (), { return vgaPage.filePending() ? 1 : 0; });
// Waits until a key or a file comes (the page idles meanwhile).
EM_ASYNC_JS(void, WebViewerWaitForInput, (), { await vgaPage.waitForInput(); });
EM_JS(void, WebViewerInfo, (const char* text), { vgaPage.viewerInfo(UTF8ToString(text)); });
// kind: 0 not played, 1 plays whole, 2 plays with losses.
EM_JS(void, WebViewerProblem, (const char* text, int kind), {
  vgaPage.viewerProblem(UTF8ToString(text), [ "", "plays", "losses" ][kind]);
});
EM_JS(void, WebViewerState, (const char* text), { vgaPage.viewerState(UTF8ToString(text), null); });
// The session's state, for the control bar too. flags: 1 ended, 2 paused, 4 loop.
EM_JS(void, WebViewerView,
      (const char* text, const char* name, int frame, int frames, int first, int flags, int speed,
       int hundredths, const char* entry),
      {
        vgaPage.viewerState(UTF8ToString(text), {
          name : UTF8ToString(name),
          frame : frame,
          frames : frames,
          first : first,
          ended : Boolean(flags & 1),
          paused : Boolean(flags & 2),
          loop : Boolean(flags & 4),
          speed : speed / 4,
          frameMs : hundredths * 10,
          entry : UTF8ToString(entry)
        });
      });
// The control bar's next action (0: none), as vga-page.js numbers them; its value in *value.
// peek: leaves it for the next call.
EM_JS(int, WebViewerRequest, (int* value, int peek), { return vgaPage.takeRequest(value, peek); });
// An export's frames: the screen's 64,000 bytes and the 768 bytes of its palette.
EM_JS(int, WebViewerExportBegin, (), { return vgaPage.exportBegin(); });
// The page takes a copy at once, and the next frame waits until it is done with this one.
EM_ASYNC_JS(void, WebViewerExportFrame, (const uint8_t* screen, const uint8_t* palette, int number),
            {
              await vgaPage.exportFrame(HEAPU8.subarray(screen, screen + 64000),
                                        HEAPU8.subarray(palette, palette + 768), number);
            });
EM_JS(void, WebViewerExportDone, (int complete), { vgaPage.exportDone(complete); });
EM_JS(void, WebViewerTell, (const char* text), { vgaPage.viewerTell(UTF8ToString(text)); });
EM_JS(void, WebViewerFullscreen, (), { vgaPage.toggleFullscreen(); });
// Looping as a person last set it: kept by the page from one run of the viewer to the next.
EM_JS(int, WebViewerLoop, (), { return vgaPage.viewerLoop ? 1 : 0; });
EM_JS(void, WebViewerSetLoop, (int on), { vgaPage.viewerLoop = Boolean(on); });
// The speed in quarters, kept as the loop is.
EM_JS(int, WebViewerSpeed, (), { return vgaPage.viewerSpeed || 4; });
EM_JS(void, WebViewerSetSpeed, (int quarters), { vgaPage.viewerSpeed = quarters; });

namespace {

// The largest file the player's file table takes: its lengths and seeks are signed 32-bit
// numbers, as DOS has them.
constexpr double MaxFileBytes = 2147483647.0;
constexpr uint8_t ScanF11 = 0x85;

std::string ReadError() {
  char buffer[256];
  WebViewerReadError(buffer, sizeof buffer);
  return buffer[0] != '\0' ? buffer : "the browser gave no reason";
}

// The control bar's actions, as vga-page.js numbers them.
enum PageAction {
  PagePauseOrPlay = 1,
  PageStepForward,
  PageStepBack,
  PageFirst,
  PageLast,
  PageGoTo,
  PageSpeed,
  PageLoop,
  PageFullscreen,
  PageEachFrame,
  PageStop,
};

// The frames of an export go to the page.
class ExportSink : public viewer::FrameSink {
 public:
  void Frame(const uint8_t* screen, const uint8_t* palette, uint16_t number) override {
    WebViewerExportFrame(screen, palette, number);
  }
  void Done(bool complete) override { WebViewerExportDone(complete ? 1 : 0); }
};

// The page's next action as the session's; false when none waits.
bool NextRequest(viewer::Request* request, bool peek = false) {
  static ExportSink sink;
  int value = 0;
  const int action = WebViewerRequest(&value, peek ? 1 : 0);
  using viewer::Action;
  static constexpr Action actions[] = {
      Action::None,  Action::PauseOrPlay, Action::StepForward, Action::StepBack,
      Action::First, Action::Last,        Action::GoTo,        Action::Speed,
      Action::Loop,  Action::Fullscreen,  Action::EachFrame,   Action::Quit,
  };
  if (action <= 0 || action > PageStop) return false;
  *request = viewer::Request();
  request->action = actions[action];
  request->value = value;
  if (action == PageEachFrame) {
    if (WebViewerExportBegin() == 0) request->action = Action::None;
    request->sink = &sink;
  }
  return true;
}

std::string Bytes(double n) {
  return flicinspect::Grouped(static_cast<uint64_t>(n)) + (n == 1 ? " byte" : " bytes");
}

// The one sentence of flicinspect for a file that the viewer refuses at its header or
// picture (a report of that kind holds that one reason: the length is not checked here).
std::string Refusal(const flicinspect::Report& r) {
  const std::vector<std::string> why = flicinspect::PlayerRefusals(r, r.fileBytes);
  return why.empty() ? std::string("the reader refuses it") : why.front();
}

// The one line the page shows about a file before it plays, naming what the reader loses
// of it as flicdump does; false when it cannot be played.
bool Verdict(const flicinspect::Report& r, const std::string& name, std::string* line) {
  if (!r.headerComplete || !r.known) {
    *line = name + " is not an FLI/FLC file: " + Refusal(r);
    return false;
  }
  if (!r.pictureMade) {
    *line = name + " cannot be shown: " + Refusal(r);
    return false;
  }
  if (r.firstPicture == 0) {
    *line = name + " shows nothing: " +
            (r.losses.empty() ? "no frame holds a picture (a byte-run, copy or delta chunk)"
                              : "no frame it reads holds a picture: " + r.losses.front().text);
    return false;
  }
  if (r.losses.empty()) {
    *line = name + " plays: all " + std::to_string(r.frames.size()) + " of its frames, none lost";
    return true;
  }
  *line = name + " plays, but " + r.losses.front().text;
  if (r.losses.size() > 1) {
    *line += " (and " + std::to_string(r.losses.size() - 1) + " more losses, listed as they come)";
  }
  return true;
}

// Whether the viewer can have bytes more of memory (the browser may refuse to grow it):
// the analysis holds a copy of the whole file.
bool Room(double bytes) {
  void* probe = malloc(static_cast<size_t>(bytes));
  if (probe == nullptr) return false;
  free(probe);
  return true;
}

// The page around the session: its keys, its state line, its list of losses, its other
// files.
class Page : public viewer::Shell {
 public:
  explicit Page(const std::string& name) : name_(name) {}
  bool KeyWaiting() override { return webport::KeyWaiting(); }
  void Idle() override { WebViewerWaitForInput(); }
  void State(const viewer::View& view) override {
    state_ = viewer::Describe(view);
    const int flags = (view.ended ? 1 : 0) | (view.paused ? 2 : 0) | (view.loop ? 4 : 0);
    WebViewerView(state_.c_str(), view.name.c_str(), view.frame, view.frames, view.first, flags,
                  view.speed, view.frameHundredths, view.entry.c_str());
  }
  bool Request(viewer::Request* request) override { return NextRequest(request); }
  void Tell(const std::string& text) override { WebViewerTell((name_ + ": " + text).c_str()); }
  void ToggleFullscreen() override { WebViewerFullscreen(); }
  bool Interrupted() override { return WebViewerFilePending() != 0; }
  const std::string& state() const { return state_; }

 private:
  std::string name_;
  std::string state_;
};

void Refuse(const std::string& name, const std::string& line) {
  WebViewerProblem(line.c_str(), 0);
  WebViewerState((name + " - not played").c_str());
}

// After Esc or Q: true when Space (or an action of the control bar other than the loop, the
// speed and fullscreen, which work meanwhile, as F and L do) asks for the file again, false
// when another file came. The action that plays it again is left for the session.
bool WaitForSpace(viewer::Session* session) {
  const auto stopped = [session] {
    WebViewerSetLoop(session->loop() ? 1 : 0);
    WebViewerState(
        (viewer::Describe(session->view()) + " (stopped: Space plays it again)").c_str());
  };
  stopped();
  for (;;) {
    if (WebViewerFilePending() != 0) return false;
    while (webport::KeyWaiting()) {
      const uint8_t key = dos::ReadKey();
      const uint8_t scan = key == 0 ? dos::ReadKey() : 0;
      if (key == ' ') return true;
      if (key == 'f' || key == 'F' || (key == 0 && scan == ScanF11)) WebViewerFullscreen();
      if (key == 'l' || key == 'L') {
        session->set_loop(!session->loop());
        stopped();
      }
    }
    for (viewer::Request request; NextRequest(&request, true);) {
      using viewer::Action;
      if (request.action == Action::Fullscreen) {
        WebViewerFullscreen();
      } else if (request.action == Action::Loop) {
        session->set_loop(request.value != 0);
      } else if (request.action == Action::Speed) {
        session->set_speed(static_cast<uint8_t>(request.value));
      } else if (request.action == Action::PauseOrPlay) {
        NextRequest(&request);  // taken: it is the playing again
        return true;
      } else if (request.action != Action::Quit && request.action != Action::None) {
        return true;  // left for the session, which plays it again first
      }
      NextRequest(&request);  // taken
      stopped();
    }
    WebViewerWaitForInput();
  }
}

// One file, from its header to the next file.
void View(const std::string& name, viewer::Options* options) {
  SetVideoMode(bios::ModeVga256);  // black, the colour registers cleared, for each file
  WebViewerInfo("");
  WebViewerProblem("", 0);
  double size = WebViewerFileSize();
  WebViewerState((name + " - reading its header").c_str());

  // The header first, so that what is no FLI/FLC file is refused before the rest is read.
  std::vector<uint8_t> head(FlicHeaderSize);
  const int got = WebViewerReadHead(head.data(), FlicHeaderSize);
  if (got == Superseded) return;
  if (got < 0) return Refuse(name, name + " cannot be read: " + ReadError());
  if (got == 0) return Refuse(name, name + " is not an FLI/FLC file: it is empty");
  head.resize(static_cast<size_t>(got));
  flicinspect::Report report = flicinspect::Analyse(head);
  if (!report.headerComplete || !report.known) {
    if (size >= 0 && size <= UINT32_MAX) {
      report.fileBytes = static_cast<uint32_t>(size);  // the summary's length is the file's
      WebViewerInfo(flicinspect::InfoText(report, name, false).c_str());
    }
    return Refuse(name, name + " is not an FLI/FLC file: " + Refusal(report));
  }
  const auto tooLarge = [&](double bytes) {
    Refuse(name, name + " is too large: " + Bytes(bytes) +
                     "; the player's file table takes files of at most " + Bytes(MaxFileBytes));
  };
  if (size > MaxFileBytes) return tooLarge(size);

  WebViewerState((name + " - reading" + (size >= 0 ? " " + Bytes(size) : "")).c_str());
  const int loaded = WebViewerLoad();
  if (loaded == Superseded) return;
  if (loaded < 0) return Refuse(name, name + " cannot be read: " + ReadError());
  size = WebViewerFileSize();  // known now, for an address whose server did not say
  if (size > MaxFileBytes) return tooLarge(size);
  AnimationFile file;
  if (lib::Error e = file.OpenHeader(ViewedPath)) return Refuse(name, name + ": " + e.message);
  if (!Room(size)) {
    return Refuse(name, name + " does not fit in the memory the browser gives the viewer (" +
                            Bytes(size) + ")");
  }
  {
    std::vector<uint8_t> bytes;
    if (!file.ReadAll(&bytes)) return Refuse(name, name + " cannot be read: read error");
    report = flicinspect::Analyse(bytes, file.Slot());
  }
  WebViewerInfo(flicinspect::InfoText(report, name, false).c_str());
  std::string line;
  const bool playable = Verdict(report, name, &line);
  WebViewerProblem(line.c_str(), !playable ? 0 : report.losses.empty() ? 1 : 2);
  if (!playable) {
    WebViewerState((name + " - not played").c_str());
    return;
  }

  Page page(name);
  viewer::Session session(page, file, name, report.losses, *options);
  session.set_speed(static_cast<uint8_t>(WebViewerSpeed()));
  for (;;) {
    const viewer::Session::End end = session.Run();
    options->loop = session.loop();
    WebViewerSetLoop(options->loop ? 1 : 0);
    WebViewerSetSpeed(session.speed());
    if (end == viewer::Session::End::Failed) {
      return Refuse(name, name + " cannot be shown: " + session.failure());
    }
    if (end != viewer::Session::End::Quit) return;  // another file came
    if (!WaitForSpace(&session)) return;
    options->loop = session.loop();
    WebViewerSetSpeed(session.speed());
  }
}

}  // namespace

int main() {
  StartProgram();
  Files().DetectXms();
  mkdir("/view", 0777);
  viewer::Options options;  // looping is kept from one file to the next, as a person set it
  options.loop = WebViewerLoop() != 0;
  for (;;) {
    char name[512];
    WebViewerNextFile(name, sizeof name);
    View(name, &options);
    WebViewerDropFile();
  }
}
